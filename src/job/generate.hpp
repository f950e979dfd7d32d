#pragma once
// The second report step: the instrument, the report points, the header and
// both documents of one project, from its gathered inputs.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/date_time.hpp"
#include "job/gather.hpp"
#include "job/job_types.hpp"
#include "reference/config.hpp"
#include "reference/point_assembly.hpp"
#include "report/report_template.hpp"
#include "survey/survey_types.hpp"

namespace velmaro {

struct TGenerateOptions {
  TReportTemplates Templates;
  // The GIS polygons' vertices join the coordinate list (and so the DXF).
  bool IncludeGisPolygonPoints = false;
  std::string ProgramDir;  // holds the Templates folder of the built-in templates
  TDateTime Now = 0;       // the documents' time of making
  // How much of each document the generation itself renders (for a preview):
  // the whole document when it is no longer, else its beginning up to a whole
  // point row beyond this many bytes. The export renders the whole documents
  // straight into their files either way.
  size_t TextLimitBytes = std::numeric_limits<size_t>::max();
};

// One generation's results: what the previews show and what an export writes.
struct TGeneratedReport {
  TProjectInfo Project;  // the fetched copy; an export reads its database and folders
  // The documents' text as saved: whole, or its beginning when a document is
  // longer than TGenerateOptions::TextLimitBytes (then longer than that limit).
  std::string FieldbookText, PointsListText;
  std::string FieldbookExt, PointsListExt;  // output extensions, without the dot
  bool FieldbookMakePdf = false, PointsListMakePdf = false;
  // What renders the documents again, byte for byte, for an export.
  TPreparedTemplate FieldbookTemplate, PointsListTemplate;
  TFieldbookHeader Header;
  TDateTime Now = 0;
  // What the documents were made from; read (with the files' digests) only
  // when a template prints it.
  TDocumentProvenance Provenance;
  // The report points, followed by the GIS polygon points when they were asked for.
  TSurveyPointArray ExportPoints;
  int32_t ReportPointCount = 0;  // the report points alone
  std::string Serial, Vitel;     // "(ismeretlen)" when unknown
  bool Identified = false;       // false only when the prompt was cancelled
  std::string Warnings;          // for the closing status line, each beginning with a blank
  // Report points beyond a tolerance, and repeated or check pairs beyond the
  // allowed differences: the status line ends with a warning about them.
  int64_t BreachCount = 0;
  int64_t FailedComparisonCount = 0;
};

struct TGenerateResult {
  std::optional<TGeneratedReport> Report;
  TGenerationStop Stop;  // why there is no report
};

// The field book's points: the report points, without the GIS polygon points.
inline std::span<const TSurveyPoint> FieldbookPoints(const TGeneratedReport& report) {
  return std::span<const TSurveyPoint>(report.ExportPoints).first(static_cast<size_t>(report.ReportPointCount));
}

// The whole documents, as saved, into `sink` (a file being written).
void WriteFieldbook(const TGeneratedReport& report, ITextSink& sink);
void WritePointsList(const TGeneratedReport& report, ITextSink& sink);

// Identifies the instrument (asking `prompt` about an unknown one and saving a
// confirmed one into `config` and through the prompt), assembles the points,
// fills the header and renders both documents. Tells `events` about the
// instrument as it goes. Stops with DocumentFailed when a template cannot be
// rendered and with Error when anything else fails; never throws for either.
// The inputs are the generation's own: the large ones are released as soon as
// they have served.
TGenerateResult GenerateReport(TProjectInputs inputs, TReportConfig& config, IInstrumentPrompt& prompt,
                               IJobEvents& events, const TGenerateOptions& options);

// The status line after a generation: project, number of report points and
// instrument, then the warnings; when the instrument stayed unknown, the
// warning about it instead of the summary. Points beyond the tolerances close
// it with a "FIGYELEM: ..." of their own. Empty when there is nothing to add
// to what the generation already showed.
std::string GenerationSummary(const TGeneratedReport& report);
// The warning about repeated measurements set aside for want of a position
// (with its leading blank): how many, and the first ten by name and number.
// Empty when there are none.
std::string SkippedRepeatsWarning(const std::vector<TSkippedRepeat>& skipped);
// The closing warning alone (with its leading blank), empty when all is within limits.
std::string QualityWarning(const TGeneratedReport& report);

}  // namespace velmaro
