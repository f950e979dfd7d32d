#pragma once
// The GIS polygons that the surveyor recorded in the field, from the rows the
// project database gave: exported as two Shapefile sets (the polygons and
// their break points), drawn as closed outlines in the DXF, and listed as
// extra points in the coordinate list.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_io.hpp"
#include "exports/shapefile_writer.hpp"
#include "reference/cad_entity.hpp"
#include "reference/gis_polygon.hpp"
#include "survey/survey_types.hpp"

namespace velmaro {

struct TVertexRef {
  int32_t PolygonIndex = 0;
  int32_t VertexIndex = 0;
};
using TVertexRefArray = std::vector<TVertexRef>;

// Layer and colour of the polygon outlines in the drawing (opaque orange).
inline constexpr std::string_view kGisPolygonLayer = "GEOD_GIS_POLIGON";
inline constexpr uint32_t kGisPolygonColor = 0xFFFFA500u;
// Point type and default code name of the polygon points.
inline constexpr std::string_view kGisVertexType = "GIS poligon töréspont";

// The longest ending ExportGisShapefiles puts after the project name
// ("_poligon.shp"), for callers that keep their names in step with it.
inline constexpr size_t kGisShapefileSuffixBytes = 12;

// Writes "<project>_poligon" and "<project>_pont" (.shp, .shx, .dbf, .cpg each,
// and with `eovProjection` a .prj naming EOV, EPSG:23700) of `polygons` into
// `exportFolder`; a project name too long for these names is shortened
// (FitFileNameStem). False, writing nothing, when there is no polygon. File
// errors propagate as TFileError.
bool ExportGisShapefiles(const TGisPolygonRowArray& polygons, const std::filesystem::path& exportFolder,
                         std::string_view projectName, bool eovProjection = true);

// One set each; `basePath` is the path without the extension.
void WritePolygonShapefile(const std::filesystem::path& basePath, const TGisPolygonRowArray& polygons);
void WritePointShapefile(const std::filesystem::path& basePath, const TGisPolygonRowArray& polygons);

// The attribute tables of the two sets.
TDbfFieldDefArray PolygonTableFields();
TDbfFieldDefArray PointTableFields();
std::vector<TDbfRow> PolygonTableRows(const TGisPolygonRowArray& polygons);
std::vector<TDbfRow> PointTableRows(const TGisPolygonRowArray& polygons, const TVertexRefArray& refs);
TVertexRefArray ListVertexRefs(const TGisPolygonRowArray& polygons);

// Closed orange outlines on "GEOD_GIS_POLIGON", one per polygon.
TCadEntityArray PolygonsAsCadEntities(const TGisPolygonRowArray& polygons);

// The first sequence number not used by `points`: the highest one plus 1
// (1 for an empty list). Polygon points added to a list start there, so their
// numbers never collide with existing ones.
int32_t FirstFreeSeqNo(const TSurveyPointArray& points);

// Every polygon vertex as a database-only survey point named "<name>_<j>"
// ("GIS<ID>_<j>" for a nameless polygon), numbered from `firstSeqNo`.
TSurveyPointArray PolygonsAsSurveyPoints(const TGisPolygonRowArray& polygons, int32_t firstSeqNo);

}  // namespace velmaro
