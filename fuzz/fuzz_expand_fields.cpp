// Arbitrary template text through the engine and the report renderer. Besides
// not crashing, the pre-parsed point block must print exactly what expanding
// every row with the point's full field map prints, and the text around it
// what its conditions, comparison table and summary fields give.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "report/plan_sketch.hpp"
#include "report/report_template.hpp"

namespace {

using namespace velmaro;

TSurveyPointArray MakePoints() {
  TSurveyPointArray pts;
  for (int i = 0; i < 6; ++i) {
    TSurveyPoint p;
    p.PName = i == 2 ? "Ő<&\">" : "P" + std::to_string(i);
    p.SeqNo = i + 1;
    p.CodeName = "ellenorzes";
    p.North = 245000.5 + i;
    p.East = -650000.25 * i;
    p.Elev = i == 3 ? NAN : 100.125;
    p.Lat = 47.123456789;
    p.LocalDateTime = 45103.427 + i;
    p.UtcDateTime = p.LocalDateTime - 0.0833333358168602;
    p.HasCorrectionAge = i % 2 == 0;
    p.CorrectionAge = i;
    p.BaseName = i < 3 ? "BUTE" : "VRS";
    p.BaseLat = i == 1 ? 1e300 : 47.0;
    p.IsCheckPoint = i % 2 == 1;
    p.StakeoutRefSeq = i % 3;
    p.StakeoutRefName = "R";
    p.dElev = -1e-9;
    p.DatabaseOnly = i == 5;
    // Quality: a breach, a repeat that failed, a matched check, check points
    // without a reference (3 and 5), and a database-only point flagged by
    // mistake (never printed as a breach).
    p.QualityBreach = i == 0 || i == 5;
    if (i == 0) p.SetQualityVerdict("HRMS > 0.030 m; <FLOAT>");
    if (i == 2) {
      p.EditReplaced() = {true, p.North + 0.1, p.East, p.Elev, p.LocalDateTime - 0.1, "FLOAT", 0.04, 0.06, 2.5, 7, 3};
      p.EditRepeat() = {true, 0.1, 0, 0, 0.1, true, true, 0.1, true, "ΔD > 0.050 m"};
    }
    if (i == 1) p.EditCheck() = {true, 0.01, 0.02, NAN, 0.022, false, false, 0, false, "megfelel"};
    pts.push_back(p);
  }
  return pts;
}

TFieldbookHeader MakeHeader() {
  TFieldbookHeader h;
  h.ProjectName = "Tarnok<2023>";
  h.OperatorName = "Kovács Éva";
  return h;
}

// The text around the point block: the document's conditions, then one copy
// of the comparison section per repeated or matched check pair and per check
// point without a reference (never a failed pair).
std::string ReferenceDocumentText(std::string_view text, const TSurveyPointArray& points,
                                  const TQualitySummary& summary, const TFieldMap& headerFields, bool html) {
  std::string conditioned = ApplyConditionalSection(text, "IF_BREACHES", summary.BreachCount > 0);
  conditioned = ApplyConditionalSection(conditioned, "IF_COMPARISONS",
                                        summary.RepeatCount + summary.CheckCount + summary.CheckUnmatchedCount > 0);
  const TSectionSplit table = SplitSection(conditioned, "COMPARISONS");
  if (!table.Found) return ExpandFields(conditioned, headerFields, html);
  std::string out = ExpandFields(table.Before, headerFields, html);
  for (const TSurveyPoint& p : points)
    for (bool repeat : {true, false}) {
      const TMeasurementComparison& c = repeat ? p.Repeat() : p.Check();
      const bool matched = c.Present && (repeat || (p.IsCheckPoint && p.StakeoutRefSeq > 0));
      if (repeat ? !matched : !p.IsCheckPoint) continue;
      out += ExpandFields(ApplyConditionalSection(table.Inner, "IF_FAIL", matched && c.Fail),
                          BuildComparisonFields(p, repeat), html);
    }
  return out + ExpandFields(table.After, headerFields, html);
}

std::string ReferenceRender(std::string_view tpl, const TSurveyPointArray& points, const TFieldbookHeader& header,
                            bool html, TDateTime now) {
  const TSectionSplit block = SplitSection(tpl, "POINTS");
  TFieldMap headerFields = BuildHeaderFields(header, now);
  const TQualitySummary summary = SummariseQuality(points);
  AddSummaryFields(headerFields, summary);
  headerFields.AddMarkup(kPlanSketchField, BuildPlanSketchSvg(points, {}));
  std::string out = ReferenceDocumentText(block.Before, points, summary, headerFields, html);
  for (size_t i = 0; i < points.size(); ++i) {
    const TSurveyPoint& p = points[i];
    const bool newBase =
        i == 0 || !(p.BaseName == points[i - 1].BaseName && std::fabs(p.BaseLat - points[i - 1].BaseLat) <= 1e-7 &&
                    std::fabs(p.BaseLon - points[i - 1].BaseLon) <= 1e-7);
    std::string row = ApplyConditionalSection(block.Inner, "IF_NEW_BASE", newBase);
    row = ApplyConditionalSection(row, "IF_STAKEOUT", p.IsCheckPoint && p.StakeoutRefSeq > 0);
    row = ApplyConditionalSection(row, "IF_BREACH", p.QualityBreach && !p.DatabaseOnly);
    row = ApplyConditionalSection(row, "IF_REPEATED", p.Replaced().Present);
    out += ExpandFields(row, BuildPointFields(p), html);
  }
  return out + ReferenceDocumentText(block.After, points, summary, headerFields, html);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TSurveyPointArray points = MakePoints();
  static const TFieldbookHeader header = MakeHeader();
  static const TFieldMap pointFields = BuildPointFields(points[2]);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TDateTime now = 45356.5;

  for (bool html : {false, true}) {
    (void)ExpandFields(text, pointFields, html);

    const TTemplateOutput out = RenderTemplate(text, points, header, html, now);
    if (out.Error.empty()) {
      if (out.Text != ReferenceRender(text, points, header, html, now)) std::abort();
    } else if (!out.Text.empty() || SplitSection(text, "POINTS").Found) {
      std::abort();
    }
  }

  // Sections under the report's names and under a name taken from the input.
  const std::string_view ownName = text.substr(0, text.find('|') == std::string_view::npos ? 0 : text.find('|'));
  for (std::string_view name : {std::string_view("POINTS"), std::string_view("IF_NEW_BASE"), ownName}) {
    const TSectionSplit s = SplitSection(text, name);
    if (s.Found && s.Before.size() + s.Inner.size() + s.After.size() + 2 * name.size() + 10 > text.size()) std::abort();
    const std::string kept = ApplyConditionalSection(text, name, true);
    const std::string dropped = ApplyConditionalSection(text, name, false);
    if (!s.Found && (kept != text || dropped != text)) std::abort();
    if (kept.size() < dropped.size()) std::abort();
  }

  // The input as a tag format on every kind of value.
  const std::string_view format = text.substr(0, 16);
  for (size_t i = 0; i < pointFields.Count(); ++i) {
    (void)FormatFieldValue(pointFields.EntryAt(i), format, false);
    (void)FormatFieldValue(pointFields.EntryAt(i), format, true);
  }
  return 0;
}
