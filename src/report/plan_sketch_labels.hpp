#pragma once
// Where the plan sketch's names go: the room left on the map and the place of
// a point's name beside its symbol. A name is printed only where it covers no
// other name, grid figure or symbol.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velmaro::plansketch {

inline constexpr int kLabelFont = 20;  // point names, 2 mm
inline constexpr int kSymbolHalf = 7;  // half the size of a point symbol
inline constexpr int kLabelGap = 11;   // from a point to its label's near edge
inline constexpr int kCell = 5;        // occupancy cell, half a millimetre

// At most `limit` characters of UTF-8 text, "…" standing for the rest.
std::string_view ShortenedView(std::string_view text, size_t limit, bool& cut);

// A width estimate for text in a sans-serif face: wide enough for digits and
// most capitals, which is what point names are made of.
int TextWidth(std::string_view text, int fontSize);

// Which half-millimetre cells of the map are taken: by labels, grid figures
// and the north arrow (any cell), and by point symbols (counted, so that a
// label may touch its own point's symbol but no other).
class TOccupancy {
 public:
  TOccupancy(int width, int height)
      : cols_(std::max(1, width / kCell)),
        rows_(std::max(1, height / kCell)),
        taken_(static_cast<size_t>(cols_) * static_cast<size_t>(rows_), 0),
        symbols_(taken_.size(), 0) {}

  // Box corners in paper units, x0 < x1, y0 < y1.
  bool IsFree(int x0, int y0, int x1, int y1, int ownX = INT32_MIN, int ownY = 0) const;
  void Take(int x0, int y0, int x1, int y1);
  // Takes the box when it is free; whether it was.
  bool TryTake(int x0, int y0, int x1, int y1, int ownX = INT32_MIN, int ownY = 0);
  void AddSymbol(int x, int y);

 private:
  size_t Index(int c, int r) const {
    return static_cast<size_t>(r) * static_cast<size_t>(cols_) + static_cast<size_t>(c);
  }
  bool Cells(int x0, int y0, int x1, int y1, int& c0, int& r0, int& c1, int& r1, bool clip) const;
  static int FloorDiv(int v) { return v >= 0 ? v / kCell : -((-v + kCell - 1) / kCell); }

  int cols_, rows_;
  std::vector<uint8_t> taken_;
  std::vector<uint8_t> symbols_;
};

// Where a point's name is printed: its box start and baseline.
struct TLabelPlace {
  bool Left = false;  // the name ends at X (text-anchor end)
  int X = 0;
  int Baseline = 0;
};

// Upper right of the point at (x, y), else lower right, upper left, lower
// left; nothing when all four would cover another name or symbol. The place
// found is taken.
std::optional<TLabelPlace> PlacePointLabel(TOccupancy& room, int x, int y, int width);

}  // namespace velmaro::plansketch
