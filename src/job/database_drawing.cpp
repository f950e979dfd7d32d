/*
 * Reads the entities and polygons on the first call and keeps them; a read that throws leaves the
 * optional empty, so the next call retries.
 */
#include "job/database_drawing.hpp"

namespace velmaro {

const TCadEntityArray& TDatabaseDrawing::Entities() {
  if (!entities_) entities_ = ReadCadEntities(dbPath_);
  return *entities_;
}

const TGisPolygonRowArray& TDatabaseDrawing::Polygons() {
  if (!polygons_) polygons_ = ReadGisPolygons(dbPath_);
  return *polygons_;
}

}  // namespace velmaro
