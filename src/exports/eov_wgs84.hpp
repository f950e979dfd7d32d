#pragma once
// EOV grid positions placed on WGS84 through a plane similarity transformation
// fitted on a project's own measured points, which carry both.
//
// Over the few kilometres of a survey project EOV is conformal with an almost
// constant scale, and the local tangent plane of WGS84 is distortion-free to
// the millimetre, so a similarity between the two fits to the noise of the
// measurements; its largest residual is reported, and a fit that does not
// reach that is not used.
#include <cstdint>
#include <string>

#include "survey/survey_types.hpp"

namespace velmaro {

// The fit needs this many measured points, not all on one line.
inline constexpr int32_t kMinFitPoints = 3;
// Points closer to one line than this (the spread across the best line through
// them, in metres) give no usable rotation.
inline constexpr double kMinFitCrossSpread = 1.0;
// A fit whose largest residual exceeds this (metres) places nothing.
inline constexpr double kMaxFitResidual = 0.5;

// EOV (north, east) -> WGS84 latitude and longitude through a fitted plane
// similarity.
class TEovToWgs84Fit {
 public:
  // Fits on the points that carry both an EOV and a WGS84 position (measured,
  // not database-only, with a latitude or longitude other than 0).
  static TEovToWgs84Fit FromPoints(const TSurveyPointArray& points);

  bool Usable() const { return problem_.empty(); }
  // Why the fit cannot be used, Hungarian; empty when it can.
  const std::string& Problem() const { return problem_; }
  int32_t PointCount() const { return pointCount_; }
  // The largest distance between a fit point's own WGS84 position and where
  // the transformation puts it, in metres.
  double MaxResidual() const { return maxResidual_; }
  // Only for a usable fit.
  void ToWgs84(double north, double east, double& lat, double& lon) const;

 private:
  std::string problem_ = "nincs illesztés";
  int32_t pointCount_ = 0;
  double maxResidual_ = 0;
  // Origin of the local tangent plane (radians, and its earth-centred position).
  double lat0_ = 0, lon0_ = 0, x0_ = 0, y0_ = 0, z0_ = 0;
  // Plane: local east/north = centre + [a -b; b a] * (EOV east/north - EOV centre).
  double a_ = 1, b_ = 0;
  double eovEast0_ = 0, eovNorth0_ = 0, east0_ = 0, north0_ = 0;
};

// The point's WGS84 position from the raw data is usable: measured, not
// database-only, finite, within range and not both 0.
bool HasWgs84Position(const TSurveyPoint& point);
// The point has an EOV position: finite and not both 0.
bool HasEovPosition(const TSurveyPoint& point);

// A distance as the fit's texts give it: "0.012 m".
std::string FitDistanceText(double metres);

}  // namespace velmaro
