#pragma once
// The drawing that the surveyor sketched in the field, read from the project
// database's "CadLayerTable" and "CadEntityTable". Every usable row becomes one
// TCadEntity; rows with an unknown type or a damaged blob are left out.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "reference/cad_entity.hpp"

namespace velmaro {

class TProjectDatabase;

struct TCadLayerInfo {
  int32_t ID = 0;
  std::string LayerName;
  uint32_t LayerColor = 0;
};
using TCadLayerInfoArray = std::vector<TCadLayerInfo>;

// Decodes one "ValueDetails" blob of the given "EntityType" into the kind,
// vertices, closed flag, radius, text and text height of `entity` (layer and
// colour are left alone). False, with `entity` unspecified, for an unknown type
// or a blob that fails its layout's size rule. Safe for any bytes.
bool DecodeCadEntityBlob(int32_t entityType, std::span<const uint8_t> blob, TCadEntity& entity);

// All entities of the database at `dbPath` (UTF-8), in the order the database
// returns them. Empty when the file is missing, cannot be opened or has no
// readable entity table.
TCadEntityArray ReadCadEntities(const std::string& dbPath);

// The rows of "CadLayerTable"; empty when the table cannot be read.
TCadLayerInfoArray ReadCadLayers(const TProjectDatabase& db);

// The first layer with this ID; not found gives the name "0" and colour 0.
bool FindCadLayer(const TCadLayerInfoArray& layers, int32_t layerId, std::string& name, uint32_t& color);

}  // namespace velmaro
