#pragma once
// The points and GIS polygons of a project for Google Earth: a KML document
// packed as a KMZ (a ZIP holding "doc.kml").
//
// Measured points carry their WGS84 position from the raw data and are placed
// exactly. Points known only from the database and the polygons have EOV
// coordinates alone; they are placed through a plane similarity transformation
// fitted on the project's own measured points, which carry both. Over the few
// kilometres of a survey project EOV is conformal with an almost constant
// scale, and the local tangent plane of WGS84 is distortion-free to the
// millimetre, so a similarity between the two fits to the noise of the
// measurements; its largest residual is reported, and a poor fit places
// nothing rather than something wrong.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "reference/gis_polygon_reader.hpp"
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

// The description of one point in the KML (HTML, as Google Earth shows it):
// code name, height and the point's quality, and for a point placed through
// the fit, a note with the fit's largest residual. The one place where a
// point's description is put together.
std::string KmlPointDescription(const TSurveyPoint& point, bool throughFit, double fitResidual);

struct TKmlContent {
  std::string Kml;  // the whole document, UTF-8
  int32_t PlacedPoints = 0;
  int32_t PlacedPolygons = 0;
  int32_t PlacedThroughFit = 0;  // points and polygons placed through the fit
  // Points and polygons left out because they have only EOV coordinates and
  // the fit is not usable.
  int32_t OmittedPoints = 0;
  int32_t OmittedPolygons = 0;
};

// The KML document: one folder per code name holding the points as
// placemarks, and a folder of the polygons.
TKmlContent BuildKml(std::string_view projectName, const TSurveyPointArray& points, const TGisPolygonRowArray& polygons,
                     const TEovToWgs84Fit& fit);

// A ZIP archive with the one entry "doc.kml" (compressed, with a fixed time, so
// the same document always gives the same bytes). Throws TAppError when libzip
// fails.
std::string BuildKmz(std::string_view kml);

// The text of the status line about the placed and the omitted objects and the
// fit; empty when there is nothing to say (every point measured).
std::string KmlStatusNote(const TKmlContent& content, const TEovToWgs84Fit& fit);

// Writes <file> as a KMZ of `points` and `polygons`. Returns the status note
// (see KmlStatusNote). File errors propagate as TFileError.
std::string ExportKmz(const std::filesystem::path& file, std::string_view projectName, const TSurveyPointArray& points,
                      const TGisPolygonRowArray& polygons);

}  // namespace velmaro
