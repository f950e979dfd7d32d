// Drawing-entity and polygon blobs straight from a phone's database: decoding
// must accept or refuse any bytes without reading outside them, and whatever is
// accepted must turn into a DXF whose groups are all exactly two lines.
//
// Input: the first byte picks the decoder, the rest is the blob.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "exports/cp1250.hpp"
#include "exports/dxf_writer.hpp"
#include "exports/gis_polygon_export.hpp"
#include "exports/shapefile_writer.hpp"
#include "reference/cad_entity_reader.hpp"
#include "reference/gis_polygon_reader.hpp"

namespace {

using namespace velmaro;

constexpr int32_t kEntityTypes[] = {1, 2, 3, 13, 54, 7, 4, 5};
constexpr size_t kPolygonSelector = std::size(kEntityTypes);

void Require(bool condition) {
  if (!condition) std::abort();
}

// Every line ends with CR LF, no line holds a bare CR or LF, lines come in
// pairs and every first line of a pair is a decimal group code.
void CheckGroups(const std::string& bytes) {
  size_t pos = 0, line = 0;
  while (pos < bytes.size()) {
    const size_t end = bytes.find("\r\n", pos);
    Require(end != std::string::npos);
    const std::string_view text(bytes.data() + pos, end - pos);
    Require(text.find_first_of("\r\n") == std::string_view::npos);
    if (line % 2 == 0) Require(!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos);
    pos = end + 2;
    ++line;
  }
  Require(line % 2 == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t selector = data[0] % (kPolygonSelector + 1);
  const std::span<const uint8_t> blob(data + 1, size - 1);
  const std::string_view asText(reinterpret_cast<const char*>(blob.data()), blob.size());

  Require(Utf8ToCp1250(asText).size() <= asText.size());

  TCadEntityArray entities;
  if (selector == kPolygonSelector) {
    TPolygonVertexArray vertices;
    if (!DecodePolygonCoordinates(blob, vertices)) return 0;
    Require(vertices.size() >= 3 && vertices.size() == (blob.size() - 4) / 28);
    OrientClockwise(vertices);
    TGisPolygonRow polygon;
    polygon.Name = std::string(asText.substr(0, 60));
    polygon.Vertices = vertices;
    const TGisPolygonRowArray polygons{polygon};
    std::vector<TShapePoint> ring;
    for (const TPolygonVertex& v : vertices) ring.push_back({v.East, v.North});
    const std::string record = PolygonRecordContent(ring);
    Require(record.size() == 48 + 16 * (vertices.size() + 1));
    const std::string dbf = BuildDbfBytes(PointTableFields(), PointTableRows(polygons, ListVertexRefs(polygons)), 0);
    Require(dbf.size() == 193 + 97 * vertices.size() + 1);
    entities = PolygonsAsCadEntities(polygons);
  } else {
    TCadEntity entity;
    if (!DecodeCadEntityBlob(kEntityTypes[selector], blob, entity)) return 0;
    Require(!entity.Vertices.empty());
    entity.LayerName = std::string(asText.substr(0, 40));
    entity.Color = blob.size() >= 4 ? static_cast<uint32_t>(blob[0]) << 24 | static_cast<uint32_t>(blob[1]) << 16 |
                                          static_cast<uint32_t>(blob[2]) << 8 | blob[3]
                                    : 0;
    entities.push_back(entity);
  }

  TSurveyPoint point;
  point.PName = std::string(asText.substr(0, 32));
  point.CodeName = entities.front().Text;
  CheckGroups(BuildDxfBytes({point}, entities, asText.substr(0, 16), 0, 1.0));
  return 0;
}
