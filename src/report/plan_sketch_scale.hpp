#pragma once
// Ground to paper for the plan sketch: which coordinates are a place, the
// extent of what is drawn, the standard scale that fits it and the round grid
// and bar lengths at that scale.
#include <algorithm>
#include <cstdint>
#include <limits>

namespace velmaro::plansketch {

// Paper units: a tenth of a millimetre. Every coordinate written is a whole
// number of them, which is finer than print shows and keeps numbers short.
inline constexpr int kUnitsPerMm = 10;

// Numbers beyond this are not a place on any national grid.
inline constexpr double kMaxCoordinate = 1e7;
// Paper coordinates stay within this, whatever a ground value does.
inline constexpr double kMaxPaper = 1e6;

// A paper position from a computed one, kept within ±kMaxPaper.
int ToPaper(double v);

bool UsableCoordinate(double north, double east);

struct TExtent {
  double MinE = std::numeric_limits<double>::infinity(), MaxE = -std::numeric_limits<double>::infinity();
  double MinN = std::numeric_limits<double>::infinity(), MaxN = -std::numeric_limits<double>::infinity();
  bool Empty() const { return MinE > MaxE; }
  void Add(double north, double east) {
    MinE = std::min(MinE, east);
    MaxE = std::max(MaxE, east);
    MinN = std::min(MinN, north);
    MaxN = std::max(MaxN, north);
  }
};

// The smallest standard scale (1:100, 1:200, 1:250, 1:500, 1:1000, ...) at
// which `needed` (the denominator that would just fit) is met.
int64_t StandardScale(double needed);
// 1, 2 or 5 times a power of ten: the smallest at least `minimum` (round up)
// or the largest at most `maximum` (round down).
double NiceUp(double minimum);
double NiceDown(double maximum);

struct TMapping {
  double CenterE = 0, CenterN = 0;  // ground
  double CenterX = 0, CenterY = 0;  // paper
  double K = 1;                     // paper units per metre
  int X(double east) const { return ToPaper(CenterX + (east - CenterE) * K); }
  int Y(double north) const { return ToPaper(CenterY - (north - CenterN) * K); }
  double EastAt(double x) const { return CenterE + (x - CenterX) / K; }
  double NorthAt(double y) const { return CenterN - (y - CenterY) / K; }
};

// The standard scale at which the extent fits the paper area (x0, y0)-(x1, y1),
// and the mapping that centres it there.
int64_t FitScale(const TExtent& extent, int x0, int y0, int x1, int y1, TMapping& map);

// Grid spacing: a round number of metres, 25 mm or more apart on paper.
double GridStep(const TMapping& map);

}  // namespace velmaro::plansketch
