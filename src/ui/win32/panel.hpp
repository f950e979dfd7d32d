#pragma once
// The plain child window that holds a page or a strip of the main window's
// controls: it passes what its controls report on to the top-level window and
// paints the background its controls take.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace velmaro::win32 {

// Hidden unless `visible`; `extraStyle` adds e.g. WS_VSCROLL.
HWND MakePanel(HWND parent, int id, bool visible, DWORD extraStyle = 0);

// The background of a panel: with visual styles a tab control's body is drawn
// in the window colour, so its pages take that; otherwise the dialog colour.
COLORREF PanelColour(HWND panel);
HBRUSH PanelBrush(HWND panel);

}  // namespace velmaro::win32
