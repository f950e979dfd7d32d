// Arbitrary template text through the engine and the report renderer, for
// each kind of document. Besides not crashing, the pre-parsed point block must
// print exactly what expanding every row with the point's full field map
// prints, and the text around it what its conditions, comparison table and
// summary fields give. The input as a value must come out of each document's
// escaping as a reader of that document gets it back: cleaned by the rule
// written out here once more, independently.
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
    if (i == 1) p.PName = std::string("N\0|\\\xFF\r\nx\t", 9);
    if (i == 4) p.PName = "=1+1;\"\xC2\x85";
    p.SeqNo = i + 1;
    p.CodeName = i == 3 ? "a|b\nc" : "ellenorzes";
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
                                  const TQualitySummary& summary, const TFieldMap& headerFields, TOutputFormat format) {
  std::string conditioned = ApplyConditionalSection(text, "IF_BREACHES", summary.BreachCount > 0);
  conditioned = ApplyConditionalSection(conditioned, "IF_COMPARISONS",
                                        summary.RepeatCount + summary.CheckCount + summary.CheckUnmatchedCount > 0);
  const TSectionSplit table = SplitSection(conditioned, "COMPARISONS");
  if (!table.Found) return ExpandFields(conditioned, headerFields, format);
  std::string out = ExpandFields(table.Before, headerFields, format);
  for (const TSurveyPoint& p : points)
    for (bool repeat : {true, false}) {
      const TMeasurementComparison& c = repeat ? p.Repeat() : p.Check();
      const bool matched = c.Present && (repeat || (p.IsCheckPoint && p.StakeoutRefSeq > 0));
      if (repeat ? !matched : !p.IsCheckPoint) continue;
      out += ExpandFields(ApplyConditionalSection(table.Inner, "IF_FAIL", matched && c.Fail),
                          BuildComparisonFields(p, repeat), format);
    }
  return out + ExpandFields(table.After, headerFields, format);
}

std::string ReferenceRender(std::string_view tpl, const TSurveyPointArray& points, const TFieldbookHeader& header,
                            TOutputFormat format, TDateTime now) {
  const TSectionSplit block = SplitSection(tpl, "POINTS");
  TFieldMap headerFields = BuildHeaderFields(header, now);
  const TQualitySummary summary = SummariseQuality(points);
  AddSummaryFields(headerFields, summary);
  headerFields.AddMarkup(kPlanSketchField, BuildPlanSketchSvg(points, {}));
  std::string out = ReferenceDocumentText(block.Before, points, summary, headerFields, format);
  for (size_t i = 0; i < points.size(); ++i) {
    const TSurveyPoint& p = points[i];
    const bool newBase =
        i == 0 || !(p.BaseName == points[i - 1].BaseName && std::fabs(p.BaseLat - points[i - 1].BaseLat) <= 1e-7 &&
                    std::fabs(p.BaseLon - points[i - 1].BaseLon) <= 1e-7);
    std::string row = ApplyConditionalSection(block.Inner, "IF_NEW_BASE", newBase);
    row = ApplyConditionalSection(row, "IF_STAKEOUT", p.IsCheckPoint && p.StakeoutRefSeq > 0);
    row = ApplyConditionalSection(row, "IF_BREACH", p.QualityBreach && !p.DatabaseOnly);
    row = ApplyConditionalSection(row, "IF_REPEATED", p.Replaced().Present);
    out += ExpandFields(row, BuildPointFields(p), format);
  }
  return out + ReferenceDocumentText(block.After, points, summary, headerFields, format);
}

constexpr TOutputFormat kFormats[] = {TOutputFormat::Text, TOutputFormat::Html, TOutputFormat::Markdown,
                                      TOutputFormat::Csv};

// The length of the well-formed UTF-8 sequence at `pos` by the byte ranges of
// the Unicode standard's table, 0 for none; C1 controls, U+FFFE and U+FFFF
// count as none too, as every document refuses them.
size_t ReferenceSequenceLength(std::string_view s, size_t pos) {
  const auto b = static_cast<unsigned char>(s[pos]);
  size_t more = 0;
  unsigned lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF)
    more = 1;
  else if (b == 0xE0)
    more = 2, lo = 0xA0;
  else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF)
    more = 2;
  else if (b == 0xED)
    more = 2, hi = 0x9F;
  else if (b == 0xF0)
    more = 3, lo = 0x90;
  else if (b >= 0xF1 && b <= 0xF3)
    more = 3;
  else if (b == 0xF4)
    more = 3, hi = 0x8F;
  else
    return 0;
  if (pos + more >= s.size()) return 0;
  for (size_t k = 1; k <= more; ++k) {
    const auto c = static_cast<unsigned char>(s[pos + k]);
    if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return 0;
  }
  const std::string_view seq = s.substr(pos, more + 1);
  if (b == 0xC2 && static_cast<unsigned char>(seq[1]) <= 0x9F) return 0;  // C1
  if (seq == "\xEF\xBF\xBE" || seq == "\xEF\xBF\xBF") return 0;
  return more + 1;
}

// The value as every document cleans it; with `oneLine`, each line break
// (CR LF as one) is a space.
std::string ReferenceClean(std::string_view s, bool oneLine) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x80) {
      const size_t n = ReferenceSequenceLength(s, i);
      out += n ? s.substr(i, n) : std::string_view("\xEF\xBF\xBD");
      i += n ? n : 1;
    } else if (b == '\r' || b == '\n') {
      if (oneLine && b == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      out += oneLine ? ' ' : static_cast<char>(b);
      ++i;
    } else {
      out += (b < 0x20 && b != '\t') || b == 0x7F ? std::string_view("\xEF\xBF\xBD") : s.substr(i, 1);
      ++i;
    }
  }
  return out;
}

// The value printed for each kind of document, read back as that document's
// reader reads it, must be the cleaned value; and nothing in it may end a
// cell, a line or a tag.
void CheckDocumentText(std::string_view value, TOutputFormat format) {
  std::string out;
  AppendDocumentText(out, value, format);
  const bool oneLine = format == TOutputFormat::Markdown;
  const std::string clean = ReferenceClean(value, oneLine);
  std::string back;
  switch (format) {
    case TOutputFormat::Text:
      back = out;
      break;
    case TOutputFormat::Html:
      for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '<' || out[i] == '>' || out[i] == '"') std::abort();
        if (out[i] != '&') {
          back += out[i];
          continue;
        }
        bool known = false;
        for (auto [entity, c] : {std::pair{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}}) {
          if (std::string_view(out).substr(i).starts_with(entity)) {
            back += c;
            i += std::string_view(entity).size() - 1;
            known = true;
            break;
          }
        }
        if (!known) std::abort();
      }
      break;
    case TOutputFormat::Markdown:
      for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '|' || out[i] == '\r' || out[i] == '\n') std::abort();
        if (out[i] == '\\') {
          if (i + 1 == out.size()) std::abort();  // would escape what follows the value
          ++i;
        }
        back += out[i];
      }
      break;
    case TOutputFormat::Csv: {
      const bool quoted = !out.empty() && out.front() == '"';
      if (!quoted) {
        if (out.find_first_of(";,\"\r\n") != std::string::npos) std::abort();
        back = out;
      } else {
        if (out.size() < 2 || out.back() != '"') std::abort();
        const std::string_view inner = std::string_view(out).substr(1, out.size() - 2);
        for (size_t i = 0; i < inner.size(); ++i) {
          if (inner[i] == '"' && (i + 1 == inner.size() || inner[++i] != '"')) std::abort();
          back += inner[i];
        }
      }
      // A spreadsheet's formula guard: one apostrophe before a value that
      // starts like a formula, always before one that starts with "=" or "@".
      if (!clean.empty() && (clean[0] == '=' || clean[0] == '@') && back != "'" + clean) std::abort();
      if (back != clean) {
        if (back != "'" + clean || clean.empty() ||
            std::string_view("=+-@\t\r").find(clean[0]) == std::string_view::npos)
          std::abort();
      }
      return;
    }
  }
  if (back != clean) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TSurveyPointArray points = MakePoints();
  static const TFieldbookHeader header = MakeHeader();
  static const TFieldMap pointFields = BuildPointFields(points[2]);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TDateTime now = 45356.5;

  for (TOutputFormat format : kFormats) {
    (void)ExpandFields(text, pointFields, format);

    const TTemplateOutput out = RenderTemplate(text, points, header, format, now);
    if (out.Error.empty()) {
      if (out.Text != ReferenceRender(text, points, header, format, now)) std::abort();
    } else if (!out.Text.empty() || SplitSection(text, "POINTS").Found) {
      std::abort();
    }
    CheckDocumentText(text, format);
  }
  // The HTML flag stands for HTML or text.
  for (bool html : {false, true})
    if (ExpandFields(text, pointFields, html) != ExpandFields(text, pointFields, OutputFormatOf(html))) std::abort();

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
  for (size_t i = 0; i < pointFields.Count(); ++i)
    for (TOutputFormat output : kFormats) (void)FormatFieldValue(pointFields.EntryAt(i), format, output);
  return 0;
}
