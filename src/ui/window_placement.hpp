#pragma once
// Where the main window opens and what of its placement is remembered: the
// same rules for every front-end.
//
// The stored bounds are the outer rectangle of the window, frame and title bar
// included, in device pixels of the virtual screen (the coordinates in which
// the primary monitor's top left corner is 0,0 and the others lie around it).
// Each front-end converts at its own edge: from the client area and frame of
// its toolkit, from its scaled pixels, from the work-area-relative rectangle
// that Windows reports for a maximised window. So a settings file moved
// between systems opens the window at the same place and size.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmaro {

class TReportConfig;

struct TScreenRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  bool operator==(const TScreenRect&) const = default;
};

struct TScreenPoint {
  int32_t X = 0;
  int32_t Y = 0;
  bool operator==(const TScreenPoint&) const = default;
};

// The stored placement to restore at start-up.
struct TWindowPlacement {
  TScreenRect Bounds;
  bool Maximized = false;
  bool operator==(const TWindowPlacement&) const = default;
};

enum class TWindowShowState { Normal, Maximized, Minimized };

// The stored placement, when the configuration holds a usable size (at least
// 200 x 150) and the window would keep a grip of its title bar on the virtual
// screen (the bounding rectangle of all monitors); otherwise nullopt, and the
// window opens centred at its designed size.
std::optional<TWindowPlacement> StoredWindowPlacement(const TReportConfig& config, const TScreenRect& virtualScreen);

// Records the placement of a closing window: `normalBounds` are the bounds of
// the normal window, or of a maximised one once restored. A minimised window
// leaves the stored placement as it was.
void RecordWindowPlacement(TReportConfig& config, TWindowShowState state, const TScreenRect& normalBounds);

// How thick a window's frame is on each side (title bar, borders).
struct TFrameMargins {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  bool operator==(const TFrameMargins&) const = default;
};

// The outer rectangle of a window whose client area is `client`.
TScreenRect FrameFromClient(const TScreenRect& client, const TFrameMargins& margins);
// The client area of a window whose outer rectangle is `frame`.
TScreenRect ClientFromFrame(const TScreenRect& frame, const TFrameMargins& margins);

// The normal rectangle that Windows reports for a maximised or minimised
// window is in workspace coordinates, relative to the work area of its
// monitor; this is the same rectangle in screen coordinates. They differ when
// a task bar sits at the top or the left of that monitor.
TScreenRect ScreenFromWorkspace(const TScreenRect& workspace, const TScreenRect& monitor, const TScreenRect& workArea);

// A monitor as a toolkit that scales its pixels reports it: its rectangle in
// the toolkit's pixels and how many device pixels make one of them. Such a
// toolkit keeps the monitor's top left corner where the device has it and
// scales the rest from there.
struct TScaledScreen {
  TScreenRect Bounds;
  double PixelRatio = 1.0;
};

// The monitor's rectangle in device pixels.
TScreenRect DeviceBounds(const TScaledScreen& screen);
// A rectangle on `screen` from the toolkit's pixels into device pixels, and back.
TScreenRect ToDevicePixels(const TScreenRect& r, const TScaledScreen& screen);
TScreenRect FromDevicePixels(const TScreenRect& r, const TScaledScreen& screen);
// The bounding rectangle of all monitors, in device pixels.
TScreenRect DeviceVirtualScreen(const std::vector<TScaledScreen>& screens);
// The monitor that holds the largest part of `deviceRect` (device pixels); the
// first one (the primary) when none holds any of it. `screens` is not empty.
size_t ScreenHolding(const TScreenRect& deviceRect, const std::vector<TScaledScreen>& screens);

// The top left corner of a window frame of the given size centred in
// `workArea`. A frame larger than the work area keeps its top left corner, and
// so its title bar, inside it.
TScreenPoint CentredInWorkArea(int32_t frameWidth, int32_t frameHeight, const TScreenRect& workArea);

}  // namespace velmaro
