// The bar between the project column and the previews, dragged with the mouse
// as the window's messages report it.
#include "ui/win32/splitter.hpp"

#include <gtest/gtest.h>

#include <windowsx.h>

#include <string>

#include "win32/main_window_fixture.hpp"

namespace velmaro::win32::window_test {
namespace {

using SplitterTest = MainWindowTest;

LPARAM At(int x) { return MAKELPARAM(x, 200); }

TEST_F(SplitterTest, DraggingTheBarSetsTheLeftColumnWithinItsLimits) {
  auto w = MakeWindow();
  SetWindowPos(w->Handle(), nullptr, 0, 0, 1100, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT client{};
  GetClientRect(w->Handle(), &client);
  const UINT dpi = w->Dpi();
  const auto px = [dpi](int at96) { return ScaleForDpi(at96, dpi); };
  const struct {
    const char* name;
    int grabOffset;  // from the bar's left edge
    int moveTo;      // client x the mouse is moved to
    int expected96;  // the column's width afterwards, at 96 DPI
  } cases[] = {
      {"wider", 2, px(350) + 2 + px(100), 450},
      {"narrower than allowed", 2, 10, TSplitter::kMinLeftWidth},
      {"wider than the previews allow", 2, static_cast<int>(client.right) - 10,
       MulDiv(static_cast<int>(client.right) - px(TSplitter::kMinRightWidth), 96, static_cast<int>(dpi))},
      {"grabbed beside the bar", -px(40), px(350) + px(100), 350},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    w->SetLeftColumnWidth(350);
    const int grab = px(350) + c.grabOffset;
    SendMessageW(w->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, At(grab));
    SendMessageW(w->Handle(), WM_MOUSEMOVE, MK_LBUTTON, At(c.moveTo));
    SendMessageW(w->Handle(), WM_LBUTTONUP, 0, At(c.moveTo));
    EXPECT_NEAR(w->LeftColumnWidth(), c.expected96, 1);
    // Once let go, moving the mouse moves nothing.
    SendMessageW(w->Handle(), WM_MOUSEMOVE, 0, At(px(300)));
    EXPECT_NEAR(w->LeftColumnWidth(), c.expected96, 1);
  }
}

}  // namespace
}  // namespace velmaro::win32::window_test
