/*
 * Thin wrappers over Win32 calls for creating, placing, measuring and checking child controls.
 * Controls are created at zero size, so a separate layout pass must place them with MoveControl.
 */
#include "ui/win32/controls.hpp"

#include <algorithm>

#include "ui/win32/ui_metrics.hpp"

namespace velmaro::win32 {

HWND MakeControl(HWND parent, const wchar_t* className, const std::string& text, DWORD style, int id, DWORD exStyle) {
  // Position and size are 0 here; until MoveControl is called, the control is visible but takes no
  // space. The identifier travels in the HMENU slot, as child windows require.
  return CreateWindowExW(exStyle, className, WideFromUtf8(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                         parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

void MoveControl(HWND control, int x, int y, int width, int height) {
  // Negative widths or heights from layout arithmetic are clamped to 0, and a null handle is
  // skipped.
  if (control != nullptr) MoveWindow(control, x, y, std::max(0, width), std::max(0, height), TRUE);
}

int TextWidth(HWND control, const std::string& text) {
  HDC dc = GetDC(control);
  // The control's own font is selected in so the width matches what the control draws. The old
  // object is restored before the DC is released.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  const std::wstring wide = WideFromUtf8(text);
  SIZE size{};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return size.cx;
}

// Only BST_CHECKED counts, so an indeterminate three-state box reads as unchecked.
bool Checked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void SetChecked(HWND box, bool checked) { SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0); }

}  // namespace velmaro::win32
