/*
 * Turns the GIS polygons into export forms: two shapefile sets in one folder, one of polygons and
 * one with a point for each vertex, each with its attribute table, code page file and, for EOV, a
 * projection file; it also turns them into closed drawing polylines and database-only survey
 * points. Both shapefiles carry the bounding box of all vertices. Point geometry and point
 * attribute rows both walk the same ListVertexRefs list, so shape record n and table row n
 * describe the same vertex.
 */
#include "exports/gis_polygon_export.hpp"

#include <algorithm>
#include <limits>

#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "common/text.hpp"

namespace velmaro {

namespace {

constexpr std::string_view kPolygonSuffix = "_poligon";
constexpr std::string_view kPointSuffix = "_pont";

// The polygon suffix plus the four bytes of an extension such as ".dbf" fills
// kGisShapefileSuffixBytes exactly, and the point suffix is shorter, so both names fit the room
// FitFileNameStem leaves.
static_assert(kPolygonSuffix.size() + 4 == kGisShapefileSuffixBytes && kPointSuffix.size() < kPolygonSuffix.size());

// Appends rather than using replace_extension, so a stem with a dot keeps it: "a.b_poligon"
// becomes "a.b_poligon.dbf", not "a.dbf".
std::filesystem::path WithExtension(const std::filesystem::path& base, std::string_view ext) {
  std::filesystem::path p = base;
  p += PathFromUtf8(ext);
  return p;
}

// X is the easting and Y the northing; the first vertex sets the box and later ones only widen it.
TShapeBounds GrowBounds(const TShapeBounds& b, const TPolygonVertex& v, bool first) {
  if (first) return {v.East, v.North, v.East, v.North};
  return {std::min(b.XMin, v.East), std::min(b.YMin, v.North), std::max(b.XMax, v.East), std::max(b.YMax, v.North)};
}

// With no vertex in any polygon, a default TShapeBounds is returned.
TShapeBounds OverallBounds(const TGisPolygonRowArray& polygons) {
  TShapeBounds b;
  bool first = true;
  for (const TGisPolygonRow& polygon : polygons)
    for (const TPolygonVertex& v : polygon.Vertices) {
      b = GrowBounds(b, v, first);
      first = false;
    }
  return b;
}

TDbfFieldDef Field(std::string name, TDbfFieldType type, uint8_t length, uint8_t decimals) {
  TDbfFieldDef f;
  f.Name = std::move(name);
  f.FieldType = type;
  f.Length = length;
  f.Decimals = decimals;
  return f;
}

}  // namespace

// Column order must match the value order in PolygonTableRows: KERULET is the perimeter, TERULET
// the area.
TDbfFieldDefArray PolygonTableFields() {
  return {Field("ID", TDbfFieldType::Numeric, 10, 0), Field("NEV", TDbfFieldType::Character, 50, 0),
          Field("LEIRAS", TDbfFieldType::Character, 50, 0), Field("KERULET", TDbfFieldType::Numeric, 15, 3),
          Field("TERULET", TDbfFieldType::Numeric, 15, 3)};
}

// ESZAK (north) comes before KELET (east), matching PointTableRows.
TDbfFieldDefArray PointTableFields() {
  return {Field("ID", TDbfFieldType::Numeric, 10, 0), Field("POLIGON", TDbfFieldType::Character, 50, 0),
          Field("SORSZAM", TDbfFieldType::Numeric, 6, 0), Field("ESZAK", TDbfFieldType::Numeric, 15, 3),
          Field("KELET", TDbfFieldType::Numeric, 15, 3)};
}

std::vector<TDbfRow> PolygonTableRows(const TGisPolygonRowArray& polygons) {
  std::vector<TDbfRow> rows;
  rows.reserve(polygons.size());
  for (const TGisPolygonRow& p : polygons)
    rows.push_back({IntToStr(p.ID), p.Name, p.Description, FormatFixed(p.Perimeter, 3), FormatFixed(p.Area, 3)});
  return rows;
}

// Flattens polygon then vertex order; polygons of 3 and 2 vertices give
// (0,0),(0,1),(0,2),(1,0),(1,1), and a polygon without vertices adds nothing.
TVertexRefArray ListVertexRefs(const TGisPolygonRowArray& polygons) {
  TVertexRefArray refs;
  for (size_t i = 0; i < polygons.size(); ++i)
    for (size_t j = 0; j < polygons[i].Vertices.size(); ++j)
      refs.push_back({static_cast<int32_t>(i), static_cast<int32_t>(j)});
  return refs;
}

std::vector<TDbfRow> PointTableRows(const TGisPolygonRowArray& polygons, const TVertexRefArray& refs) {
  std::vector<TDbfRow> rows;
  rows.reserve(refs.size());
  for (const TVertexRef& r : refs) {
    const TGisPolygonRow& p = polygons[static_cast<size_t>(r.PolygonIndex)];
    const TPolygonVertex& v = p.Vertices[static_cast<size_t>(r.VertexIndex)];
    // SORSZAM is the 1-based vertex number, added in 64 bits so the int32 maximum cannot overflow.
    rows.push_back({IntToStr(p.ID), p.Name, IntToStr(int64_t{r.VertexIndex} + 1), FormatFixed(v.North, 3),
                    FormatFixed(v.East, 3)});
  }
  return rows;
}

void WritePolygonShapefile(const std::filesystem::path& basePath, const TGisPolygonRowArray& polygons) {
  std::vector<std::string> records;
  records.reserve(polygons.size());
  for (const TGisPolygonRow& polygon : polygons) {
    std::vector<TShapePoint> ring;
    ring.reserve(polygon.Vertices.size());
    // The ring is (east, north) in the polygon's own vertex order.
    for (const TPolygonVertex& v : polygon.Vertices) ring.push_back({v.East, v.North});
    records.push_back(PolygonRecordContent(ring));
  }
  WriteShapefilePair(basePath, TShapeType::Polygon, records, OverallBounds(polygons));
  WriteDbfFile(WithExtension(basePath, ".dbf"), PolygonTableFields(), PolygonTableRows(polygons));
  WriteCpgFile(WithExtension(basePath, ".cpg"));
}

void WritePointShapefile(const std::filesystem::path& basePath, const TGisPolygonRowArray& polygons) {
  const TVertexRefArray refs = ListVertexRefs(polygons);
  std::vector<std::string> records;
  records.reserve(refs.size());
  for (const TVertexRef& r : refs) {
    const TPolygonVertex& v =
        polygons[static_cast<size_t>(r.PolygonIndex)].Vertices[static_cast<size_t>(r.VertexIndex)];
    records.push_back(PointRecordContent({v.East, v.North}));
  }
  WriteShapefilePair(basePath, TShapeType::Point, records, OverallBounds(polygons));
  WriteDbfFile(WithExtension(basePath, ".dbf"), PointTableFields(), PointTableRows(polygons, refs));
  WriteCpgFile(WithExtension(basePath, ".cpg"));
}

// Returns false and writes no file when there are no polygons.
bool ExportGisShapefiles(const TGisPolygonRowArray& polygons, const std::filesystem::path& exportFolder,
                         std::string_view projectName, bool eovProjection) {
  if (polygons.empty()) return false;
  const std::string stem = FitFileNameStem(SafeFileNameComponent(projectName), kGisShapefileSuffixBytes);
  const std::filesystem::path polygonBase = exportFolder / PathFromUtf8(stem + std::string(kPolygonSuffix));
  const std::filesystem::path pointBase = exportFolder / PathFromUtf8(stem + std::string(kPointSuffix));
  WritePolygonShapefile(polygonBase, polygons);
  // The projection file is written only for EOV; otherwise the shapefiles have none.
  if (eovProjection) WriteEovPrjFile(WithExtension(polygonBase, ".prj"));
  WritePointShapefile(pointBase, polygons);
  if (eovProjection) WriteEovPrjFile(WithExtension(pointBase, ".prj"));
  return true;
}

TCadEntityArray PolygonsAsCadEntities(const TGisPolygonRowArray& polygons) {
  TCadEntityArray entities;
  entities.reserve(polygons.size());
  for (const TGisPolygonRow& polygon : polygons) {
    TCadEntity e;
    e.Kind = TCadEntityKind::Polyline;
    e.LayerName = std::string(kGisPolygonLayer);
    e.Color = kGisPolygonColor;
    e.Closed = true;
    e.Vertices.reserve(polygon.Vertices.size());
    // Drawing vertices take north first, then east, then a zero height, the reverse of the
    // shapefile's (east, north).
    for (const TPolygonVertex& v : polygon.Vertices) e.Vertices.push_back({v.North, v.East, 0.0});
    entities.push_back(std::move(e));
  }
  return entities;
}

// An empty list, or one with only non-positive numbers, gives 1; at the int32 maximum that maximum
// is returned itself instead of overflowing.
int32_t FirstFreeSeqNo(const TSurveyPointArray& points) {
  int32_t highest = 0;
  for (const TSurveyPoint& p : points) highest = std::max(highest, p.SeqNo);
  return highest == std::numeric_limits<int32_t>::max() ? highest : highest + 1;
}

// A blank name falls back to "GIS" and the ID, so polygon 7 with three vertices yields GIS7_1 to
// GIS7_3. Sequence numbers count up from firstSeqNo in 64 bits and stop at the int32 maximum, so
// points past it all share that number.
TSurveyPointArray PolygonsAsSurveyPoints(const TGisPolygonRowArray& polygons, int32_t firstSeqNo) {
  TSurveyPointArray points;
  int64_t q = firstSeqNo;
  for (const TGisPolygonRow& polygon : polygons) {
    const std::string trimmed = Trim(polygon.Name);
    const std::string base = trimmed.empty() ? "GIS" + IntToStr(polygon.ID) : trimmed;
    for (size_t j = 0; j < polygon.Vertices.size(); ++j) {
      TSurveyPoint p;
      p.PName = base + "_" + IntToStr(static_cast<int64_t>(j) + 1);
      p.SeqNo = static_cast<int32_t>(std::min<int64_t>(q++, std::numeric_limits<int32_t>::max()));
      // An empty description falls back to the vertex type as the code.
      p.CodeName = polygon.Description.empty() ? std::string(kGisVertexType) : polygon.Description;
      p.PType = std::string(kGisVertexType);
      p.North = polygon.Vertices[j].North;
      p.East = polygon.Vertices[j].East;
      p.DatabaseOnly = true;
      p.HasElev = false;
      points.push_back(std::move(p));
    }
  }
  return points;
}

}  // namespace velmaro
