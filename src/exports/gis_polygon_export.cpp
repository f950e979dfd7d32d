#include "exports/gis_polygon_export.hpp"

#include <algorithm>
#include <limits>

#include "common/number_format.hpp"
#include "common/text.hpp"
#include "exports/byte_order.hpp"
#include "reference/project_database.hpp"

namespace velmaro {

namespace {

// "Coordinates" blob: a 4-byte lead, then per vertex 4 unread bytes, North,
// East and 8 more unread bytes.
constexpr uint64_t kCoordinatesLead = 4;
constexpr uint64_t kVertexStride = 28;
constexpr uint64_t kVertexNorth = 4;  // within the vertex
constexpr uint64_t kVertexEast = 12;  // within the vertex
constexpr uint64_t kMinVertices = 3;
constexpr double kMinCoordinate = 1000.0;     // exclusive
constexpr double kMaxCoordinate = 1000000.0;  // exclusive

constexpr std::string_view kPolygonSuffix = "_poligon";
constexpr std::string_view kPointSuffix = "_pont";

static_assert(kPolygonSuffix.size() + 4 == kGisShapefileSuffixBytes && kPointSuffix.size() < kPolygonSuffix.size());

bool InRange(double v) { return v > kMinCoordinate && v < kMaxCoordinate; }

std::filesystem::path WithExtension(const std::filesystem::path& base, std::string_view ext) {
  std::filesystem::path p = base;
  p += std::string(ext);
  return p;
}

TShapeBounds GrowBounds(const TShapeBounds& b, const TPolygonVertex& v, bool first) {
  if (first) return {v.East, v.North, v.East, v.North};
  return {std::min(b.XMin, v.East), std::min(b.YMin, v.North), std::max(b.XMax, v.East), std::max(b.YMax, v.North)};
}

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

TDbfFieldDef Field(std::string name, int32_t type, uint8_t length, uint8_t decimals) {
  TDbfFieldDef f;
  f.Name = std::move(name);
  f.FieldType = type;
  f.Length = length;
  f.Decimals = decimals;
  return f;
}

}  // namespace

bool DecodePolygonCoordinates(std::span<const uint8_t> blob, TPolygonVertexArray& vertices) {
  vertices.clear();
  const uint64_t n = blob.size();
  if (n <= kCoordinatesLead || (n - kCoordinatesLead) % kVertexStride != 0) return false;
  const uint64_t count = (n - kCoordinatesLead) / kVertexStride;
  if (count < kMinVertices) return false;
  TPolygonVertexArray read;
  read.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t at = kCoordinatesLead + kVertexStride * i;
    TPolygonVertex v;
    if (!bytes::ReadDoubleBE(blob, at + kVertexNorth, v.North) || !bytes::ReadDoubleBE(blob, at + kVertexEast, v.East))
      return false;
    if (!InRange(v.North) || !InRange(v.East)) return false;
    read.push_back(v);
  }
  vertices = std::move(read);
  return true;
}

void OrientClockwise(TPolygonVertexArray& vertices) {
  const size_t n = vertices.size();
  double twiceArea = 0;
  for (size_t i = 0; i < n; ++i) {
    const TPolygonVertex& a = vertices[i];
    const TPolygonVertex& b = vertices[(i + 1) % n];
    twiceArea += a.East * b.North - b.East * a.North;
  }
  if (twiceArea / 2 > 0) std::reverse(vertices.begin(), vertices.end());
}

TGisPolygonRowArray ReadGisPolygons(const std::string& dbPath) {
  TGisPolygonRowArray polygons;
  ForEachDatabaseRow(dbPath,
                     "SELECT ID, Field_0, Field_1, Field_2, Field_3, Coordinates FROM GisPolygonEntityTable_1 "
                     "ORDER BY ID",
                     [&](const TDbStatement& row) {
                       TGisPolygonRow polygon;
                       if (!DecodePolygonCoordinates(row.Blob(5), polygon.Vertices)) return true;
                       OrientClockwise(polygon.Vertices);
                       polygon.ID = row.Int(0);
                       if (auto name = row.Text(1)) polygon.Name = Trim(*name);
                       if (auto description = row.Text(2)) polygon.Description = Trim(*description);
                       polygon.Perimeter = row.Double(3);
                       polygon.Area = row.Double(4);
                       polygons.push_back(std::move(polygon));
                       return true;
                     });
  return polygons;
}

TDbfFieldDefArray PolygonTableFields() {
  return {Field("ID", dfNumeric, 10, 0), Field("NEV", dfCharacter, 50, 0), Field("LEIRAS", dfCharacter, 50, 0),
          Field("KERULET", dfNumeric, 15, 3), Field("TERULET", dfNumeric, 15, 3)};
}

TDbfFieldDefArray PointTableFields() {
  return {Field("ID", dfNumeric, 10, 0), Field("POLIGON", dfCharacter, 50, 0), Field("SORSZAM", dfNumeric, 6, 0),
          Field("ESZAK", dfNumeric, 15, 3), Field("KELET", dfNumeric, 15, 3)};
}

std::vector<TDbfRow> PolygonTableRows(const TGisPolygonRowArray& polygons) {
  std::vector<TDbfRow> rows;
  rows.reserve(polygons.size());
  for (const TGisPolygonRow& p : polygons)
    rows.push_back({IntToStr(p.ID), p.Name, p.Description, FormatFixed(p.Perimeter, 3), FormatFixed(p.Area, 3)});
  return rows;
}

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
    for (const TPolygonVertex& v : polygon.Vertices) ring.push_back({v.East, v.North});
    records.push_back(PolygonRecordContent(ring));
  }
  WriteShapefilePair(basePath, stPolygon, records, OverallBounds(polygons));
  WriteDbfFile(WithExtension(basePath, ".dbf"), PolygonTableFields(), PolygonTableRows(polygons));
  WriteCpgFile(WithExtension(basePath, ".cpg"));
}

void WritePointShapefile(const std::filesystem::path& basePath, const TGisPolygonRowArray& polygons) {
  const TVertexRefArray refs = ListVertexRefs(polygons);
  std::vector<std::string> records;
  records.reserve(refs.size());
  for (const TVertexRef& r : refs) {
    const TPolygonVertex& v = polygons[static_cast<size_t>(r.PolygonIndex)].Vertices[static_cast<size_t>(r.VertexIndex)];
    records.push_back(PointRecordContent({v.East, v.North}));
  }
  WriteShapefilePair(basePath, stPoint, records, OverallBounds(polygons));
  WriteDbfFile(WithExtension(basePath, ".dbf"), PointTableFields(), PointTableRows(polygons, refs));
  WriteCpgFile(WithExtension(basePath, ".cpg"));
}

bool ExportGisShapefiles(const std::string& dbPath, const std::filesystem::path& exportFolder,
                         std::string_view projectName) {
  const TGisPolygonRowArray polygons = ReadGisPolygons(dbPath);
  if (polygons.empty()) return false;
  const std::string stem = FitFileNameStem(SafeFileNameComponent(projectName), kGisShapefileSuffixBytes);
  WritePolygonShapefile(exportFolder / (stem + std::string(kPolygonSuffix)), polygons);
  WritePointShapefile(exportFolder / (stem + std::string(kPointSuffix)), polygons);
  return true;
}

TCadEntityArray PolygonsAsCadEntities(const TGisPolygonRowArray& polygons) {
  TCadEntityArray entities;
  entities.reserve(polygons.size());
  for (const TGisPolygonRow& polygon : polygons) {
    TCadEntity e;
    e.Kind = ckPolyline;
    e.LayerName = std::string(kGisPolygonLayer);
    e.Color = kGisPolygonColor;
    e.Closed = true;
    e.Vertices.reserve(polygon.Vertices.size());
    for (const TPolygonVertex& v : polygon.Vertices) e.Vertices.push_back({v.North, v.East, 0.0});
    entities.push_back(std::move(e));
  }
  return entities;
}

TCadEntityArray GisPolygonsAsCadEntities(const std::string& dbPath) {
  return PolygonsAsCadEntities(ReadGisPolygons(dbPath));
}

int32_t FirstFreeSeqNo(const TSurveyPointArray& points) {
  int32_t highest = 0;
  for (const TSurveyPoint& p : points) highest = std::max(highest, p.SeqNo);
  return highest == std::numeric_limits<int32_t>::max() ? highest : highest + 1;
}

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

TSurveyPointArray GisPolygonsAsSurveyPoints(const std::string& dbPath, const TSurveyPointArray& existingPoints) {
  return PolygonsAsSurveyPoints(ReadGisPolygons(dbPath), FirstFreeSeqNo(existingPoints));
}

}  // namespace velmaro
