/*
 * Reads the polygon rows in ID order, decodes each row's coordinate blob into vertices, and keeps
 * only rows whose blob decodes. Each kept ring is turned clockwise before the rest of the row is
 * copied. DecodePolygonCoordinates checks the blob size and every coordinate before it hands back
 * any vertices. OrientClockwise works on the decoded ring, so the two are called in that order for
 * each row.
 */
#include "reference/gis_polygon_reader.hpp"

#include <algorithm>
#include <utility>

#include "common/byte_order.hpp"
#include "common/text.hpp"
#include "reference/project_database.hpp"

namespace velmaro {

namespace {

// "Coordinates" blob: a 4-byte lead, then per vertex 4 unread bytes, North,
// East and 8 more unread bytes.
constexpr uint64_t kCoordinatesLead = 4;
// 28 bytes per vertex are 4 unread bytes, 8 for North, 8 for East and 8 more unread bytes; a
// 88-byte blob is 4 + 3 × 28, so it holds three vertices.
constexpr uint64_t kVertexStride = 28;
constexpr uint64_t kVertexNorth = 4;  // within the vertex
constexpr uint64_t kVertexEast = 12;  // within the vertex
constexpr uint64_t kMinVertices = 3;
constexpr double kMinCoordinate = 1000.0;     // exclusive
constexpr double kMaxCoordinate = 1000000.0;  // exclusive

bool InRange(double v) { return v > kMinCoordinate && v < kMaxCoordinate; }

}  // namespace

bool DecodePolygonCoordinates(std::span<const uint8_t> blob, TPolygonVertexArray& vertices) {
  vertices.clear();
  const uint64_t n = blob.size();
  // A 4-byte blob would hold no vertices and is rejected here; a 90-byte blob leaves 86, which is
  // not a multiple of 28.
  if (n <= kCoordinatesLead || (n - kCoordinatesLead) % kVertexStride != 0) return false;
  const uint64_t count = (n - kCoordinatesLead) / kVertexStride;
  if (count < kMinVertices) return false;
  // Vertices are collected locally and moved out only at the end, so on any failure the caller's
  // array stays cleared.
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
    // Shoelace term with East as x and North as y. For the steps (E0,N0) → (E1,N0) → (E0,N1) the
    // terms are 0, 1 and 0, a positive total, so that counter-clockwise ring is reversed.
    twiceArea += a.East * b.North - b.East * a.North;
  }
  // A zero total, as from a degenerate ring, keeps the order.
  if (twiceArea / 2 > 0) std::reverse(vertices.begin(), vertices.end());
}

TGisPolygonRowArray ReadGisPolygons(const std::string& dbPath) {
  TGisPolygonRowArray polygons;
  ForEachDatabaseRow(dbPath,
                     "SELECT ID, Field_0, Field_1, Field_2, Field_3, Coordinates FROM GisPolygonEntityTable_1 "
                     "ORDER BY ID",
                     [&](const TDbStatement& row) {
                       TGisPolygonRow polygon;
                       // Returning true moves on to the next row, so a row whose blob does not
                       // decode is skipped and its other fields are never read.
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

}  // namespace velmaro
