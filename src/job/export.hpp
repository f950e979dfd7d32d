#pragma once
// The third report step: a generated report written into a local folder,
// with the outputs the user chose.
#include <string>

#include "job/generate.hpp"
#include "job/job_types.hpp"
#include "reference/config.hpp"
#include "sources/file_source.hpp"

namespace velmaro {

// Writes the two documents into `folder` as <project>.mjk.<ext> and
// <project>.pnt.<ext>, then, as `choices` ask, the PDF copies, the DXF drawing
// (with the settings' insert scale), the project ZIP and photos (from
// `source`, the source of the generated project), the GIS Shapefiles (with
// the EOV .prj when the settings ask for it) and the Google Earth KMZ. Each
// optional output that fails is reported through `events` and counted, and
// the export goes on; the closing status line lists what was written. A
// folder that is not an existing local folder is refused with a message.
TExportOutcome ExportReport(const TGeneratedReport& report, const TFileSource& source, const std::string& folder,
                            const TExportChoices& choices, const TReportConfig& settings, IJobEvents& events);

}  // namespace velmaro
