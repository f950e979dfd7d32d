#pragma once
// A plan of the project for the documents: the points with a symbol per
// solution quality and their names, the drawing entities and the GIS polygons
// of the project database, the EOV grid ticks, a scale bar and a north arrow,
// as one inline SVG element that an HTML template prints through a header
// field. The plan is drawn at a standard scale chosen to fit the page and
// rounded to a tenth of a millimetre on paper, so its size follows what the
// page can show rather than the number of points: symbols that fall on the
// same spot of the paper are drawn once, and a name is printed only where it
// finds free room, so dense areas keep their symbols and lose their labels.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "reference/cad_entity_reader.hpp"
#include "reference/gis_polygon_reader.hpp"
#include "survey/survey_types.hpp"

namespace velmaro {

// The header field that prints the plan (outside the point block).
inline constexpr std::string_view kPlanSketchField = "PlanSketch";

// What the plan draws besides the points.
struct TPlanSketchDrawing {
  TCadEntityArray Entities;
  TGisPolygonRowArray Polygons;
};

// The drawing for a document, asked for only when its template prints the
// plan, so that other documents never read the database for it.
using TPlanSketchDrawingSource = std::function<const TPlanSketchDrawing&()>;

// Paper size of the plan, in millimetres.
struct TPlanSketchLayout {
  int WidthMm = 180;
  int HeightMm = 120;
};

// What was drawn, for tests and benchmarks.
struct TPlanSketchStats {
  int64_t ScaleDenominator = 0;   // 0 when there was nothing to draw
  size_t PointsDrawn = 0;         // points with usable coordinates
  size_t PointsWithoutPlace = 0;  // left out: no coordinates (0, 0) or unusable numbers
  size_t SymbolsWritten = 0;      // after dropping repeats on the same spot
  size_t LabelsWritten = 0;
  size_t EntitiesDrawn = 0;
  size_t PolygonsDrawn = 0;
};

// The plan as one "<svg>" element, UTF-8, lines ending in CR LF. Texts from
// the data are escaped for XML and HTML alike, characters that XML cannot
// carry are replaced, so the element is well-formed whatever the names hold.
std::string BuildPlanSketchSvg(std::span<const TSurveyPoint> points, const TPlanSketchDrawing& drawing,
                               const TPlanSketchLayout& layout = {}, TPlanSketchStats* stats = nullptr);

}  // namespace velmaro
