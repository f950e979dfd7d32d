// The main window's message dispatch: what the window and its pages report
// goes to the handler, the component or the logic it belongs to.
#include "ui/win32/main_window.hpp"

#include <windowsx.h>

#include "ui/win32/panel.hpp"

namespace velmaro::win32 {

// The TfrmMain pointer is stored in the window's user data at WM_NCCREATE, so each later message
// can find its object. Messages that arrive before that, or after WM_NCDESTROY clears it, go
// straight to DefWindowProcW.
LRESULT CALLBACK TfrmMain::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    // WM_NCCREATE is the first message that carries the CREATESTRUCTW. Its lpCreateParams must be
    // the TfrmMain handed to CreateWindowExW; otherwise self points at something else.
    auto* self = static_cast<TfrmMain*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TfrmMain*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  // WM_NCDESTROY is the last message a window receives. Clearing the user data and hwnd_ keeps
  // HandleMessage from running with a freed handle, and PreTranslateMessage treats a null hwnd_ as
  // no window.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  return self->HandleMessage(message, wParam, lParam);
}

LRESULT TfrmMain::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      // Minimizing shrinks the client area to nothing. Skipping Layout then leaves the controls
      // where they were for the restore.
      if (wParam != SIZE_MINIMIZED) Layout();
      return 0;
    case WM_VSCROLL:
      // PanelProc forwards the settings page's own scroll bar with the page's handle in lParam.
      // Any other WM_VSCROLL falls through to DefWindowProcW.
      if (reinterpret_cast<HWND>(lParam) != settings_.Handle()) break;
      settings_.Scroll(LOWORD(wParam));
      return 0;
    case WM_GETMINMAXINFO:
      LimitTrackSize(*reinterpret_cast<MINMAXINFO*>(lParam));
      return 0;
    case WM_DPICHANGED:
      // HIWORD(wParam) carries the new DPI, and lParam points to the rectangle Windows suggests
      // for it.
      DpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_ACTIVATE:
      Activate(wParam);
      return 0;
    case WM_APP:
      // FormActivate runs only if this window is still active or in the foreground when the posted
      // WM_APP is handled.
      if (GetActiveWindow() == hwnd_ || GetForegroundWindow() == hwnd_) FormActivate();
      return 0;
    case WM_CLOSE:
      // The job's steps still use the window: it closes when the job is over.
      if (logic_->JobRunning()) {
        // Returning 0 without DefWindowProcW keeps the window open, and the flag records that a
        // close was asked for.
        closeAfterJob_ = true;
        return 0;
      }
      FormClose();
      // FormClose runs before DestroyWindow, so it still works on a live window and its controls.
      DestroyWindow(hwnd_);
      return 0;
    case WM_QUERYENDSESSION:
      // Answering TRUE lets the session end; the saving happens in WM_ENDSESSION.
      return TRUE;
    case WM_ENDSESSION:
      // The session ends (logoff, shutdown) without a close: save as closing does.
      if (wParam != FALSE) FormClose();
      return 0;
    case WM_DESTROY:
      // The scan timer is killed while hwnd_ is still valid. QuitOnDestroy decides whether
      // destroying this window also ends the message loop.
      KillTimer(hwnd_, kScanTimerId);
      if (QuitOnDestroy) PostQuitMessage(0);
      return 0;
    case WM_TIMER:
      if (wParam == kScanTimerId) {
        Guard([&] { deviceScan_->tmrDeviceScanTimer(); });
        return 0;
      }
      // Timer ids other than the scan timer go on to DefWindowProcW.
      break;
    case WM_COMMAND:
      if (HandleCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam))) return 0;
      break;
    case WM_NOTIFY: {
      LRESULT result = 0;
      // HandleNotify may write a return value into result, such as TRUE to refuse a header drag,
      // and the control receives exactly that value.
      if (HandleNotify(*reinterpret_cast<const NMHDR*>(lParam), result)) return result;
      break;
    }
    case WM_CONTEXTMENU:
      // GET_X_LPARAM and GET_Y_LPARAM keep the sign of the screen coordinates. This matters on
      // monitors placed left of or above the primary one.
      if (settings_.HandleContextMenu(reinterpret_cast<HWND>(wParam),
                                      POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}))
        return 0;
      break;
    case WM_CTLCOLORSTATIC:
      return ControlColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_CTLCOLORBTN: {
      // A button takes the colour of the panel it sits on, its parent, so on themed tab pages it
      // matches the page body.
      HWND panel = GetParent(reinterpret_cast<HWND>(lParam));
      SetBkColor(reinterpret_cast<HDC>(wParam), PanelColour(panel));
      return reinterpret_cast<LRESULT>(PanelBrush(panel));
    }
    case WM_SETCURSOR:
      // While busyDepth_ is above zero, the wait cursor covers the whole window, even over the
      // splitter.
      if (busyDepth_ > 0) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      // Otherwise the splitter may set its own cursor. When it does not, DefWindowProcW chooses
      // one.
      if (splitter_.SetCursor(hwnd_, wParam, lParam, dpi_)) return TRUE;
      break;
    case WM_LBUTTONDOWN:
      splitter_.MouseDown(hwnd_, GET_X_LPARAM(lParam), dpi_);
      return 0;
    case WM_MOUSEMOVE:
      // Layout runs only when MouseMove reports that the split actually moved.
      if (splitter_.MouseMove(hwnd_, GET_X_LPARAM(lParam), dpi_)) Layout();
      return 0;
    case WM_LBUTTONUP:
      splitter_.MouseUp();
      return 0;
    case WM_CAPTURECHANGED:
      splitter_.CaptureLost();
      return 0;
    case DM_GETDEFID:
      // IsDialogMessageW sends DM_GETDEFID to find the default push button, and kIdGenerate is
      // named as that button.
      return MAKELRESULT(kIdGenerate, DC_HASDEFID);
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

// Returns true when the message was consumed and must be neither translated nor dispatched. Only
// messages for the main window or one of its descendants are looked at.
bool TfrmMain::PreTranslateMessage(MSG& message) {
  if (hwnd_ == nullptr) return false;
  if (message.hwnd != hwnd_ && !IsChild(hwnd_, message.hwnd)) return false;
  // Enter behaves as in a dialog, with the exceptions of the controls that use
  // it themselves: a focused push button presses itself, anywhere else
  // "Jegyzőkönyv generálása" is pressed.
  if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN && GetKeyState(VK_CONTROL) >= 0 &&
      GetKeyState(VK_MENU) >= 0 && GetKeyState(VK_SHIFT) >= 0) {
    // GetKeyState returns a negative value while a key is down, so the test above means a bare
    // Enter with Ctrl, Alt and Shift all up.
    HWND focus = GetFocus();
    // These controls keep Enter for themselves: edtWifiOctet, the two memos, any settings control
    // that reports it, and cmbDevices while its list is dropped down, where Enter picks the item.
    const bool ownEnter = focus == edtWifiOctet || focus == memoFieldbook || focus == memoPoints ||
                          settings_.UsesEnter(focus) ||
                          (focus == cmbDevices && SendMessageW(cmbDevices, CB_GETDROPPEDSTATE, 0, 0) != 0);
    if (!ownEnter) {
      // A push button answers WM_GETDLGCODE with one of the push-button codes. Any other control,
      // or no focus at all (code 0), leads to btnGenerateClick instead.
      const LRESULT code = focus != nullptr ? SendMessageW(focus, WM_GETDLGCODE, 0, 0) : 0;
      if ((code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0) {
        if (IsWindowEnabled(focus)) SendMessageW(focus, BM_CLICK, 0, 0);
      } else if (IsWindowEnabled(btnGenerate) && IsWindowVisible(btnGenerate)) {
        btnGenerateClick();
      }
      return true;
    }
    // Returning false delivers the Enter unchanged to the control that uses it.
    return false;
  }
  // Ctrl+Tab and Ctrl+Shift+Tab turn the preview pages, as in a dialog's tabs.
  if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && GetKeyState(VK_CONTROL) < 0 &&
      GetKeyState(VK_MENU) >= 0) {
    const int count = static_cast<int>(SendMessageW(pgPreview, TCM_GETITEMCOUNT, 0, 0));
    // Adding count - 1 steps back one page without a negative modulo. With 3 pages and page 0
    // shown, Ctrl+Shift+Tab gives (0 + 2) % 3 = 2, the last page.
    if (count > 0) SetPreviewPage((PreviewPage() + (GetKeyState(VK_SHIFT) < 0 ? count - 1 : 1)) % count);
    // If the focused control sat on the page just hidden, focus moves to the tab control, so
    // keyboard input still has a visible target.
    if (GetFocus() != nullptr && !IsWindowVisible(GetFocus())) SetFocus(pgPreview);
    return true;
  }
  // All other messages get dialog keyboard handling across the window. WS_EX_CONTROLPARENT on the
  // panels lets it reach the panels' children.
  return IsDialogMessageW(hwnd_, &message) != FALSE;
}

// Every known id returns true even for notification codes it ignores, so those never reach
// DefWindowProcW. Unknown ids are offered to the settings page.
bool TfrmMain::HandleCommand(int id, int code, HWND control) {
  (void)control;
  switch (id) {
    case kIdBrowse:
      if (code == BN_CLICKED) btnBrowseClick();
      return true;
    case kIdScanDevices:
      if (code == BN_CLICKED) Guard([&] { deviceScan_->btnScanDevicesClick(); });
      return true;
    case kIdDevices:
      if (code == CBN_SELCHANGE) {
        // CB_GETCURSEL yields CB_ERR (-1) when nothing is selected, and that value is passed on
        // unchanged.
        const int index = static_cast<int>(SendMessageW(cmbDevices, CB_GETCURSEL, 0, 0));
        Guard([&] { deviceScan_->cmbDevicesChange(index); });
      }
      return true;
    case kIdConnectNetwork:
      if (code == BN_CLICKED) btnConnectNetworkClick();
      return true;
    case kIdGenerate:
      // The enabled state is checked here as well, so a click message cannot start the action
      // while the button is disabled.
      if (code == BN_CLICKED && IsWindowEnabled(btnGenerate)) btnGenerateClick();
      return true;
    case kIdExport:
      if (code == BN_CLICKED) btnExportClick();
      return true;
    case kIdSaveSettings:
      if (code == BN_CLICKED) btnSaveSettingsClick();
      return true;
    default:
      return settings_.HandleCommand(id, code);
  }
}

bool TfrmMain::HandleNotify(const NMHDR& header, LRESULT& result) {
  // The settings page, which includes its grid, is asked first.
  if (settings_.HandleNotify(header, result)) return true;
  if (header.hwndFrom == lvProjects) {
    switch (header.code) {
      case LVN_COLUMNCLICK:
        lvProjectsColumnClick(reinterpret_cast<const NMLISTVIEW&>(header).iSubItem);
        return true;
      case LVN_ITEMCHANGED:
        lvProjectsSelectItem(reinterpret_cast<const NMLISTVIEW&>(header));
        return true;
      case NM_DBLCLK:
        // iItem is -1 for a double click on empty space, and then nothing happens.
        if (reinterpret_cast<const NMITEMACTIVATE&>(header).iItem >= 0) btnGenerateClick();
        return true;
      default:
        return false;
    }
  }
  if (header.hwndFrom == ListView_GetHeader(lvProjects)) {
    // The hidden "Adat" column stays hidden: its divider cannot be dragged open.
    switch (header.code) {
      case HDN_BEGINTRACKW:
      case HDN_BEGINTRACKA:
      case HDN_DIVIDERDBLCLICKW:
      case HDN_DIVIDERDBLCLICKA:
        // TRUE refuses the drag or the divider auto-size on column 2 only. Every other column gets
        // FALSE and resizes normally.
        result = reinterpret_cast<const NMHEADERW&>(header).iItem == 2 ? TRUE : FALSE;
        return true;
      default:
        return false;
    }
  }
  if (header.hwndFrom == pgConnection && header.code == TCN_SELCHANGE) {
    // The only tab is the cable page's.
    SetConnectionPage(false);
    return true;
  }
  if (header.hwndFrom == pgPreview && header.code == TCN_SELCHANGE) {
    // The page shown follows whatever tab the control now reports as selected.
    ShowPreviewPageOnly(PreviewPage());
    return true;
  }
  return false;
}

}  // namespace velmaro::win32
