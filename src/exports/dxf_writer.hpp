#pragma once
// The drawing export: an AutoCAD Release 12 ASCII DXF in Windows-1250 holding
// every survey point as an insertion of the "GEOD_PONT" block with ten
// attributes, followed by the drawing entities (database sketch, GIS outlines).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/date_time.hpp"
#include "exports/cp1250.hpp"
#include "reference/cad_entity.hpp"
#include "survey/survey_types.hpp"

namespace velmaro {

// A layer name from the database made safe for the LAYER table: outer blanks
// and control characters trimmed, "CAD_ISMERETLEN" when nothing is left,
// control characters and " * , / : ; < = > ? \ | replaced by "_".
std::string DxfLayerName(std::string_view name);

// The nearest AutoCAD colour index of an ARGB colour; greys and 0 give 7.
int32_t ColorToAci(uint32_t color);

// The complete file content (Windows-1250 bytes, CR LF line ends).
std::string BuildDxfBytes(const TSurveyPointArray& points, const TCadEntityArray& entities,
                          std::string_view projectName, TDateTime measurementDate, double insertScale);

// Writes the drawing as it is made into a temporary file beside `fileName`
// and puts it in place when complete: the same bytes as BuildDxfBytes,
// without holding them in memory. Throws TFileError when the file cannot be
// written; nothing is left half-written under the target name.
void WriteDxfFile(const std::filesystem::path& fileName, const TSurveyPointArray& points,
                  const TCadEntityArray& entities, std::string_view projectName, TDateTime measurementDate,
                  double insertScale);

}  // namespace velmaro
