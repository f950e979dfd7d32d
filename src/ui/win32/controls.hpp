#pragma once
// Making, placing, measuring and checking the native controls of the main
// window and its components.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace velmaro::win32 {

// A visible child control of `parent` with that identifier.
HWND MakeControl(HWND parent, const wchar_t* className, const std::string& text, DWORD style, int id,
                 DWORD exStyle = 0);
// MoveWindow that never gives a negative size and ignores a missing control.
void MoveControl(HWND control, int x, int y, int width, int height);
// The width of `text` in the control's font.
int TextWidth(HWND control, const std::string& text);
bool Checked(HWND box);
void SetChecked(HWND box, bool checked);

}  // namespace velmaro::win32
