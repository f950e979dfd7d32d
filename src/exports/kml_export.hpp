#pragma once
// The points and GIS polygons of a project for Google Earth: a KML document
// packed as a KMZ (a ZIP holding "doc.kml").
//
// Measured points carry their WGS84 position from the raw data and are placed
// exactly. Points known only from the database and the polygons have EOV
// coordinates alone; they are placed through the fit of eov_wgs84.hpp, and a
// poor fit places nothing rather than something wrong.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "exports/eov_wgs84.hpp"
#include "reference/gis_polygon.hpp"
#include "survey/survey_types.hpp"

namespace velmaro {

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
