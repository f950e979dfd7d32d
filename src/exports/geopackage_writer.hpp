#pragma once
// The project for GIS programs (QGIS opens it as its own format): an OGC
// GeoPackage, version 1.3, in EOV (EPSG:23700), built by SQLite in memory and
// written in one step. Four feature tables, each always present (possibly
// without rows), so a GIS project bound to one export opens the next one too:
// - "pontok": the report points as 3D points with the values of the
//   coordinate list;
// - "gis_poligonok": the GIS polygons with their name, description, perimeter
//   and area;
// - "rajz_vonalak": the drawing's polylines and circles (a circle as a closed
//   line of kCircleSegments pieces, its radius kept beside it) as 3D lines;
// - "rajz_feliratok": the drawing's texts as 3D points.
// Coordinates are x = EOV Y (East), y = EOV X (North), z = height, rounded to
// millimetres as the DXF writes them; every table has an R-tree index. The
// same inputs give the same bytes.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "common/date_time.hpp"
#include "reference/cad_entity.hpp"
#include "reference/gis_polygon.hpp"
#include "survey/survey_types.hpp"

namespace velmaro {

// The EPSG code of EOV, the spatial reference of every table.
inline constexpr int32_t kGeoPackageEovSrsId = 23700;
// "GPKG" as the database's application_id, and version 1.3 as user_version.
inline constexpr int32_t kGeoPackageApplicationId = 0x47504B47;
inline constexpr int32_t kGeoPackageUserVersion = 10300;

inline constexpr std::string_view kGeoPackagePointTable = "pontok";
inline constexpr std::string_view kGeoPackagePolygonTable = "gis_poligonok";
inline constexpr std::string_view kGeoPackageLineTable = "rajz_vonalak";
inline constexpr std::string_view kGeoPackageTextTable = "rajz_feliratok";

// The number of straight pieces a drawing circle becomes.
inline constexpr int32_t kCircleSegments = 72;

// One position: X the easting, Y the northing, Z the height.
struct TGeoPackageXyz {
  double X = 0, Y = 0, Z = 0;
};

// Standard GeoPackage geometry blobs ("GP", version 0, little-endian, with
// an envelope: XYZ for the 3D ones, XY for the polygon) of ISO WKB: a Point Z
// (1001), a LineString Z (1002) and a Polygon (3) of one ring, closed by the
// first point repeated when the ring is not closed already.
std::string GeoPackagePointZBlob(const TGeoPackageXyz& point, int32_t srsId = kGeoPackageEovSrsId);
std::string GeoPackageLineStringZBlob(std::span<const TGeoPackageXyz> points, int32_t srsId = kGeoPackageEovSrsId);
std::string GeoPackagePolygonBlob(std::span<const TGeoPackageXyz> ring, int32_t srsId = kGeoPackageEovSrsId);

// "YYYY-MM-DDTHH:MM:SS.sssZ" of a UTC date-time, the form of gpkg_contents.last_change.
std::string GeoPackageTimestamp(TDateTime utc);

// The whole GeoPackage file. `changedUtc` is written as every table's time of
// last change, `projectName` into their descriptions. Text is UTF-8 with
// control characters and broken bytes replaced by U+FFFD. Throws TAppError
// when SQLite cannot build the database.
std::string BuildGeoPackage(std::string_view projectName, const TSurveyPointArray& points,
                            const TGisPolygonRowArray& polygons, const TCadEntityArray& entities, TDateTime changedUtc);

// Writes `file` as BuildGeoPackage's bytes through a temporary file in the
// same folder and a rename: an existing file is replaced by a complete one or
// left as it was. Throws TAppError as BuildGeoPackage, TFileError when the
// file cannot be written.
void WriteGeoPackage(const std::filesystem::path& file, std::string_view projectName, const TSurveyPointArray& points,
                     const TGisPolygonRowArray& polygons, const TCadEntityArray& entities, TDateTime changedUtc);

}  // namespace velmaro
