/*
 * Places point names on the plan sketch. ShortenedView and TextWidth size a name, and TOccupancy
 * keeps two grids of half-millimetre cells: one flag per cell for boxes taken and one counter per
 * cell for symbols. PlacePointLabel tries four boxes beside a point through TryTake. Symbols must
 * be added with AddSymbol before names are placed, since IsFree reads the counters to keep a name
 * off every symbol but its own.
 */
#include "report/plan_sketch_labels.hpp"

#include <cmath>

#include "common/text.hpp"

namespace velmaro::plansketch {

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx), so a cut never splits a
// character. For example, "Ápont" with limit 2 returns "Áp", three bytes, and sets cut. A limit of
// 0 on non-empty text returns an empty view.
std::string_view ShortenedView(std::string_view text, size_t limit, bool& cut) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen == limit) {
      cut = true;
      return text.substr(0, i);
    }
    ++seen;
  }
  cut = false;
  return text;
}

int TextWidth(std::string_view text, int fontSize) {
  // Example: "P12" at font size 20 is ceil(3 × 0.62 × 20) + 2 = 40 paper units.
  return static_cast<int>(std::ceil(static_cast<double>(Utf8Length(text)) * 0.62 * fontSize)) + 2;
}

bool TOccupancy::IsFree(int x0, int y0, int x1, int y1, int ownX, int ownY) const {
  int c0, r0, c1, r1;
  // Unclipped, so a box that reaches past the map edge is never free. The own-symbol cells default
  // to an empty range (oc1 = -1), so without ownX no symbol counter may be above zero.
  if (!Cells(x0, y0, x1, y1, c0, r0, c1, r1, false)) return false;
  int oc0 = 0, or0 = 0, oc1 = -1, or1 = -1;
  if (ownX != INT32_MIN)
    Cells(ownX - kSymbolHalf, ownY - kSymbolHalf, ownX + kSymbolHalf, ownY + kSymbolHalf, oc0, or0, oc1, or1, true);
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) {
      const size_t i = Index(c, r);
      if (taken_[i]) return false;
      const bool own = c >= oc0 && c <= oc1 && r >= or0 && r <= or1;
      if (symbols_[i] > (own ? 1 : 0)) return false;
    }
  return true;
}

void TOccupancy::Take(int x0, int y0, int x1, int y1) {
  int c0, r0, c1, r1;
  if (!Cells(x0, y0, x1, y1, c0, r0, c1, r1, true)) return;
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) taken_[Index(c, r)] = 1;
}

void TOccupancy::AddSymbol(int x, int y) {
  int c0, r0, c1, r1;
  if (!Cells(x - kSymbolHalf, y - kSymbolHalf, x + kSymbolHalf, y + kSymbolHalf, c0, r0, c1, r1, true)) return;
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) {
      uint8_t& n = symbols_[Index(c, r)];
      if (n < 255) ++n;
    }
}

// The cells a box covers; with `clip` the part inside the map, else false
// when any of it lies outside.
bool TOccupancy::Cells(int x0, int y0, int x1, int y1, int& c0, int& r0, int& c1, int& r1, bool clip) const {
  c0 = FloorDiv(x0);
  r0 = FloorDiv(y0);
  // Boxes are half-open, so x1 itself is not covered: x0 = 0, x1 = 5 is one cell. FloorDiv rounds
  // negatives down, so -3 gives cell -1.
  c1 = FloorDiv(x1 - 1);
  r1 = FloorDiv(y1 - 1);
  if (!clip && (c0 < 0 || r0 < 0 || c1 >= cols_ || r1 >= rows_)) return false;
  c0 = std::max(c0, 0);
  r0 = std::max(r0, 0);
  c1 = std::min(c1, cols_ - 1);
  r1 = std::min(r1, rows_ - 1);
  return c0 <= c1 && r0 <= r1;
}

bool TOccupancy::TryTake(int x0, int y0, int x1, int y1, int ownX, int ownY) {
  if (!IsFree(x0, y0, x1, y1, ownX, ownY)) return false;
  Take(x0, y0, x1, y1);
  return true;
}

std::optional<TLabelPlace> PlacePointLabel(TOccupancy& room, int x, int y, int width) {
  struct TCandidate {
    bool Left;
    int Baseline;
  };
  const TCandidate candidates[] = {{false, y - 5}, {false, y + 19}, {true, y - 5}, {true, y + 19}};
  for (const TCandidate& c : candidates) {
    const int x0 = c.Left ? x - kLabelGap - width : x + kLabelGap;
    const int x1 = x0 + width;
    // Cap height above the baseline, a little of the descenders below:
    // the upper and the lower box stay a cell apart.
    const int y0 = c.Baseline - 15, y1 = c.Baseline + 3;
    if (!room.TryTake(x0, y0, x1, y1, x, y)) continue;
    return TLabelPlace{c.Left, c.Left ? x - kLabelGap : x0, c.Baseline};
  }
  return std::nullopt;
}

}  // namespace velmaro::plansketch
