#pragma once
// Fonts, DPI and text conversion shared by every Win32 window of the program.
// The window works in pixels at 96 DPI and scales each size to the monitor it
// stands on; the fonts are the user's own message font, so the window reads
// like the rest of the system.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/win32/wide_text.hpp"

namespace velmaro::win32 {

// MulDiv(px, dpi, 96).
int ScaleForDpi(int pixelsAt96, UINT dpi);
// GetDpiForWindow when the system has it, else the screen DC's LOGPIXELSX.
UINT WindowDpi(HWND window);

// The system message font (NONCLIENTMETRICS lfMessageFont) at that DPI. Cached
// per DPI for the life of the process; callers never free it.
HFONT UiFont(UINT dpi);
// The same, bold (the grey caption labels).
HFONT UiBoldFont(UINT dpi);
// "Courier New", 10 pt, for the preview boxes.
HFONT MonospaceFont(UINT dpi);

// GetWindowTextW of any length, as UTF-8.
std::string WindowTextUtf8(HWND control);
void SetWindowTextUtf8(HWND control, std::string_view text);

}  // namespace velmaro::win32
