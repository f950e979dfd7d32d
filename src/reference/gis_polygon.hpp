#pragma once
// One GIS polygon that the surveyor recorded in the field, as the project
// database holds it: what the Shapefiles, the KMZ, the DXF outlines, the
// polygon points and the plan are made from.
#include <cstdint>
#include <string>
#include <vector>

namespace velmaro {

struct TPolygonVertex {
  double North = 0;
  double East = 0;
};
using TPolygonVertexArray = std::vector<TPolygonVertex>;

struct TGisPolygonRow {
  int32_t ID = 0;
  std::string Name;              // trimmed; empty when NULL
  std::string Description;       // trimmed; empty when NULL
  double Perimeter = 0;          // as stored, metres
  double Area = 0;               // as stored, square metres
  TPolygonVertexArray Vertices;  // at least three, clockwise, not closed
};
using TGisPolygonRowArray = std::vector<TGisPolygonRow>;

}  // namespace velmaro
