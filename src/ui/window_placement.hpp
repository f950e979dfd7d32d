#pragma once
// Where the main window opens and what of its placement is remembered: the
// same rules for every front-end, in screen pixels.
#include <cstdint>
#include <optional>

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

// The top left corner of a window frame of the given size centred in
// `workArea`. A frame larger than the work area keeps its top left corner, and
// so its title bar, inside it.
TScreenPoint CentredInWorkArea(int32_t frameWidth, int32_t frameHeight, const TScreenRect& workArea);

}  // namespace velmaro
