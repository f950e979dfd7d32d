#pragma once
// The project database's drawing as the report steps need it: the drawing
// entities and the GIS polygons, each read when first asked for and then kept
// for the rest of the step, so the plan, the polygon points, the DXF, the
// Shapefiles and the KMZ of one step share one read. The writers get the rows;
// none of them opens the database.
#include <optional>
#include <string>
#include <utility>

#include "reference/cad_entity_reader.hpp"
#include "reference/gis_polygon_reader.hpp"

namespace velmaro {

class TDatabaseDrawing {
 public:
  // `dbPath` (UTF-8) may name a missing file: the rows are then empty.
  explicit TDatabaseDrawing(std::string dbPath) : dbPath_(std::move(dbPath)) {}

  // The rows, read on the first call. A read that throws keeps nothing, so
  // the next caller tries again and meets its own error, as it would if it
  // read the database itself.
  const TCadEntityArray& Entities();
  const TGisPolygonRowArray& Polygons();

 private:
  std::string dbPath_;
  std::optional<TCadEntityArray> entities_;
  std::optional<TGisPolygonRowArray> polygons_;
};

}  // namespace velmaro
