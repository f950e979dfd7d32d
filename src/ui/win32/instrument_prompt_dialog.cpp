/*
 * A modal dialog that asks for an instrument's serial number and VITEL licence. It is built from
 * an in-memory template that has no controls. PromptInstrument passes a TPromptState pointer
 * through DialogBoxIndirectParamW; PromptProc stores it on WM_INITDIALOG and reads it back on
 * WM_COMMAND. On WM_INITDIALOG the controls are created and the window is sized at the owner's
 * DPI. Only an OK with both fields filled writes the answer.
 */
#include "ui/win32/instrument_prompt_dialog.hpp"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <iterator>

#include "common/text.hpp"
#include "ui/win32/ui_metrics.hpp"

namespace velmaro::win32 {
namespace {

constexpr wchar_t kCaption[] = L"Új műszer - VITEL licenc megadása";
constexpr wchar_t kInfo[] =
    L"A projektben egy olyan műszer szerepel, aminek a gyári száma még nincs elmentve. "
    L"Ellenőrizd/javítsd a gyári számot, és add meg a hozzá tartozó VITEL licencet.";
constexpr wchar_t kMissingLicense[] = L"Add meg a gyári számhoz tartozó VITEL licencet";

// The designed client area and control places, in pixels at 96 DPI.
constexpr int kClientWidth = 440, kClientHeight = 224;
// These values are in 96-DPI pixels; AddControl and PlaceDialog scale them with ScaleForDpi.
constexpr int kMargin = 20;
constexpr int kEditLeft = 132, kEditWidth = 288, kEditHeight = 23;
constexpr int kButtonWidth = 90, kButtonHeight = 28, kButtonGap = 8;

// GuessedSerial pre-fills the serial box; Answer is written only when OK passes validation.
struct TPromptState {
  std::string GuessedSerial;
  TInstrumentAnswer Answer;
};

// An empty dialog frame; the controls are made in WM_INITDIALOG at the DPI of
// the owner. The words after the header (no menu, the default class, the
// caption) follow the in-memory dialog template layout.
struct alignas(DWORD) TPromptTemplate {
  // cdit stays 0 and the template holds no item records, which is why every control is created by
  // hand.
  DLGTEMPLATE Header;
  WORD Menu = 0;
  WORD WindowClass = 0;
  // std::size(kCaption) includes the terminating null, which std::copy carries over, so the
  // caption in the template is properly terminated.
  std::array<wchar_t, std::size(kCaption)> Caption{};
};

TPromptTemplate MakeTemplate() {
  TPromptTemplate dialog{};
  dialog.Header.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  dialog.Header.cdit = 0;
  // Resized in WM_INITDIALOG; dialog units here only give a first frame.
  dialog.Header.cx = 293;
  // These dialog-unit sizes are overwritten by PlaceDialog's SetWindowPos.
  dialog.Header.cy = 146;
  std::copy(std::begin(kCaption), std::end(kCaption), dialog.Caption.begin());
  return dialog;
}

// `at96` is a rectangle at 96 DPI; each of its four values is scaled separately, and the width and
// height come from right-left and bottom-top before scaling. Each control gets the UI font for the
// same DPI.
HWND AddControl(HWND dialog, const wchar_t* className, const wchar_t* text, DWORD style, int id, RECT at96, UINT dpi,
                DWORD extendedStyle = 0) {
  HWND control = ::CreateWindowExW(
      extendedStyle, className, text, WS_CHILD | WS_VISIBLE | style, ScaleForDpi(at96.left, dpi),
      ScaleForDpi(at96.top, dpi), ScaleForDpi(at96.right - at96.left, dpi), ScaleForDpi(at96.bottom - at96.top, dpi),
      dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
  ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(UiFont(dpi)), FALSE);
  return control;
}

// The client area at the owner's DPI, centred on the owner (or on the work
// area of the monitor when there is none), kept inside that work area.
void PlaceDialog(HWND dialog, HWND owner, UINT dpi) {
  RECT window{}, client{};
  ::GetWindowRect(dialog, &window);
  ::GetClientRect(dialog, &client);
  // The frame size is the window size minus the client size; client.right equals the client width
  // because the client rect starts at 0. This lets the client area come out at exactly the scaled
  // 440×224.
  const int width = ScaleForDpi(kClientWidth, dpi) + (window.right - window.left) - client.right;
  const int height = ScaleForDpi(kClientHeight, dpi) + (window.bottom - window.top) - client.bottom;

  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(::MonitorFromWindow(owner != nullptr ? owner : dialog, MONITOR_DEFAULTTONEAREST), &monitor);
  RECT around = monitor.rcWork;
  // A minimised owner has no useful rectangle, so the dialog is centred on the work area instead.
  if (owner != nullptr && !::IsIconic(owner)) ::GetWindowRect(owner, &around);
  int left = around.left + ((around.right - around.left) - width) / 2;
  int top = around.top + ((around.bottom - around.top) - height) / 2;
  const RECT& work = monitor.rcWork;
  // The right and bottom edges are clamped first, then the left and top. A dialog larger than the
  // work area therefore keeps its top-left corner visible.
  if (left + width > work.right) left = work.right - width;
  if (top + height > work.bottom) top = work.bottom - height;
  if (left < work.left) left = work.left;
  if (top < work.top) top = work.top;
  ::SetWindowPos(dialog, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void BuildControls(HWND dialog, const TPromptState& state, UINT dpi) {
  const int right = kClientWidth - kMargin;
  AddControl(dialog, WC_STATICW, kInfo, SS_LEFT | SS_NOPREFIX, kIdPromptInfo, {kMargin, 16, kMargin + 400, 16 + 45},
             dpi);
  // The labels use -1 as their identifier because nothing looks them up.
  AddControl(dialog, WC_STATICW, L"Gyári szám:", SS_LEFT | SS_NOPREFIX, -1, {kMargin, 79, kEditLeft - 8, 97}, dpi);
  HWND serial =
      AddControl(dialog, WC_EDITW, WideFromUtf8(state.GuessedSerial).c_str(), WS_TABSTOP | ES_AUTOHSCROLL,
                 kIdPromptSerial, {kEditLeft, 76, kEditLeft + kEditWidth, 76 + kEditHeight}, dpi, WS_EX_CLIENTEDGE);
  AddControl(dialog, WC_STATICW, L"VITEL licenc:", SS_LEFT | SS_NOPREFIX, -1, {kMargin, 115, kEditLeft - 8, 133}, dpi);
  HWND license = AddControl(dialog, WC_EDITW, L"", WS_TABSTOP | ES_AUTOHSCROLL, kIdPromptLicense,
                            {kEditLeft, 112, kEditLeft + kEditWidth, 112 + kEditHeight}, dpi, WS_EX_CLIENTEDGE);
  // Worked example: buttonTop = 224-20-28 = 176 and right = 420, so cancelLeft = 330 and okLeft =
  // 330-8-90 = 232. The buttons sit right-aligned with an 8-pixel gap.
  const int buttonTop = kClientHeight - kMargin - kButtonHeight;
  const int cancelLeft = right - kButtonWidth;
  const int okLeft = cancelLeft - kButtonGap - kButtonWidth;
  AddControl(dialog, WC_BUTTONW, L"Mentés", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK,
             {okLeft, buttonTop, okLeft + kButtonWidth, buttonTop + kButtonHeight}, dpi);
  AddControl(dialog, WC_BUTTONW, L"Mégse", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL,
             {cancelLeft, buttonTop, cancelLeft + kButtonWidth, buttonTop + kButtonHeight}, dpi);
  ::SendMessageW(dialog, DM_SETDEFID, IDOK, 0);
  // With a guessed serial the licence is what is left to type.
  ::SetFocus(state.GuessedSerial.empty() ? serial : license);
}

INT_PTR CALLBACK PromptProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      const auto& state = *reinterpret_cast<const TPromptState*>(lParam);
      HWND owner = ::GetWindow(dialog, GW_OWNER);
      // The owner's DPI is used so the prompt matches the window it belongs to.
      const UINT dpi = WindowDpi(owner != nullptr ? owner : dialog);
      ::SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(UiFont(dpi)), FALSE);
      BuildControls(dialog, state, dpi);
      PlaceDialog(dialog, owner, dpi);
      // Returning FALSE stops the system from moving the focus that BuildControls set.
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          auto& state = *reinterpret_cast<TPromptState*>(::GetWindowLongPtrW(dialog, DWLP_USER));
          std::string serial = Trim(WindowTextUtf8(::GetDlgItem(dialog, kIdPromptSerial)));
          std::string license = Trim(WindowTextUtf8(::GetDlgItem(dialog, kIdPromptLicense)));
          // Both fields are trimmed first, so blank-only input counts as empty. The focus goes to
          // the serial box if it is empty, otherwise to the licence box.
          if (serial.empty() || license.empty()) {
            ::MessageBoxW(dialog, kMissingLicense, kCaption, MB_OK | MB_ICONINFORMATION);
            ::SetFocus(::GetDlgItem(dialog, serial.empty() ? kIdPromptSerial : kIdPromptLicense));
            // Returning without EndDialog keeps the dialog open for correction.
            return TRUE;
          }
          state.Answer.Serial = std::move(serial);
          state.Answer.Vitel = std::move(license);
          state.Answer.Confirmed = true;
          ::EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL:  // "Mégse", Esc and the close button
          ::EndDialog(dialog, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace

// `state` lives on this stack frame for the whole modal loop, so the pointer stored in DWLP_USER
// stays valid until DialogBoxIndirectParamW returns.
TInstrumentAnswer PromptInstrument(HWND owner, const std::string& guessedSerial) {
  TPromptState state;
  state.GuessedSerial = guessedSerial;
  const TPromptTemplate dialog = MakeTemplate();
  const INT_PTR result = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), &dialog.Header, owner, PromptProc,
                                                   reinterpret_cast<LPARAM>(&state));
  // Any result other than IDOK, including -1 when the dialog could not be created, gives a
  // default-constructed answer.
  if (result != IDOK) return {};
  return state.Answer;
}

}  // namespace velmaro::win32
