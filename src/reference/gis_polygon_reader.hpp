#pragma once
// The GIS polygons that the surveyor recorded in the field, read from the
// project database's "GisPolygonEntityTable_1".
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "reference/gis_polygon.hpp"

namespace velmaro {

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

}  // namespace velmaro
