/*
 * Decides whether a stored window placement may be restored, records the placement of a closing
 * window, and converts rectangles between client and frame, workspace and screen, and a toolkit's
 * scaled pixels and device pixels. Every sum is taken in 64 bits and brought back to 32 bits
 * through Clamped, so numbers from a hand-edited settings file or an extreme pixel ratio stop at
 * the int32 limits instead of wrapping. Rectangles are scaled edge by edge through FromEdges, so
 * width and height follow from the rounded edges.
 */
#include "ui/window_placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "reference/config.hpp"

namespace velmaro {

std::optional<TWindowPlacement> StoredWindowPlacement(const TReportConfig& c, const TScreenRect& screen) {
  // The size is checked before the position: 199 x 150 or 200 x 149 gives nullopt wherever the
  // window lies.
  if (c.WindowWidth < 200 || c.WindowHeight < 150) return std::nullopt;
  // 64-bit sums: the stored numbers come from a file the user may have edited.
  const int64_t left = c.WindowLeft, top = c.WindowTop, width = c.WindowWidth;
  const int64_t vx = screen.Left, vy = screen.Top, vw = screen.Width, vh = screen.Height;
  // At least 50 pixels of the width must overlap horizontally, and the top edge must lie less than
  // 40 above the screen's top and at least 20 above its bottom. With a virtual screen of
  // 0,0,1920,1080 and width 800, left 1869 passes and 1870 fails, left -749 passes, and top -39
  // passes while -40 fails.
  if (left + 50 < vx + vw && left + width - 50 > vx && top + 20 < vy + vh && top + 40 > vy)
    return TWindowPlacement{{c.WindowLeft, c.WindowTop, c.WindowWidth, c.WindowHeight}, c.WindowMaximized};
  return std::nullopt;
}

void RecordWindowPlacement(TReportConfig& c, TWindowShowState state, const TScreenRect& normalBounds) {
  // A minimised window changes nothing, not even Maximized.
  if (state == TWindowShowState::Minimized) return;
  c.WindowMaximized = state == TWindowShowState::Maximized;
  c.WindowLeft = normalBounds.Left;
  c.WindowTop = normalBounds.Top;
  c.WindowWidth = normalBounds.Width;
  c.WindowHeight = normalBounds.Height;
}

namespace {

// Sums of numbers that an edited file may have pushed to the integer limits.
int32_t Clamped(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t Clamped(double v) {
  // NaN has no order and would slip through clamp, so it becomes 0 first; infinities end at the
  // limits, and std::round takes 2.5 to 3 and -2.5 to -3.
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(std::round(v), static_cast<double>(std::numeric_limits<int32_t>::min()),
                                         static_cast<double>(std::numeric_limits<int32_t>::max())));
}

// A ratio the toolkit should never report (0, negative, not a number) counts as 1.
double Ratio(const TScaledScreen& s) { return std::isfinite(s.PixelRatio) && s.PixelRatio > 0 ? s.PixelRatio : 1.0; }

TScreenRect FromEdges(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  // Left and top are clamped first and the size is measured from the clamped corner: left -3e9
  // with right 100 gives Left INT32_MIN and a width clamped to INT32_MAX.
  const int32_t l = Clamped(left), t = Clamped(top);
  return {l, t, Clamped(right - l), Clamped(bottom - t)};
}

}  // namespace

TScreenRect FrameFromClient(const TScreenRect& client, const TFrameMargins& m) {
  // Each margin moves its own edge outward: client {100,100,800,600} with margins {8,31,8,8} gives
  // edges 92, 69, 908, 708, so the frame {92,69,816,639}.
  return FromEdges(int64_t{client.Left} - m.Left, int64_t{client.Top} - m.Top,
                   int64_t{client.Left} + client.Width + m.Right, int64_t{client.Top} + client.Height + m.Bottom);
}

TScreenRect ClientFromFrame(const TScreenRect& frame, const TFrameMargins& m) {
  return FromEdges(int64_t{frame.Left} + m.Left, int64_t{frame.Top} + m.Top,
                   int64_t{frame.Left} + frame.Width - m.Right, int64_t{frame.Top} + frame.Height - m.Bottom);
}

TScreenRect ScreenFromWorkspace(const TScreenRect& workspace, const TScreenRect& monitor, const TScreenRect& workArea) {
  // The offset is how far the work area's corner lies from the monitor's: a 48-pixel task bar on
  // the left gives dx 48, so workspace left 10 becomes screen left 58; the size is unchanged.
  const int64_t dx = int64_t{workArea.Left} - monitor.Left, dy = int64_t{workArea.Top} - monitor.Top;
  return {Clamped(workspace.Left + dx), Clamped(workspace.Top + dy), workspace.Width, workspace.Height};
}

TScreenRect DeviceBounds(const TScaledScreen& s) {
  // Only the size is scaled, the corner stays: bounds {0,0,1280,720} at ratio 1.5 give
  // {0,0,1920,1080}.
  return {s.Bounds.Left, s.Bounds.Top, Clamped(s.Bounds.Width * Ratio(s)), Clamped(s.Bounds.Height * Ratio(s))};
}

namespace {

// Both edges of a rectangle are scaled from the monitor's corner, so that
// rectangles which touch stay touching.
TScreenRect Scaled(const TScreenRect& r, const TScreenRect& monitor, double k) {
  // With a monitor at left 1920 and ratio 2, an edge at 2020 lies 100 past the origin and becomes
  // 2120.
  const auto edge = [k](int64_t v, int32_t origin) { return Clamped(origin + static_cast<double>(v - origin) * k); };
  return FromEdges(edge(r.Left, monitor.Left), edge(r.Top, monitor.Top), edge(int64_t{r.Left} + r.Width, monitor.Left),
                   edge(int64_t{r.Top} + r.Height, monitor.Top));
}

}  // namespace

TScreenRect ToDevicePixels(const TScreenRect& r, const TScaledScreen& s) { return Scaled(r, s.Bounds, Ratio(s)); }

TScreenRect FromDevicePixels(const TScreenRect& r, const TScaledScreen& s) {
  return Scaled(r, s.Bounds, 1.0 / Ratio(s));
}

TScreenRect DeviceVirtualScreen(const std::vector<TScaledScreen>& screens) {
  if (screens.empty()) return {};
  int64_t left = std::numeric_limits<int64_t>::max(), top = left;
  int64_t right = std::numeric_limits<int64_t>::min(), bottom = right;
  for (const TScaledScreen& s : screens) {
    const TScreenRect d = DeviceBounds(s);
    left = std::min<int64_t>(left, d.Left);
    top = std::min<int64_t>(top, d.Top);
    right = std::max<int64_t>(right, int64_t{d.Left} + d.Width);
    bottom = std::max<int64_t>(bottom, int64_t{d.Top} + d.Height);
  }
  return FromEdges(left, top, right, bottom);
}

size_t ScreenHolding(const TScreenRect& r, const std::vector<TScaledScreen>& screens) {
  size_t best = 0;
  int64_t bestArea = 0;
  for (size_t i = 0; i < screens.size(); ++i) {
    const TScreenRect d = DeviceBounds(screens[i]);
    const int64_t w = std::min(int64_t{r.Left} + r.Width, int64_t{d.Left} + d.Width) - std::max(r.Left, d.Left);
    const int64_t h = std::min(int64_t{r.Top} + r.Height, int64_t{d.Top} + d.Height) - std::max(r.Top, d.Top);
    // The strict > keeps the earlier monitor when overlaps are equal, and a rectangle that touches
    // no monitor leaves best at 0.
    if (w > 0 && h > 0 && w * h > bestArea) {
      bestArea = w * h;
      best = i;
    }
  }
  return best;
}

TScreenPoint CentredInWorkArea(int32_t frameWidth, int32_t frameHeight, const TScreenRect& workArea) {
  const int32_t x = workArea.Left + (workArea.Width - frameWidth) / 2;
  const int32_t y = workArea.Top + (workArea.Height - frameHeight) / 2;
  // The halving truncates toward zero; a frame larger than the work area gives a negative offset
  // that max pulls back. A work area of {0,0,1920,1040} with an 800 x 600 frame gives 560,220; a
  // 2000-wide frame gives x -40, which becomes 0.
  return {std::max(x, workArea.Left), std::max(y, workArea.Top)};
}

}  // namespace velmaro
