#pragma once
// The bar between the main window's left column and its previews: dragged with
// the mouse, it sets the left column's width. It draws nothing; the window
// forwards the mouse messages of its own client area to it.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace velmaro::win32 {

class TSplitter {
 public:
  // Sizes at 96 DPI.
  static constexpr int kWidth = 5;
  static constexpr int kMinLeftWidth = 200, kMinRightWidth = 320;

  // The left column's width at 96 DPI (the splitter's position).
  int PositionAt96() const { return position96_; }
  void SetPositionAt96(int pixelsAt96);
  // The left column's width in a client area `clientWidth` pixels wide: both
  // sides stay usable.
  int LeftWidth(int clientWidth, UINT dpi) const;

  // The forwarded mouse messages of `window`'s client area. True from
  // SetCursor when it chose the cursor; from MouseMove when the position
  // changed and the window is to be laid out again.
  bool SetCursor(HWND window, WPARAM wParam, LPARAM lParam, UINT dpi) const;
  void MouseDown(HWND window, int x, UINT dpi);
  bool MouseMove(HWND window, int x, UINT dpi);
  void MouseUp() const;
  void CaptureLost() { dragging_ = false; }

 private:
  bool OnBar(int x, UINT dpi) const;

  int position96_ = 350;
  bool dragging_ = false;
  int grab_ = 0;  // where on the bar the drag took hold
};

}  // namespace velmaro::win32
