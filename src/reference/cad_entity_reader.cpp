/*
 * Decodes drawing entities from the project database into TCadEntity values. ReadCadEntities opens
 * the database at a path, loads the layer table once through ReadCadLayers, then steps through the
 * entity rows. Each binary ValueDetails blob is decoded by its numeric entity type in
 * DecodeCadEntityBlob, then named and coloured through FindCadLayer. Blobs are big-endian and each
 * layout must match its expected size exactly; a row that fails to decode is dropped, not
 * reported.
 */
#include "reference/cad_entity_reader.hpp"

#include <cmath>

#include "common/byte_order.hpp"
#include "reference/project_database.hpp"

namespace velmaro {

namespace {

// Byte layouts of the "ValueDetails" blob. Every polyline layout ends with 12
// bytes that follow the vertices and are not read.
constexpr uint64_t kPolylineTrailer = 12;

// Offsets in bytes from the start of the blob; a blob must be FirstVertex + VertexStride * count +
// 12 long.
struct TPolylineLayout {
  uint64_t CountOffset;   // big-endian int32 vertex count
  uint64_t FirstVertex;   // offset of vertex 0
  uint64_t VertexStride;  // bytes per vertex; the first 24 are North, East, Elev
};
// Three vertices: 12 + 24 * 3 + 12 = 96 bytes.
constexpr TPolylineLayout kPolylinePlain{8, 12, 24};    // types 1, 2, 3
constexpr TPolylineLayout kPolylineWide{8, 16, 32};     // type 13
// Three vertices: 16 + 28 * 3 + 12 = 112 bytes; the count sits at 12, not 8.
constexpr TPolylineLayout kPolylinePacked{12, 16, 28};  // type 54

// Bytes from 40 to 51 follow the radius and are not read.
constexpr uint64_t kCircleSize = 52;
constexpr uint64_t kCircleCentre = 8;  // North, East, Elev
constexpr uint64_t kCircleRadius = 32;

// For a text of L = 5 bytes: text at 4..8, height at 9, point at 25, total 51.
constexpr uint64_t kTextLengthOffset = 0;
constexpr uint64_t kTextBytesOffset = 4;
constexpr uint64_t kTextHeightAfterText = 4;  // + L
constexpr uint64_t kTextPointAfterText = 20;  // + L: North, East, Elev
constexpr uint64_t kTextFixedSize = 46;       // + L

// In drawing units, compared on North and East only; elevation is ignored.
constexpr double kClosedTolerance = 0.001;

// False when any of the three consecutive doubles cannot be read.
bool ReadVertex(std::span<const uint8_t> blob, uint64_t offset, TCadVertex& v) {
  return bytes::ReadDoubleBE(blob, offset, v.North) && bytes::ReadDoubleBE(blob, offset + 8, v.East) &&
         bytes::ReadDoubleBE(blob, offset + 16, v.Elev);
}

// Requires a positive count and an exact total size before any vertex is read.
bool DecodePolyline(const TPolylineLayout& layout, std::span<const uint8_t> blob, TCadEntity& entity) {
  const uint64_t n = blob.size();
  if (n < layout.FirstVertex) return false;
  int32_t count = 0;
  // A zero or negative count rejects the blob, which also keeps front() and back() below on a
  // non-empty vector.
  if (!bytes::ReadInt32BE(blob, layout.CountOffset, count) || count <= 0) return false;
  const uint64_t c = static_cast<uint64_t>(count);
  // c < 2^31, so the product cannot overflow 64 bits.
  if (n != layout.FirstVertex + layout.VertexStride * c + kPolylineTrailer) return false;
  entity.Kind = TCadEntityKind::Polyline;
  entity.Vertices.clear();
  entity.Vertices.reserve(static_cast<size_t>(c));
  for (uint64_t i = 0; i < c; ++i) {
    TCadVertex v;
    if (!ReadVertex(blob, layout.FirstVertex + layout.VertexStride * i, v)) return false;
    entity.Vertices.push_back(v);
  }
  const TCadVertex& first = entity.Vertices.front();
  const TCadVertex& last = entity.Vertices.back();
  // A single vertex is never closed; first (100, 200) and last (100.0005, 200) count as closed.
  entity.Closed = entity.Vertices.size() >= 2 && std::fabs(first.North - last.North) <= kClosedTolerance &&
                  std::fabs(first.East - last.East) <= kClosedTolerance;
  return true;
}

bool DecodeCircle(std::span<const uint8_t> blob, TCadEntity& entity) {
  // Exact size, so a longer or shorter blob is rejected.
  if (blob.size() != kCircleSize) return false;
  TCadVertex centre;
  double radius = 0;
  if (!ReadVertex(blob, kCircleCentre, centre) || !bytes::ReadDoubleBE(blob, kCircleRadius, radius)) return false;
  entity.Kind = TCadEntityKind::Circle;
  entity.Vertices.assign(1, centre);
  entity.Radius = radius;
  return true;
}

bool DecodeText(std::span<const uint8_t> blob, TCadEntity& entity) {
  int32_t length = 0;
  // A negative length rejects the blob before it can be used as an offset.
  if (!bytes::ReadInt32BE(blob, kTextLengthOffset, length) || length < 0) return false;
  const uint64_t len = static_cast<uint64_t>(length);
  // This size check is what keeps the subspan below inside the blob.
  if (blob.size() != kTextFixedSize + len) return false;
  double height = 0;
  TCadVertex at;
  if (!bytes::ReadDoubleBE(blob, kTextHeightAfterText + len, height) ||
      !ReadVertex(blob, kTextPointAfterText + len, at))
    return false;
  entity.Kind = TCadEntityKind::Text;
  const auto textBytes = blob.subspan(static_cast<size_t>(kTextBytesOffset), static_cast<size_t>(len));
  entity.Text.assign(reinterpret_cast<const char*>(textBytes.data()), textBytes.size());
  entity.TextHeight = height;
  entity.Vertices.assign(1, at);
  return true;
}

}  // namespace

// Types not listed here give false, and the caller drops the row.
bool DecodeCadEntityBlob(int32_t entityType, std::span<const uint8_t> blob, TCadEntity& entity) {
  switch (entityType) {
    case 1:
    case 2:
    case 3:
      return DecodePolyline(kPolylinePlain, blob, entity);
    case 13:
      return DecodePolyline(kPolylineWide, blob, entity);
    case 54:
      return DecodePolyline(kPolylinePacked, blob, entity);
    case 7:
      return DecodeCircle(blob, entity);
    case 4:
      return DecodeText(blob, entity);
    default:
      return false;
  }
}

// Returns an empty list when the database is not open or the query fails to prepare.
TCadLayerInfoArray ReadCadLayers(const TProjectDatabase& db) {
  TCadLayerInfoArray layers;
  if (!db.IsOpen()) return layers;
  TDbStatement stmt(db, "SELECT ID, LayerName, LayerColor FROM CadLayerTable");
  if (!stmt.IsPrepared()) return layers;
  while (stmt.Step()) {
    TCadLayerInfo layer;
    layer.ID = stmt.Int(0);
    // A NULL name leaves LayerName empty.
    if (auto name = stmt.Text(1)) layer.LayerName = std::string(*name);
    // Colours are stored as signed or unsigned 32-bit values; the low 32 bits
    // are the colour either way.
    layer.LayerColor = static_cast<uint32_t>(stmt.Int64(2));
    layers.push_back(std::move(layer));
  }
  return layers;
}

// First layer with a matching ID wins; when none matches, the name is "0" and the colour 0.
bool FindCadLayer(const TCadLayerInfoArray& layers, int32_t layerId, std::string& name, uint32_t& color) {
  for (const TCadLayerInfo& layer : layers) {
    if (layer.ID == layerId) {
      name = layer.LayerName;
      color = layer.LayerColor;
      return true;
    }
  }
  name = "0";
  color = 0;
  return false;
}

// Layers are read once before the entity rows, so each lookup scans the in-memory list.
TCadEntityArray ReadCadEntities(const std::string& dbPath) {
  TCadEntityArray entities;
  TProjectDatabase db(dbPath);
  if (!db.IsOpen()) return entities;
  const TCadLayerInfoArray layers = ReadCadLayers(db);
  TDbStatement stmt(
      db, "SELECT LayerID, EntityType, EntityColor, ValueDetails FROM CadEntityTable WHERE ValueDetails IS NOT NULL");
  if (!stmt.IsPrepared()) return entities;
  while (stmt.Step()) {
    const int32_t layerId = stmt.Int(0);
    const int32_t entityType = stmt.Int(1);
    const uint32_t entityColor = static_cast<uint32_t>(stmt.Int64(2));
    const std::span<const uint8_t> blob = stmt.Blob(3);
    // The query drops NULL blobs; zero-length ones are skipped here.
    if (blob.empty()) continue;
    TCadEntity entity;
    // A fresh entity per row means one left half-filled by a failed decode is never kept.
    if (!DecodeCadEntityBlob(entityType, blob, entity)) continue;
    uint32_t layerColor = 0;
    FindCadLayer(layers, layerId, entity.LayerName, layerColor);
    // An entity colour of zero takes the layer's: entity 0 and layer 0xFF00FF00 give 0xFF00FF00.
    entity.Color = entityColor != 0 ? entityColor : layerColor;
    entities.push_back(std::move(entity));
  }
  return entities;
}

}  // namespace velmaro
