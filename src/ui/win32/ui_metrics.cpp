#include "ui/win32/ui_metrics.hpp"

#include <map>
#include <mutex>

#include "platform/win32/wide_text.hpp"

namespace velmaro::win32 {
namespace {

// The per-DPI entry points exist from Windows 10 1607 on; looked up at run
// time so that a system without them still gets a usable (system-DPI) window.
template <typename Function>
Function User32Function(const char* name) {
  HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(user32, name)));
}

UINT ScreenDpi() {
  HDC screen = ::GetDC(nullptr);
  if (screen == nullptr) return USER_DEFAULT_SCREEN_DPI;
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

// The user's message font described at `dpi`.
LOGFONTW MessageFont(UINT dpi) {
  using SystemParametersInfoForDpiFunction = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  static const auto forDpi = User32Function<SystemParametersInfoForDpiFunction>("SystemParametersInfoForDpi");
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (forDpi != nullptr && forDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi)) {
    return metrics.lfMessageFont;
  }
  if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
    // Described at the screen's DPI; brought to the one asked for.
    metrics.lfMessageFont.lfHeight =
        ::MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), static_cast<int>(ScreenDpi()));
    return metrics.lfMessageFont;
  }
  LOGFONTW font{};
  font.lfHeight = -ScaleForDpi(12, dpi);  // 9 pt
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = CLEARTYPE_QUALITY;
  wcscpy_s(font.lfFaceName, L"Segoe UI");
  return font;
}

enum class TFontKind { Ui, UiBold, Monospace };

// Fonts live as long as the process: every window of the program shares them,
// and a window may be moved between monitors of different DPI at any time.
class TFontCache {
 public:
  HFONT Get(TFontKind kind, UINT dpi) {
    std::lock_guard lock(mutex_);
    HFONT& font = fonts_[{kind, dpi}];
    if (font == nullptr) font = Make(kind, dpi);
    return font;
  }

 private:
  static HFONT Make(TFontKind kind, UINT dpi) {
    LOGFONTW description{};
    if (kind == TFontKind::Monospace) {
      description.lfHeight = -::MulDiv(10, static_cast<int>(dpi), 72);
      description.lfWeight = FW_NORMAL;
      description.lfCharSet = DEFAULT_CHARSET;
      description.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
      description.lfQuality = CLEARTYPE_QUALITY;
      // The previews' columns are laid out for this face's widths.
      wcscpy_s(description.lfFaceName, L"Courier New");
    } else {
      description = MessageFont(dpi);
      if (kind == TFontKind::UiBold) description.lfWeight = FW_BOLD;
    }
    HFONT font = ::CreateFontIndirectW(&description);
    return font != nullptr ? font : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  }

  std::mutex mutex_;
  std::map<std::pair<TFontKind, UINT>, HFONT> fonts_;
};

TFontCache& Fonts() {
  static TFontCache cache;
  return cache;
}

}  // namespace

int ScaleForDpi(int pixelsAt96, UINT dpi) {
  return ::MulDiv(pixelsAt96, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

UINT WindowDpi(HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  static const auto forWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
  if (forWindow != nullptr && window != nullptr) {
    const UINT dpi = forWindow(window);
    if (dpi != 0) return dpi;
  }
  return ScreenDpi();
}

HFONT UiFont(UINT dpi) { return Fonts().Get(TFontKind::Ui, dpi); }
HFONT UiBoldFont(UINT dpi) { return Fonts().Get(TFontKind::UiBold, dpi); }
HFONT MonospaceFont(UINT dpi) { return Fonts().Get(TFontKind::Monospace, dpi); }

std::string WindowTextUtf8(HWND control) {
  // The length is an upper bound (it may count a DBCS conversion twice); the
  // copy tells the real one.
  const int length = ::GetWindowTextLengthW(control);
  if (length <= 0) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int copied = ::GetWindowTextW(control, text.data(), length + 1);
  text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
  return Utf8FromWide(text);
}

void SetWindowTextUtf8(HWND control, std::string_view text) { ::SetWindowTextW(control, WideFromUtf8(text).c_str()); }

}  // namespace velmaro::win32
