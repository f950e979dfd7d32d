#pragma once
// The GIS polygons that the surveyor recorded in the field
// ("GisPolygonEntityTable_1"): exported as two Shapefile sets (the polygons and
// their break points), drawn as closed outlines in the DXF, and listed as extra
// points in the coordinate list.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "exports/cad_entity_parser.hpp"
#include "exports/shapefile_writer.hpp"
#include "common/file_io.hpp"
#include "survey/survey_types.hpp"

namespace velmaro {

struct TPolygonVertex {
  double North = 0;
  double East = 0;
};
using TPolygonVertexArray = std::vector<TPolygonVertex>;

struct TGisPolygonRow {
  int32_t ID = 0;
  std::string Name;         // trimmed; empty when NULL
  std::string Description;  // trimmed; empty when NULL
  double Perimeter = 0;     // as stored, metres
  double Area = 0;          // as stored, square metres
  TPolygonVertexArray Vertices;  // at least three, clockwise, not closed
};
using TGisPolygonRowArray = std::vector<TGisPolygonRow>;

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

// Decodes a "Coordinates" blob: a 4-byte lead, then 28 bytes per vertex with
// big-endian North at +4 and East at +12. False for a blob of the wrong size,
// fewer than three vertices, or a coordinate outside (1000, 1000000).
bool DecodePolygonCoordinates(std::span<const uint8_t> blob, TPolygonVertexArray& vertices);

// Reverses a ring that runs counter-clockwise (east right, north up); a
// clockwise or degenerate ring keeps its order.
void OrientClockwise(TPolygonVertexArray& vertices);

// The readable polygons in ascending ID order. Empty when the database file is
// missing, cannot be opened or has no polygon table.
TGisPolygonRowArray ReadGisPolygons(const std::string& dbPath);


// The longest ending ExportGisShapefiles puts after the project name
// ("_poligon.shp"), for callers that keep their names in step with it.
inline constexpr size_t kGisShapefileSuffixBytes = 12;

// Writes "<project>_poligon" and "<project>_pont" (.shp, .shx, .dbf, .cpg each)
// into `exportFolder`; a project name too long for these names is shortened
// (FitFileNameStem). False, writing nothing, when there is no polygon. File
// errors propagate as TFileError.
bool ExportGisShapefiles(const std::string& dbPath, const std::filesystem::path& exportFolder,
                         std::string_view projectName);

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
TCadEntityArray GisPolygonsAsCadEntities(const std::string& dbPath);

// The first sequence number not used by `points`: the highest one plus 1
// (1 for an empty list).
int32_t FirstFreeSeqNo(const TSurveyPointArray& points);

// Every polygon vertex as a database-only survey point named "<name>_<j>"
// ("GIS<ID>_<j>" for a nameless polygon), numbered from `firstSeqNo`.
TSurveyPointArray PolygonsAsSurveyPoints(const TGisPolygonRowArray& polygons, int32_t firstSeqNo);
// The same for the database's polygons, numbered after the points already in
// the list, so the new numbers never collide with existing ones.
TSurveyPointArray GisPolygonsAsSurveyPoints(const std::string& dbPath, const TSurveyPointArray& existingPoints);

}  // namespace velmaro
