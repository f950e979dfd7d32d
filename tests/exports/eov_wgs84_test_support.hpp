#pragma once
// Survey points at known places for the EOV -> WGS84 fit and the KML tests.
#include <cmath>
#include <string>

#include "survey/survey_types.hpp"

namespace velmaro::test::eov {

// Metres per degree at latitude 47.5 on WGS84 (meridian and parallel): over a
// few hundred metres a linear map from these is exact to well below a
// millimetre, so the EOV positions below are a rotated, slightly scaled copy
// of the WGS84 ones, as real EOV is locally.
inline constexpr double kLat0 = 47.5, kLon0 = 19.05;
inline constexpr double kMetresPerDegreeLat = 111180.2, kMetresPerDegreeLon = 75337.7;
inline constexpr double kEovEast0 = 650000, kEovNorth0 = 240000;
inline const double kRotation = 0.4 * 3.14159265358979 / 180, kScale = 0.99995;

// A measured point at local (east, north) metres from the origin.
inline TSurveyPoint Measured(const std::string& name, double east, double north, const std::string& code = "Fa") {
  TSurveyPoint p;
  p.PName = name;
  p.CodeName = code;
  p.Solution = "FIX";
  p.HasElev = true;
  p.Elev = 101.25;
  p.Lat = kLat0 + north / kMetresPerDegreeLat;
  p.Lon = kLon0 + east / kMetresPerDegreeLon;
  p.East = kEovEast0 + kScale * (std::cos(kRotation) * east - std::sin(kRotation) * north);
  p.North = kEovNorth0 + kScale * (std::sin(kRotation) * east + std::cos(kRotation) * north);
  return p;
}

// The same place known only by its EOV position.
inline TSurveyPoint DatabaseOnly(const std::string& name, double east, double north) {
  TSurveyPoint p = Measured(name, east, north, "Bevitt");
  p.DatabaseOnly = true;
  p.HasElev = false;
  p.Lat = p.Lon = 0;
  return p;
}

inline TSurveyPointArray Triangle() {
  return {Measured("A", 0, 0), Measured("B", 120, 10), Measured("C", 30, 90), Measured("D", 80, 60)};
}

}  // namespace velmaro::test::eov
