#include "ui/window_placement.hpp"

#include <algorithm>

#include "reference/config.hpp"

namespace velmaro {

std::optional<TWindowPlacement> StoredWindowPlacement(const TReportConfig& c, const TScreenRect& screen) {
  if (c.WindowWidth < 200 || c.WindowHeight < 150) return std::nullopt;
  // 64-bit sums: the stored numbers come from a file the user may have edited.
  const int64_t left = c.WindowLeft, top = c.WindowTop, width = c.WindowWidth;
  const int64_t vx = screen.Left, vy = screen.Top, vw = screen.Width, vh = screen.Height;
  if (left + 50 < vx + vw && left + width - 50 > vx && top + 20 < vy + vh && top + 40 > vy)
    return TWindowPlacement{{c.WindowLeft, c.WindowTop, c.WindowWidth, c.WindowHeight}, c.WindowMaximized};
  return std::nullopt;
}

void RecordWindowPlacement(TReportConfig& c, TWindowShowState state, const TScreenRect& normalBounds) {
  if (state == TWindowShowState::Minimized) return;
  c.WindowMaximized = state == TWindowShowState::Maximized;
  c.WindowLeft = normalBounds.Left;
  c.WindowTop = normalBounds.Top;
  c.WindowWidth = normalBounds.Width;
  c.WindowHeight = normalBounds.Height;
}

TScreenPoint CentredInWorkArea(int32_t frameWidth, int32_t frameHeight, const TScreenRect& workArea) {
  const int32_t x = workArea.Left + (workArea.Width - frameWidth) / 2;
  const int32_t y = workArea.Top + (workArea.Height - frameHeight) / 2;
  return {std::max(x, workArea.Left), std::max(y, workArea.Top)};
}

}  // namespace velmaro
