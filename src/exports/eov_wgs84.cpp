/*
 * Fits a plane similarity that carries EOV grid coordinates onto the local east/north tangent
 * plane of WGS84, and uses it to turn EOV positions into latitude and longitude. FromPoints keeps
 * the points that have both positions and converts each WGS84 position, taken on the ellipsoid, to
 * earth-centred coordinates. It then rotates each one into east/north about the points' mean
 * position and solves for the rotation-and-scale pair (a, b) by least squares about the two
 * centroids. A fit is refused by setting problem_ when it has too few points, the points lie
 * almost on one line, the scale is far from 1, or a residual is too large. ToWgs84 applies the
 * stored centres and (a, b), then lifts the plane point back onto the ellipsoid through the same
 * earth-centred helpers.
 */
#include "exports/eov_wgs84.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "common/number_format.hpp"

namespace velmaro {

namespace {

// WGS84 ellipsoid.
constexpr double kSemiMajor = 6378137.0;
constexpr double kFlattening = 1.0 / 298.257223563;
// The first eccentricity squared, e² = f(2 − f). Both conversions below use it to describe the
// flattened ellipsoid.
constexpr double kEccentricity2 = kFlattening * (2.0 - kFlattening);

constexpr double kDegree = std::numbers::pi / 180.0;

struct TEcef {
  double X, Y, Z;
};

TEcef GeodeticToEcef(double lat, double lon, double h) {
  const double sinLat = std::sin(lat);
  // n is the prime vertical radius of curvature at this latitude. The Z component uses n(1 − e²)
  // rather than n because the ellipsoid is flattened toward the poles.
  const double n = kSemiMajor / std::sqrt(1.0 - kEccentricity2 * sinLat * sinLat);
  return {(n + h) * std::cos(lat) * std::cos(lon), (n + h) * std::cos(lat) * std::sin(lon),
          (n * (1.0 - kEccentricity2) + h) * sinLat};
}

void EcefToGeodetic(const TEcef& e, double& lat, double& lon, double& h) {
  lon = std::atan2(e.Y, e.X);
  const double p = std::hypot(e.X, e.Y);
  // The starting latitude assumes a height of zero. Each of the six passes recomputes h from the
  // current latitude and then refines the latitude with that h; the pass count is fixed and there
  // is no convergence test.
  lat = std::atan2(e.Z, p * (1.0 - kEccentricity2));
  h = 0;
  for (int i = 0; i < 6; ++i) {
    const double sinLat = std::sin(lat);
    const double n = kSemiMajor / std::sqrt(1.0 - kEccentricity2 * sinLat * sinLat);
    h = p / std::cos(lat) - n;
    lat = std::atan2(e.Z, p * (1.0 - kEccentricity2 * n / (n + h)));
  }
}

}  // namespace

bool HasWgs84Position(const TSurveyPoint& point) {
  // A latitude and longitude that are both 0 count as no position. The range test rejects values
  // that cannot be degrees.
  return !point.DatabaseOnly && (point.Lat != 0 || point.Lon != 0) && std::isfinite(point.Lat) &&
         std::isfinite(point.Lon) && std::abs(point.Lat) <= 90 && std::abs(point.Lon) <= 180;
}

bool HasEovPosition(const TSurveyPoint& point) {
  return std::isfinite(point.North) && std::isfinite(point.East) && (point.North != 0 || point.East != 0);
}

std::string FitDistanceText(double metres) { return FormatFixed(metres, 3) + " m"; }

TEovToWgs84Fit TEovToWgs84Fit::FromPoints(const TSurveyPointArray& points) {
  TEovToWgs84Fit fit;
  std::vector<const TSurveyPoint*> both;
  for (const TSurveyPoint& p : points)
    if (HasWgs84Position(p) && HasEovPosition(p)) both.push_back(&p);
  fit.pointCount_ = static_cast<int32_t>(both.size());
  // pointCount_ is already set, so a refused fit still reports how many usable points there were.
  if (fit.pointCount_ < kMinFitPoints) {
    fit.problem_ = "kevesebb mint " + IntToStr(kMinFitPoints) + " pontnak van EOV és WGS84 helyzete is";
    return fit;
  }
  const double n = static_cast<double>(both.size());

  // The tangent plane touches the ellipsoid at the points' mean position.
  double latSum = 0, lonSum = 0;
  for (const TSurveyPoint* p : both) {
    latSum += p->Lat;
    lonSum += p->Lon;
  }
  // The mean is taken in degrees and then converted to radians. This is adequate over a project's
  // few kilometres.
  fit.lat0_ = latSum / n * kDegree;
  fit.lon0_ = lonSum / n * kDegree;
  const TEcef origin = GeodeticToEcef(fit.lat0_, fit.lon0_, 0);
  fit.x0_ = origin.X;
  fit.y0_ = origin.Y;
  fit.z0_ = origin.Z;
  const double sinLat0 = std::sin(fit.lat0_), cosLat0 = std::cos(fit.lat0_);
  const double sinLon0 = std::sin(fit.lon0_), cosLon0 = std::cos(fit.lon0_);

  struct TPair {
    double X, Y;  // EOV east, north
    double E, N;  // local east, north
  };
  std::vector<TPair> pairs;
  pairs.reserve(both.size());
  TPair mean{0, 0, 0, 0};
  for (const TSurveyPoint* p : both) {
    // Heights stay out: the plane maps positions on the ellipsoid.
    const TEcef e = GeodeticToEcef(p->Lat * kDegree, p->Lon * kDegree, 0);
    const double dx = e.X - origin.X, dy = e.Y - origin.Y, dz = e.Z - origin.Z;
    // A standard ENU rotation of the offset from the origin: east = −sinλ0·dx + cosλ0·dy, and
    // north takes the three terms shown.
    const TPair pair{p->East, p->North, -sinLon0 * dx + cosLon0 * dy,
                     -sinLat0 * cosLon0 * dx - sinLat0 * sinLon0 * dy + cosLat0 * dz};
    // Each value is added already divided by n, so the centroids are complete when this loop ends,
    // without a second pass.
    mean.X += pair.X / n;
    mean.Y += pair.Y / n;
    mean.E += pair.E / n;
    mean.N += pair.N / n;
    pairs.push_back(pair);
  }

  // The spread of the EOV positions across their best line.
  double sxx = 0, syy = 0, sxy = 0, sumSquares = 0, sa = 0, sb = 0;
  for (const TPair& p : pairs) {
    const double x = p.X - mean.X, y = p.Y - mean.Y, e = p.E - mean.E, nn = p.N - mean.N;
    sxx += x * x / n;
    syy += y * y / n;
    sxy += x * y / n;
    sumSquares += x * x + y * y;
    // The cross sums of the least-squares similarity about the centroids: a = Σ(x·e + y·n) / Σ(x²
    // + y²) and b = Σ(x·n − y·e) / Σ(x² + y²).
    sa += x * e + y * nn;
    sb += x * nn - y * e;
  }
  const double half = (sxx + syy) / 2;
  // This is the smaller eigenvalue of the 2×2 covariance of the EOV positions, the variance across
  // their principal axis. Example: sxx = 100, syy = 0, sxy = 0 gives half = 50 and a square root
  // of 50, so the value is 0 and the fit is refused as collinear.
  const double crossVariance = half - std::sqrt(std::max(0.0, (sxx - syy) * (sxx - syy) / 4 + sxy * sxy));
  // The comparison is negated so that a NaN spread is also refused.
  if (!(std::sqrt(std::max(0.0, crossVariance)) >= kMinFitCrossSpread)) {
    fit.problem_ = "a közös pontok egy egyenesre esnek";
    return fit;
  }
  fit.a_ = sa / sumSquares;
  fit.b_ = sb / sumSquares;
  fit.eovEast0_ = mean.X;
  fit.eovNorth0_ = mean.Y;
  fit.east0_ = mean.E;
  fit.north0_ = mean.N;

  for (const TPair& p : pairs) {
    const double x = p.X - mean.X, y = p.Y - mean.Y;
    const double e = mean.E + fit.a_ * x - fit.b_ * y, nn = mean.N + fit.b_ * x + fit.a_ * y;
    // The residual is measured in metres on the tangent plane, between the mapped EOV position and
    // the point's own WGS84 position.
    fit.maxResidual_ = std::max(fit.maxResidual_, std::hypot(e - p.E, nn - p.N));
  }
  // EOV and the tangent plane share their scale within a ten-thousandth; a
  // scale far from 1 means the grid coordinates are not EOV at all.
  const double scale = std::hypot(fit.a_, fit.b_);
  // Example: a = 0.9999, b = 0.0002 gives a scale of about 0.99990, which passes; a = 1.02 fails
  // the 0.01 limit. A non-finite scale is refused as well.
  if (!std::isfinite(scale) || std::abs(scale - 1.0) > 0.01) {
    fit.problem_ = "az EOV és a WGS84 koordináták nem illeszthetők (méretarány " + FormatFixed(scale, 4) + ")";
    return fit;
  }
  // Negated, so a NaN residual is refused as well.
  if (!(fit.maxResidual_ <= kMaxFitResidual)) {
    fit.problem_ = "az illesztés legnagyobb eltérése " + FitDistanceText(fit.maxResidual_) + ", több mint " +
                   FitDistanceText(kMaxFitResidual);
    return fit;
  }
  // Clearing the default "nincs illesztés" text makes Usable() return true.
  fit.problem_.clear();
  return fit;
}

void TEovToWgs84Fit::ToWgs84(double north, double east, double& lat, double& lon) const {
  // This is the same forward mapping as the residual loop: EOV offsets from the EOV centroid,
  // through [a −b; b a], added to the local centroid.
  const double x = east - eovEast0_, y = north - eovNorth0_;
  const double e = east0_ + a_ * x - b_ * y, n = north0_ + b_ * x + a_ * y;
  const double sinLat0 = std::sin(lat0_), cosLat0 = std::cos(lat0_);
  const double sinLon0 = std::sin(lon0_), cosLon0 = std::cos(lon0_);
  // The point on the ellipsoid below (e, n): start on the plane and step along
  // the vertical until the height is zero.
  double u = 0, h = 0, latRad = lat0_, lonRad = lon0_;
  // u is the offset along the origin's vertical. Each pass converts the plane point raised by u to
  // geodetic, reads its ellipsoidal height h and subtracts it from u. After four passes the point
  // lies on the ellipsoid below (e, n).
  for (int i = 0; i < 4; ++i) {
    // This inverts the ENU rotation: the earth-centred position is the origin plus e times the
    // east unit vector, n times the north unit vector and u times the up unit vector.
    const TEcef p{x0_ - sinLon0 * e - sinLat0 * cosLon0 * n + cosLat0 * cosLon0 * u,
                  y0_ + cosLon0 * e - sinLat0 * sinLon0 * n + cosLat0 * sinLon0 * u, z0_ + cosLat0 * n + sinLat0 * u};
    EcefToGeodetic(p, latRad, lonRad, h);
    u -= h;
  }
  lat = latRad / kDegree;
  lon = lonRad / kDegree;
}

}  // namespace velmaro
