#pragma once
// The two documents of a project, the field book and the coordinate list, filled
// from user-replaceable templates: choosing the template file, the PDF request
// marker, HTML mode, the point block with its two conditional sections, and the
// catalogue of fields a template can print.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/date_time.hpp"
#include "common/file_io.hpp"
#include "common/text_sink.hpp"
#include "report/photo_appendix.hpp"
#include "report/plan_sketch.hpp"
#include "report/provenance.hpp"
#include "report/template_engine.hpp"
#include "survey/survey_types.hpp"

namespace velmaro {

// Result of rendering one document. On failure Text is empty and Error says why.
struct TRenderResult {
  std::string Text;
  bool MakePdf = false;  // the template carried the PDF request marker
  std::string Error;
};

// Result of filling one template text.
struct TTemplateOutput {
  std::string Text;
  std::string Error;
};

inline constexpr std::string_view kFieldbookDefaultTemplate = "fieldbook_default.md.tpl";
inline constexpr std::string_view kPointsListDefaultTemplate = "points_default.txt.tpl";
inline constexpr std::string_view kMakePdfMarker = "{{#MAKEPDF}}";
// Starts the document with the UTF-8 byte-order mark, which spreadsheet
// programs need to read a CSV file as UTF-8. A line break right after the
// marker goes with it, so it can stand on a line of its own.
inline constexpr std::string_view kByteOrderMarkMarker = "{{#BOM}}";
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
inline constexpr std::string_view kNoPointBlockError =
    "A sablon nem tartalmaz érvényes {{#POINTS}}...{{/POINTS}} blokkot.";

// Header fields (all text): ProjectName, OperatorName, VitelLicense,
// InstrumentType, InstrumentSerial and GeneratedAt ("yyyy-mm-dd hh:nn:ss" of `now`).
TFieldMap BuildHeaderFields(const TFieldbookHeader& header, TDateTime now);
TFieldMap BuildHeaderFields(const TFieldbookHeader& header);  // now = local clock

// Every point field, in catalogue order.
TFieldMap BuildPointFields(const TSurveyPoint& point);

// The quality of a document's points at a glance.
struct TQualitySummary {
  int64_t PointCount = 0;
  int64_t MeasuredCount = 0;  // points with a measurement of their own
  int64_t FixCount = 0, FloatCount = 0, OtherSolutionCount = 0;
  // The largest figure among the measured points and the first point that has
  // it; Has... is false when no measured point has a finite figure.
  bool HasWorstHRMS = false, HasWorstVRMS = false, HasWorstPDOP = false;
  double WorstHRMS = 0, WorstVRMS = 0, WorstPDOP = 0;
  std::string WorstHRMSPoint, WorstVRMSPoint, WorstPDOPPoint;
  int64_t BreachCount = 0;  // measured points beyond a limit
  int64_t RepeatCount = 0, RepeatFailCount = 0;
  int64_t CheckCount = 0, CheckFailCount = 0;  // matched check points
  int64_t CheckUnmatchedCount = 0;             // check points with no earlier point to check
};
TQualitySummary SummariseQuality(std::span<const TSurveyPoint> points);

// The document-level summary fields: PointCount, MeasuredCount, FixCount,
// FloatCount, OtherSolutionCount, WorstHRMS / WorstHRMSPoint, WorstVRMS /
// WorstVRMSPoint, WorstPDOP / WorstPDOPPoint, BreachCount, RepeatCount,
// RepeatFailCount, CheckCount, CheckFailCount, CheckUnmatchedCount,
// ComparisonCount and ComparisonFailCount.
void AddSummaryFields(TFieldMap& map, const TQualitySummary& summary);

// One row of the comparison table: a repeated measurement against the one it
// replaced (`repeat`), or a check point against its reference. A check point
// without one has only its own number, name and kind, and the verdict
// kNoReferenceVerdict.
TFieldMap BuildComparisonFields(const TSurveyPoint& point, bool repeat);
inline constexpr std::string_view kNoReferenceVerdict = "nincs referencia";

// A time span as "hh:nn:ss", with "N nap " before it from a day on and "-"
// before a negative span; whole seconds, rounded.
std::string FormatInterval(double days);

// Fills a template text: the header and summary fields outside
// "{{#POINTS}}...{{/POINTS}}", one copy of the block per point inside it, with
// "{{#IF_NEW_BASE}}" kept where the reference station changes,
// "{{#IF_STAKEOUT}}" kept for matched check points, "{{#IF_BREACH}}" for
// points beyond a tolerance and "{{#IF_REPEATED}}" for repeated measurements.
// Outside the block, "{{#IF_BREACHES}}" and "{{#IF_COMPARISONS}}" are kept when
// the document has such points, and "{{#COMPARISONS}}...{{/COMPARISONS}}" is
// repeated once per repeated or check pair and once per check point without a
// reference, its "{{#IF_FAIL}}" kept for a pair beyond the allowed
// differences. A template without a complete point block is an error.
// Outside the block "{{PlanSketch}}" prints the plan of `points` with what
// `drawing` gives (asked for only then; without it the plan has the points
// alone). The accuracy fields (accuracy_statement.hpp), the provenance fields
// with "{{#INPUT_FILES}}...{{/INPUT_FILES}}" (provenance.hpp), the pictures
// "{{OccupationTimeline}}" and "{{DifferenceScatter}}" (survey_pictures.hpp)
// and the sections "{{#IF_PROVENANCE}}", "{{#IF_TIMELINE}}" and
// "{{#IF_DIFFERENCES}}" (kept when there is something to show) are printed
// outside the block too; "{{H95}}" and "{{V95}}" inside it.
// Text values are escaped for `output` (see AppendDocumentText); the HTML
// flag stands for HTML or plain text.
TTemplateOutput RenderTemplate(std::string_view templateText, const TSurveyPointArray& points,
                               const TFieldbookHeader& header, TOutputFormat output, TDateTime now,
                               const TPlanSketchDrawingSource& drawing = {});
TTemplateOutput RenderTemplate(std::string_view templateText, const TSurveyPointArray& points,
                               const TFieldbookHeader& header, bool html, TDateTime now,
                               const TPlanSketchDrawingSource& drawing);
// The same, written piece by piece into `sink`; stops early, after a whole
// row, once the sink is full. False (with nothing written) for a template
// without a complete point block.
bool RenderTemplateTo(std::string_view templateText, std::span<const TSurveyPoint> points,
                      const TFieldbookHeader& header, TOutputFormat output, TDateTime now, ITextSink& sink,
                      const TPlanSketchDrawingSource& drawing = {});
TTemplateOutput RenderTemplate(std::string_view templateText, const TSurveyPointArray& points,
                               const TFieldbookHeader& header, bool html, TDateTime now);
TTemplateOutput RenderTemplate(std::string_view templateText, const TSurveyPointArray& points,
                               const TFieldbookHeader& header, bool html);

// The configured template when the path is not empty and names an existing
// file, else Templates/<defaultFileName> in `programDir`.
std::string ResolveTemplatePath(const std::string& configuredPath, std::string_view defaultFileName,
                                const fs::path& programDir);

// Why a template file named explicitly (on the command line) cannot be used:
// empty when `path` is empty or names a readable regular file, else a
// Hungarian sentence that names the path (missing, a folder, not a regular
// file, unreadable). `documentName` is "jegyzőkönyv" or "koordináta jegyzék".
std::string TemplateFileProblem(const std::string& path, std::string_view documentName);

// The extension a template produces: its file name without the last extension
// (".tpl"), then the extension of what remains, without the dot and in its own
// letter case; empty when there is none.
std::string TemplateOutputExtension(std::string_view templatePath);
bool IsHtmlExtension(std::string_view extension);  // "html" or "htm", any case

// The extension under which a document is saved: that of the configured
// template when it is used, else `defaultExtension` (also when the template
// name has no inner extension).
std::string OutputExtension(const std::string& configuredPath, std::string_view defaultExtension);

// A document's template file read once and made ready to fill: its text with
// CR LF lines and without comments, the PDF request marker and the
// byte-order-mark marker, whether it makes HTML, the format its values are
// escaped for, and whether it asked for a PDF copy and a byte-order mark.
struct TPreparedTemplate {
  std::string Text;
  bool Html = false;
  TOutputFormat Format = TOutputFormat::Text;  // of the saved document's extension
  bool MakePdf = false;
  bool ByteOrderMark = false;     // the template asked for one ("{{#BOM}}")
  bool PrintsPlanSketch = false;  // "{{PlanSketch}}" outside the point block
  bool PrintsProvenance = false;  // a provenance field or the input-file table outside it
  std::string PlanSketch;         // the plan it prints, drawn once (DrawPlanSketch)
  bool PrintsPhotos = false;      // a photo section or field outside the point block (PrintsPhotos)
  TPhotoAppendix Photos;          // the photos it prints, read once (AttachPhotoAppendix)
};

// The field book's and the coordinate list's template: the configured one
// when it names an existing file, else the built-in one. Nothing, with the
// Hungarian reason in `error`, when the file cannot be read or has no complete
// point block.
std::optional<TPreparedTemplate> PrepareFieldbookTemplate(const std::string& configuredTemplate,
                                                          const fs::path& programDir, std::string& error);
std::optional<TPreparedTemplate> PreparePointsListTemplate(const std::string& configuredTemplate,
                                                           const fs::path& programDir, std::string& error);

// Draws the plan of `points` for a template that prints it (see RenderTemplate).
void DrawPlanSketch(TPreparedTemplate& prepared, std::span<const TSurveyPoint> points,
                    const TPlanSketchDrawingSource& drawing);

// Reads the photos for a template that prints them (see photo_appendix.hpp);
// without a source such a template prints an appendix without photos.
void AttachPhotoAppendix(TPreparedTemplate& prepared, const TPhotoAppendixSource& photos);

// Fills a prepared template into `sink` with CR LF after every line, the last
// one included: the bytes of the saved document, written as they are made.
// Stops early once the sink is full.
void WriteDocument(const TPreparedTemplate& prepared, std::span<const TSurveyPoint> points,
                   const TFieldbookHeader& header, TDateTime now, ITextSink& sink);
// The same with what the document was made from (provenance.hpp): its fields,
// the input-file table and the limits the pictures show.
void WriteDocument(const TPreparedTemplate& prepared, std::span<const TSurveyPoint> points,
                   const TFieldbookHeader& header, TDateTime now, const TDocumentProvenance& provenance,
                   ITextSink& sink);

// The field book ("jegyzőkönyv") and the coordinate list ("koordináta
// jegyzék"). The text has CR LF after every line. The overloads with a program
// folder and a time are for callers that must not depend on the running
// program's location or clock; `drawing` feeds the plan (see RenderTemplate).
TRenderResult RenderFieldbook(const TSurveyPointArray& points, const TFieldbookHeader& header,
                              const std::string& configuredTemplate);
TRenderResult RenderFieldbook(const TSurveyPointArray& points, const TFieldbookHeader& header,
                              const std::string& configuredTemplate, const fs::path& programDir, TDateTime now,
                              const TPlanSketchDrawingSource& drawing = {});
TRenderResult RenderPointsList(const TSurveyPointArray& points, const TFieldbookHeader& header,
                               const std::string& configuredTemplate);
TRenderResult RenderPointsList(const TSurveyPointArray& points, const TFieldbookHeader& header,
                               const std::string& configuredTemplate, const fs::path& programDir, TDateTime now,
                               const TPlanSketchDrawingSource& drawing = {});

}  // namespace velmaro
