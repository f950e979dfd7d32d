/*
 * Converts ground coordinates to paper units. It decides which points are usable, picks a standard
 * scale denominator for an extent, builds the TMapping that centres the extent, and rounds grid
 * steps to 1, 2 or 5 times a power of ten.
 */
#include "report/plan_sketch_scale.hpp"

#include <algorithm>
#include <cmath>

namespace velmaro::plansketch {

int ToPaper(double v) {
  if (!(v > -kMaxPaper)) return static_cast<int>(-kMaxPaper);  // also NaN
  if (v > kMaxPaper) return static_cast<int>(kMaxPaper);
  return static_cast<int>(std::lround(v));
}

bool UsableCoordinate(double north, double east) {
  if (!std::isfinite(north) || !std::isfinite(east)) return false;
  if (std::fabs(north) > kMaxCoordinate || std::fabs(east) > kMaxCoordinate) return false;
  return !(north == 0 && east == 0);  // no position rather than a place
}

int64_t StandardScale(double needed) {
  constexpr int64_t kLargest = 1'000'000'000'000;
  for (int64_t decade = 100; decade <= kLargest; decade *= 10)
    for (int64_t d : {decade, decade * 2, decade * 5 / 2, decade * 5})
      if (static_cast<double>(d) >= needed) return d;
  return kLargest;
}

double NiceUp(double minimum) {
  double decade = std::pow(10.0, std::floor(std::log10(minimum)));
  for (;; decade *= 10)
    for (double m : {1.0, 2.0, 5.0})
      if (m * decade >= minimum * (1 - 1e-9)) return m * decade;
}
double NiceDown(double maximum) {
  double decade = std::pow(10.0, std::floor(std::log10(maximum)));
  for (;; decade /= 10)
    for (double m : {5.0, 2.0, 1.0})
      if (m * decade <= maximum * (1 + 1e-9)) return m * decade;
}

int64_t FitScale(const TExtent& extent, int x0, int y0, int x1, int y1, TMapping& map) {
  const double areaWidthMm = static_cast<double>(x1 - x0) / kUnitsPerMm;
  const double areaHeightMm = static_cast<double>(y1 - y0) / kUnitsPerMm;
  // Metres per paper millimetre times 1000 is the denominator. For example, 120 m over 160 mm is
  // 750, which gives 1:1000 and K = 10 units per metre.
  const double needed =
      std::max((extent.MaxE - extent.MinE) / areaWidthMm, (extent.MaxN - extent.MinN) / areaHeightMm) * 1000.0;
  const int64_t scale = StandardScale(needed);
  map.K = 1000.0 * kUnitsPerMm / static_cast<double>(scale);
  map.CenterE = (extent.MinE + extent.MaxE) / 2;
  map.CenterN = (extent.MinN + extent.MaxN) / 2;
  map.CenterX = (x0 + x1) / 2.0;
  map.CenterY = (y0 + y1) / 2.0;
  return scale;
}

// Example: at K = 10, 25 mm on paper is 25 m, which rounds up to 50 m.
double GridStep(const TMapping& map) { return NiceUp(25.0 * kUnitsPerMm / map.K); }

}  // namespace velmaro::plansketch
