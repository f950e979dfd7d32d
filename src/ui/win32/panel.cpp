/*
 * Registers, once, a child window class for the pages and strips of the main window, and creates
 * panels of it. Its procedure forwards command, notify, colour and context-menu messages from the
 * panel's controls to the top-level window, so the main window handles them as if the controls
 * were its own; scroll and wheel input on a scrollable panel is turned into WM_VSCROLL for that
 * window. PanelColour and PanelBrush choose the background: the window colour for tab pages when
 * visual styles are on, the dialog colour otherwise. The same choice paints the panel in
 * WM_ERASEBKGND and answers the main window's button-colour messages.
 */
#include "ui/win32/panel.hpp"

#include <uxtheme.h>
#include <windowsx.h>

#include <cstdlib>

#include "ui/win32/control_ids.hpp"

namespace velmaro::win32 {

namespace {

constexpr wchar_t kPanelClass[] = L"VelmaroSurveyReportPanel";

// Tab pages are recognised only by their control id, so a panel gets the tab-body colour only when
// it is created with one of these ids.
bool IsTabPage(HWND panel) {
  switch (GetDlgCtrlID(panel)) {
    case kIdCablePage:
    case kIdWifiPage:
    case kIdFieldbookPage:
    case kIdPointsPage:
    case kIdSettingsPage:
      return true;
    default:
      return false;
  }
}

// The pages and strips pass what their controls report on to the window.
LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
    case WM_CONTEXTMENU:
      // GA_ROOT reaches the top-level window across nested panels. Its answer, such as a brush for
      // a colour message, is handed back to the control.
      return SendMessageW(GetAncestor(window, GA_ROOT), message, wParam, lParam);
    case WM_VSCROLL:
      // A panel's own scroll bar (the settings page's): the window scrolls it.
      if (lParam == 0)
        return SendMessageW(GetAncestor(window, GA_ROOT), message, wParam, reinterpret_cast<LPARAM>(window));
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_MOUSEWHEEL:
      // A wheel turned over the page or a control that does not scroll itself.
      if ((GetWindowLongPtrW(window, GWL_STYLE) & WS_VSCROLL) != 0) {
        // One notch is WHEEL_DELTA of rotation, and each notch scrolls three lines. A delta of
        // -240 gives -2 notches and six SB_LINEDOWN requests; turns smaller than a notch are lost
        // to integer division.
        const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
        for (int i = 0; i < std::abs(notches) * 3; ++i)
          SendMessageW(GetAncestor(window, GA_ROOT), WM_VSCROLL, notches > 0 ? SB_LINEUP : SB_LINEDOWN,
                       reinterpret_cast<LPARAM>(window));
        return 0;
      }
      // A panel without a scroll bar leaves the wheel to DefWindowProcW, which passes it on to the
      // parent.
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(window, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, PanelBrush(window));
      // A nonzero result tells Windows the background has been erased.
      return 1;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void RegisterPanelClass() {
  // The function-local static runs the registration only on the first call, however many panels
  // are made.
  static const bool registered = [] {
    WNDCLASSEXW panel{};
    panel.cbSize = sizeof panel;
    panel.lpfnWndProc = &PanelProc;
    panel.hInstance = GetModuleHandleW(nullptr);
    panel.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    panel.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    panel.lpszClassName = kPanelClass;
    RegisterClassExW(&panel);
    return true;
  }();
  (void)registered;
}

}  // namespace

HWND MakePanel(HWND parent, int id, bool visible, DWORD extraStyle) {
  RegisterPanelClass();
  // WS_EX_CONTROLPARENT lets Tab and IsDialogMessageW move into the panel's children. The panel
  // starts with zero size until a layout moves it.
  return CreateWindowExW(WS_EX_CONTROLPARENT, kPanelClass, L"",
                         WS_CHILD | WS_CLIPSIBLINGS | (visible ? WS_VISIBLE : 0) | extraStyle, 0, 0, 0, 0, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

COLORREF PanelColour(HWND panel) {
  return GetSysColor(IsTabPage(panel) && IsAppThemed() ? COLOR_WINDOW : COLOR_BTNFACE);
}

HBRUSH PanelBrush(HWND panel) {
  return GetSysColorBrush(IsTabPage(panel) && IsAppThemed() ? COLOR_WINDOW : COLOR_BTNFACE);
}

}  // namespace velmaro::win32
