// Fonts per DPI and the UTF-8 edge of the window texts.
#include "ui/win32/ui_metrics.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace velmaro::win32 {
namespace {

// Reads back the LOGFONTW that a font handle describes; if GetObjectW returns 0 the test fails,
// but the zeroed description is still returned, so later checks run on empty fields.
LOGFONTW Described(HFONT font) {
  LOGFONTW description{};
  EXPECT_NE(::GetObjectW(font, sizeof(description), &description), 0);
  return description;
}

TEST(UiMetrics, ScalesFrom96Dpi) {
  EXPECT_EQ(ScaleForDpi(440, 96), 440);
  EXPECT_EQ(ScaleForDpi(440, 144), 660);
  EXPECT_EQ(ScaleForDpi(225, 120), 281);  // rounded to nearest
  // A null window still has to yield a positive DPI, so callers can scale before any window
  // exists.
  EXPECT_GT(WindowDpi(nullptr), 0u);
}

TEST(UiMetrics, FontsAreSharedPerDpiAndGrowWithIt) {
  // Two calls at one DPI return the same handle, so fonts are shared per DPI rather than made on
  // each call.
  EXPECT_EQ(UiFont(96), UiFont(96));
  EXPECT_NE(UiFont(96), UiFont(192));
  EXPECT_NE(UiFont(96), UiBoldFont(96));
  const LOGFONTW normal = Described(UiFont(96));
  const LOGFONTW large = Described(UiFont(192));
  // Heights are compared by magnitude because lfHeight may be negative; at 192 DPI it should be
  // twice the 96 DPI height, allowing one unit of rounding.
  EXPECT_NEAR(std::abs(large.lfHeight), 2 * std::abs(normal.lfHeight), 1);
  EXPECT_EQ(Described(UiBoldFont(96)).lfWeight, FW_BOLD);
  EXPECT_EQ(std::wstring(Described(UiBoldFont(96)).lfFaceName), std::wstring(normal.lfFaceName));

  const LOGFONTW mono = Described(MonospaceFont(96));
  EXPECT_EQ(std::wstring(mono.lfFaceName), L"Courier New");
  EXPECT_EQ(mono.lfHeight, -13);  // 10 pt at 96 DPI
}

TEST(UiMetrics, WindowTextsAreUtf8OfAnyLength) {
  HWND edit = ::CreateWindowExW(0, L"EDIT", L"", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, ::GetModuleHandleW(nullptr),
                                nullptr);
  ASSERT_NE(edit, nullptr);
  ::SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
  // The cases are the empty text, accented letters outside Latin-1, and 5000 ASCII characters
  // followed by a two-byte sequence; the limit was lifted just above so the long text is not cut.
  const std::string texts[] = {"", "Árvíztűrő tükörfúrógép ŐŰ", std::string(5000, 'a') + "ő"};
  for (const std::string& text : texts) {
    SetWindowTextUtf8(edit, text);
    EXPECT_EQ(WindowTextUtf8(edit), text);
  }
  // The last character lies outside the Basic Multilingual Plane, so the round trip has to pass
  // through a UTF-16 surrogate pair.
  EXPECT_EQ(Utf8FromWide(WideFromUtf8("ő€𝄞")), "ő€𝄞");
  EXPECT_EQ(WideFromUtf8("ő"), L"ő");
  ::DestroyWindow(edit);
}

}  // namespace
}  // namespace velmaro::win32
