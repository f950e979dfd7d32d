/*
 * Keeps the splitter's position as a width at 96 DPI, so it survives moves between monitors, and
 * scales it on every use. OnBar is the hit test shared by SetCursor and MouseDown; MouseDown
 * records where the bar was grabbed and captures the mouse, MouseMove turns the clamped pointer
 * back into 96-DPI units, and MouseUp only releases capture, leaving dragging_ to CaptureLost.
 */
#include "ui/win32/splitter.hpp"

#include <windowsx.h>

#include <algorithm>

#include "ui/win32/ui_metrics.hpp"

namespace velmaro::win32 {

void TSplitter::SetPositionAt96(int pixelsAt96) { position96_ = std::max(kMinLeftWidth, pixelsAt96); }

int TSplitter::LeftWidth(int clientWidth, UINT dpi) const {
  const auto s = [dpi](int pixels) { return ScaleForDpi(pixels, dpi); };
  int left = s(position96_);
  // The left minimum wins when both minimums cannot fit: at 144 DPI, position 350 and client 600,
  // the right limit is 600-8-480=112, so the width is 300.
  left = std::max(s(kMinLeftWidth), std::min(left, clientWidth - s(kWidth) - s(kMinRightWidth)));
  return std::max(left, s(kMinLeftWidth) / 2);
}

bool TSplitter::OnBar(int x, UINT dpi) const {
  const int left = ScaleForDpi(position96_, dpi);
  return x >= left - ScaleForDpi(1, dpi) && x < left + ScaleForDpi(kWidth, dpi) + ScaleForDpi(1, dpi);
}

bool TSplitter::SetCursor(HWND window, WPARAM wParam, LPARAM lParam, UINT dpi) const {
  if (reinterpret_cast<HWND>(wParam) != window || LOWORD(lParam) != HTCLIENT) return false;
  POINT p{};
  GetCursorPos(&p);
  ScreenToClient(window, &p);
  if (!OnBar(p.x, dpi)) return false;
  ::SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
  return true;
}

void TSplitter::MouseDown(HWND window, int x, UINT dpi) {
  if (!OnBar(x, dpi)) return;
  dragging_ = true;
  grab_ = x - ScaleForDpi(position96_, dpi);
  SetCapture(window);
}

bool TSplitter::MouseMove(HWND window, int x, UINT dpi) {
  if (!dragging_) return false;
  RECT client{};
  GetClientRect(window, &client);
  const int least = ScaleForDpi(kMinLeftWidth, dpi);
  // The upper bound is raised to at least `least` because std::clamp needs its low bound not above
  // its high one.
  const int left =
      std::clamp(x - grab_, least, std::max(least, static_cast<int>(client.right) - ScaleForDpi(kMinRightWidth, dpi)));
  position96_ = MulDiv(left, 96, static_cast<int>(dpi));
  return true;
}

void TSplitter::MouseUp() const {
  if (dragging_) ReleaseCapture();
}

}  // namespace velmaro::win32
