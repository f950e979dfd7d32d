#pragma once
// One drawing entity (polyline, circle or text) with its layer, colour and
// vertices: what the project database's sketch and the GIS outlines become,
// and what the DXF drawing and the plan draw.
#include <cstdint>
#include <string>
#include <vector>

namespace velmaro {

struct TCadVertex {
  double North = 0;
  double East = 0;
  double Elev = 0;
};
using TCadVertexArray = std::vector<TCadVertex>;

enum class TCadEntityKind : int32_t { Polyline, Circle, Text };

struct TCadEntity {
  TCadEntityKind Kind = TCadEntityKind::Polyline;
  std::string LayerName;     // UTF-8, not yet cleaned for DXF; "0" when unknown
  uint32_t Color = 0;        // alpha, red, green, blue from the top byte down
  TCadVertexArray Vertices;  // polyline: all; circle: centre; text: insertion point
  bool Closed = false;       // polyline: first and last vertex coincide in plan
  double Radius = 0;
  std::string Text;
  double TextHeight = 0;
};
using TCadEntityArray = std::vector<TCadEntity>;

}  // namespace velmaro
