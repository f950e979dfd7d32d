/*
 * These tests check how survey points and a fieldbook header become text documents.
 * BuildHeaderFields and BuildPointFields turn each source into an ordered field map. ExpandFields
 * fills "{{Name:width.decimals}}" placeholders from such a map. RenderTemplate splits the template
 * at the first POINTS block, expands the parts before and after it with header fields, and expands
 * the inner part once per point, after deciding its conditional sections. A random test rebuilds
 * that result from SplitSection, ApplyConditionalSection and ExpandFields. The file-level
 * functions pick the configured or default template, normalise line breaks, honour the PDF marker
 * and choose HTML escaping and the output extension from the file name.
 */
#include "report/report_template.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/file_io.hpp"
#include "report/report_test_support.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

using test::At;
using test::DatabaseOnlyPoint;
using test::MeasuredPoint;

// A fixed clock, so GeneratedAt always has one expected text.
const TDateTime kNow = At(2024, 3, 5, 14, 7, 9);

// Every header field is nonempty, so each header tag visibly expands.
TFieldbookHeader SampleHeader() {
  TFieldbookHeader h;
  h.ProjectName = "Tarnok2023";
  h.OperatorName = "Kovács Éva";
  h.VitelLicense = "V-1234";
  h.InstrumentType = "LMX9";
  h.InstrumentSerial = "LMX9123456";
  return h;
}

// The "<missing>" text makes a field that is absent fail the comparison instead of dereferencing a
// null entry.
std::string Text(const TFieldMap& m, const char* name) {
  const TFieldEntry* e = m.Find(name);
  return e ? e->Text : std::string("<missing>");
}

// ---------------------------------------------------------------- field catalogue

TEST(HeaderFields, NamesAndValues) {
  // The header map holds exactly these six text entries in this order. GeneratedAt is formatted
  // from the time passed in, not from the clock.
  const TFieldMap m = BuildHeaderFields(SampleHeader(), kNow);
  const char* expected[][2] = {
      {"ProjectName", "Tarnok2023"}, {"OperatorName", "Kovács Éva"},     {"VitelLicense", "V-1234"},
      {"InstrumentType", "LMX9"},    {"InstrumentSerial", "LMX9123456"}, {"GeneratedAt", "2024-03-05 14:07:09"},
  };
  ASSERT_EQ(m.Count(), std::size(expected));
  for (size_t i = 0; i < m.Count(); ++i) {
    SCOPED_TRACE(expected[i][0]);
    EXPECT_EQ(m.NameAt(i), expected[i][0]);
    EXPECT_EQ(m.EntryAt(i).Kind, TFieldKind::Text);
    EXPECT_EQ(m.EntryAt(i).Text, expected[i][1]);
  }
}

struct FieldExpectation {
  const char* name;
  TFieldKind kind;
  const char* text;
};

// The count is checked with ASSERT first, so the indexed loop never runs past the map. Position,
// name, kind and text are then compared, which makes catalogue order part of what is tested.
void ExpectFields(const TFieldMap& m, const std::vector<FieldExpectation>& expected) {
  ASSERT_EQ(m.Count(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(m.NameAt(i), expected[i].name);
    EXPECT_EQ(m.EntryAt(i).Kind, expected[i].kind);
    EXPECT_EQ(m.EntryAt(i).Text, expected[i].text);
  }
}

// A matched check point, so the stakeout fields are filled. Deltas print to three decimals:
// -0.0304 gives -0.030 and 0.0015 gives 0.002. With no repeat or check record, every Prev, Repeat
// and Check field is empty text.
TEST(PointFields, MeasuredPointInCatalogueOrder) {
  TSurveyPoint p = MeasuredPoint("P1", 3);
  p.IsCheckPoint = true;
  p.StakeoutRefSeq = 1;
  p.StakeoutRefName = "A";
  p.dNorth = 0.0125;
  p.dEast = -0.0304;
  p.dElev = 0.0015;
  ExpectFields(BuildPointFields(p), {
                                        {"SeqNo", TFieldKind::Integer, "3"},
                                        {"PName", TFieldKind::Text, "P1"},
                                        {"CodeName", TFieldKind::Text, "Fa"},
                                        {"CodeNumber", TFieldKind::Integer, "101"},
                                        {"PType", TFieldKind::Text, "Mért pont"},
                                        {"East", TFieldKind::Float, "650126.457"},
                                        {"North", TFieldKind::Float, "245681.123"},
                                        {"Elev", TFieldKind::Float, "112.346"},
                                        {"PoleHeight", TFieldKind::Float, "2.000"},
                                        {"Lat", TFieldKind::Float, "47.12345679"},
                                        {"Lon", TFieldKind::Float, "19.01234568"},
                                        {"Alt", TFieldKind::Float, "156.789"},
                                        {"LocalDate", TFieldKind::Text, "2023-06-26"},
                                        {"LocalTime", TFieldKind::Text, "10:15:00"},
                                        {"UtcDate", TFieldKind::Text, "2023-06-26"},
                                        {"UtcTime", TFieldKind::Text, "08:15:00"},
                                        {"Epoch", TFieldKind::Integer, "5"},
                                        {"Solution", TFieldKind::Text, "FIX"},
                                        {"HRMS", TFieldKind::Float, "0.012"},
                                        {"VRMS", TFieldKind::Float, "0.022"},
                                        {"PDOP", TFieldKind::Float, "1.600"},
                                        {"SatUsed", TFieldKind::Integer, "18"},
                                        {"SatTracked", TFieldKind::Integer, "24"},
                                        {"CutoffAngle", TFieldKind::Integer, "10"},
                                        {"TiltCompensation", TFieldKind::Text, "Nem"},
                                        {"CorrectionAge", TFieldKind::Text, "2 mp"},
                                        {"BaseName", TFieldKind::Text, "BUTE"},
                                        {"BaseMountPoint", TFieldKind::Text, "RTCM3_MSM"},
                                        {"BaseLat", TFieldKind::Float, "47.48080000"},
                                        {"BaseLon", TFieldKind::Float, "19.05660000"},
                                        {"BaseAlt", TFieldKind::Float, "180.500"},
                                        {"StakeoutRefSeq", TFieldKind::Integer, "1"},
                                        {"StakeoutRefName", TFieldKind::Text, "A"},
                                        {"dEast", TFieldKind::Float, "-0.030"},
                                        {"dNorth", TFieldKind::Float, "0.013"},
                                        {"dElev", TFieldKind::Float, "0.002"},
                                        {"QualityVerdict", TFieldKind::Text, ""},
                                        {"QualityBreach", TFieldKind::Text, "Nem"},
                                        {"PrevEast", TFieldKind::Text, ""},
                                        {"PrevNorth", TFieldKind::Text, ""},
                                        {"PrevElev", TFieldKind::Text, ""},
                                        {"PrevLocalDate", TFieldKind::Text, ""},
                                        {"PrevLocalTime", TFieldKind::Text, ""},
                                        {"PrevSolution", TFieldKind::Text, ""},
                                        {"PrevHRMS", TFieldKind::Text, ""},
                                        {"PrevVRMS", TFieldKind::Text, ""},
                                        {"PrevPDOP", TFieldKind::Text, ""},
                                        {"PrevSatUsed", TFieldKind::Text, ""},
                                        {"PrevEpoch", TFieldKind::Text, ""},
                                        {"RepeatdEast", TFieldKind::Text, ""},
                                        {"RepeatdNorth", TFieldKind::Text, ""},
                                        {"RepeatdElev", TFieldKind::Text, ""},
                                        {"RepeatDist", TFieldKind::Text, ""},
                                        {"RepeatInterval", TFieldKind::Text, ""},
                                        {"RepeatVerdict", TFieldKind::Text, ""},
                                        {"CheckDist", TFieldKind::Text, ""},
                                        {"CheckInterval", TFieldKind::Text, ""},
                                        {"CheckVerdict", TFieldKind::Text, ""},
                                        // 0.0124 m × 1.7308 and 0.0216 m × 1.96, rounded up
                                        {"H95", TFieldKind::Float, "0.022"},
                                        {"V95", TFieldKind::Float, "0.043"},
                                    });
  // Besides the formatted text, entries keep the raw value and their default decimals, which width
  // and precision specs reformat later.
  const TFieldMap m = BuildPointFields(p);
  EXPECT_DOUBLE_EQ(m.Find("East")->FloatValue, p.East);
  EXPECT_EQ(m.Find("East")->Decimals, 3);
  EXPECT_EQ(m.Find("Lat")->Decimals, 8);
  EXPECT_EQ(m.Find("SeqNo")->IntValue, 3);
}

TEST(PointFields, DatabaseOnlyPointLeavesGnssFieldsEmpty) {
  for (bool hasElev : {false, true}) {
    SCOPED_TRACE(hasElev ? "with elevation" : "without elevation");
    const TFieldMap m = BuildPointFields(DatabaseOnlyPoint("DB1", 9, hasElev));
    // The same 60 entries as a measured point, so every field keeps its position.
    ASSERT_EQ(m.Count(), 60u);
    EXPECT_EQ(Text(m, "SeqNo"), "9");
    EXPECT_EQ(Text(m, "PName"), "DB1");
    // An unknown code shows its number in the name text, and the number field keeps "7".
    EXPECT_EQ(Text(m, "CodeName"), "ismeretlen (7)");
    EXPECT_EQ(Text(m, "CodeNumber"), "7");
    EXPECT_EQ(Text(m, "PType"), "Bevitt pont");
    EXPECT_EQ(Text(m, "East"), "650000.250");
    EXPECT_EQ(Text(m, "North"), "245000.500");
    EXPECT_EQ(Text(m, "Elev"), hasElev ? "101.500" : "");
    // Without an elevation, Elev becomes empty text rather than a Float.
    EXPECT_EQ(m.Find("Elev")->Kind, hasElev ? TFieldKind::Float : TFieldKind::Text);
    // Indices 8 to 30 cover PoleHeight through BaseAlt in the catalogue order checked above; the
    // two name checks below pin both ends.
    for (size_t i = 8; i <= 30; ++i) {  // PoleHeight .. BaseAlt
      SCOPED_TRACE(m.NameAt(i));
      EXPECT_EQ(m.EntryAt(i).Kind, TFieldKind::Text);
      EXPECT_EQ(m.EntryAt(i).Text, "");
    }
    EXPECT_EQ(m.NameAt(8), "PoleHeight");
    EXPECT_EQ(m.NameAt(30), "BaseAlt");
    EXPECT_EQ(Text(m, "StakeoutRefSeq"), "0");
    EXPECT_EQ(Text(m, "dElev"), "0.000");
    EXPECT_EQ(Text(m, "H95"), "");  // no accuracy of its own
    EXPECT_EQ(Text(m, "V95"), "");
  }
}

TEST(PointFields, CorrectionAgeAndFormatsOnEmptyFields) {
  TSurveyPoint p = MeasuredPoint("P", 1);
  EXPECT_EQ(Text(BuildPointFields(p), "CorrectionAge"), "2 mp");
  p.HasCorrectionAge = false;
  // Without a correction age, the field prints "-" instead of the age.
  EXPECT_EQ(Text(BuildPointFields(p), "CorrectionAge"), "-");

  // An empty text has nothing to format, but a width still pads.
  const TFieldMap db = BuildPointFields(DatabaseOnlyPoint("D", 2, false));
  // ".3" on empty text yields nothing. "8.3" pads to eight spaces, and "-4" pads four spaces on
  // the right.
  EXPECT_EQ(ExpandFields("[{{Lat:.3}}][{{Elev:8.3}}][{{Solution:-4}}]", db, false), "[][        ][    ]");
}

// ---------------------------------------------------------------- RenderTemplate

TEST(RenderTemplate, PointBlockPerPoint) {
  // The line break right after each block marker is dropped, so the markers add no blank lines.
  const std::string tpl = "H\r\n{{#POINTS}}\r\n{{PName}}\r\n{{/POINTS}}\r\nF";
  const TSurveyPointArray points = {MeasuredPoint("A", 1), MeasuredPoint("B", 2)};
  const TTemplateOutput out = RenderTemplate(tpl, points, SampleHeader(), false, kNow);
  EXPECT_EQ(out.Error, "");
  EXPECT_EQ(out.Text, "H\r\nA\r\nB\r\nF");
}

// Header fields expand only outside the block, and point fields only inside it. A second POINTS
// block is plain text, with header fields expanded. HTML mode escapes values, never template text.
// Unknown sections and MAKEPDF stay verbatim at this level. East is 650123.457 plus the sequence
// number, so ":12.1" on A gives "    650124.5".
TEST(RenderTemplate, Cases) {
  const TSurveyPointArray two = {MeasuredPoint("A", 1), MeasuredPoint("B<&>", 2)};
  struct Case {
    const char* name;
    const char* tpl;
    bool html;
    bool empty;  // render with no points
    const char* expected;
  } cases[] = {
      {"empty list keeps before and after", "H {{ProjectName}}\n{{#POINTS}}\n{{PName}}\n{{/POINTS}}\nF {{GeneratedAt}}",
       false, true, "H Tarnok2023\nF 2024-03-05 14:07:09"},
      {"header field inside the block stays", "{{#POINTS}}{{ProjectName}}/{{PName}};{{/POINTS}}", false, false,
       "{{ProjectName}}/A;{{ProjectName}}/B<&>;"},
      {"point field outside the block stays", "{{PName}}{{#POINTS}}{{SeqNo}}{{/POINTS}}{{PName}}", false, false,
       "{{PName}}12{{PName}}"},
      {"second point block is copied out with header fields",
       "{{#POINTS}}{{SeqNo}}{{/POINTS}}|{{#POINTS}}{{PName}}{{ProjectName}}{{/POINTS}}", false, false,
       "12|{{#POINTS}}{{PName}}Tarnok2023{{/POINTS}}"},
      {"html escapes values only", "<p>{{OperatorName}}</p>{{#POINTS}}<i>{{PName}}</i>{{/POINTS}}", true, false,
       "<p>Kovács Éva</p><i>A</i><i>B&lt;&amp;&gt;</i>"},
      {"unknown sections stay", "{{#X}}{{#POINTS}}{{#Y}}{{PName}}{{/Y}}{{/POINTS}}{{/X}}", false, false,
       "{{#X}}{{#Y}}A{{/Y}}{{#Y}}B<&>{{/Y}}{{/X}}"},
      {"marker-like text is copied", "{{#MAKEPDF}}{{#POINTS}}.{{/POINTS}}", false, false, "{{#MAKEPDF}}.."},
      {"widths in the block", "{{#POINTS}}{{SeqNo:3}}|{{PName:-5}}|{{East:12.1}}\n{{/POINTS}}", false, false,
       "  1|A    |    650124.5\n  2|B<&> |    650125.5\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TTemplateOutput out =
        RenderTemplate(c.tpl, c.empty ? TSurveyPointArray{} : two, SampleHeader(), c.html, kNow);
    EXPECT_EQ(out.Error, "");
    EXPECT_EQ(out.Text, c.expected);
  }
}

// The plan is drawn only for a template that prints it: the database drawing
// is asked for then and only then, and every other document keeps its bytes.
TEST(RenderTemplate, PlanSketchOnlyWhereTheTemplatePrintsIt) {
  // The source lambda counts its calls, so each case can state how often the database drawing was
  // requested. Its drawing outlives every render.
  const TSurveyPointArray points = {MeasuredPoint("A&B", 1), MeasuredPoint("C", 2)};
  TPlanSketchDrawing drawing;
  TGisPolygonRow polygon;
  polygon.Name = "Kert";
  polygon.Vertices = {{245670, 650120}, {245690, 650120}, {245690, 650140}};
  drawing.Polygons.push_back(polygon);
  int asked = 0;
  const TPlanSketchDrawingSource source = [&]() -> const TPlanSketchDrawing& {
    ++asked;
    return drawing;
  };
  // The expected output comes from BuildPlanSketchSvg itself, so the cases check placement,
  // escaping and call count, not the SVG content.
  const std::string svg = BuildPlanSketchSvg(points, drawing);
  const std::string pointsOnly = BuildPlanSketchSvg(points, {});
  struct Case {
    const char* name;
    const char* tpl;
    bool html;
    bool withSource;
    int asks;
    std::string expected;
  } cases[] = {
      {"no plan: nothing asked", "<p>{{ProjectName}}</p>{{#POINTS}}{{PName}};{{/POINTS}}", true, true, 0,
       "<p>Tarnok2023</p>A&amp;B;C;"},
      {"plan in HTML, not escaped", "<div>{{PlanSketch}}</div>{{#POINTS}}{{/POINTS}}", true, true, 1,
       "<div>" + svg + "</div>"},
      {"plan in text mode too", "{{#POINTS}}{{/POINTS}}{{plansketch}}", false, true, 1, svg},
      {"twice, drawn once", "{{PlanSketch}}{{#POINTS}}{{/POINTS}}{{PlanSketch:12.3}}", true, true, 1, svg + svg},
      {"without a source: the points alone", "{{PlanSketch}}{{#POINTS}}{{/POINTS}}", true, false, 0, pointsOnly},
      {"inside the point block it stays", "{{#POINTS}}{{PlanSketch}}{{/POINTS}}", true, true, 0,
       "{{PlanSketch}}{{PlanSketch}}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset per case, so the asks column counts one render only.
    asked = 0;
    // Without a source the plan holds only the points, as pointsOnly shows.
    const TTemplateOutput out = c.withSource ? RenderTemplate(c.tpl, points, SampleHeader(), c.html, kNow, source)
                                             : RenderTemplate(c.tpl, points, SampleHeader(), c.html, kNow);
    EXPECT_EQ(out.Error, "");
    EXPECT_EQ(out.Text, c.expected);
    EXPECT_EQ(asked, c.asks);
  }
}

TEST(RenderTemplate, MissingPointBlockIsAnError) {
  // The cases are an empty template, no markers, an unclosed block, a close before the open, and
  // lower-case markers. Unlike PlanSketch, the POINTS marker name is case-sensitive.
  for (const char* tpl : {"", "no block", "{{#POINTS}} unclosed", "{{/POINTS}}{{#POINTS}}", "{{#points}}{{/points}}"}) {
    SCOPED_TRACE(tpl);
    const TTemplateOutput out = RenderTemplate(tpl, {MeasuredPoint("A", 1)}, SampleHeader(), false, kNow);
    EXPECT_EQ(out.Error, "A sablon nem tartalmaz érvényes {{#POINTS}}...{{/POINTS}} blokkot.");
    EXPECT_EQ(out.Text, "");
  }
}

// A point starts a new base when its base name differs exactly, case included, or when its
// latitude or longitude is more than 1e-7 from the previous point's. For example, 2.5e-7 after
// 3e-7 differs by only 0.5e-7, so no new base. An empty name after "bute" counts as a change.
TEST(RenderTemplate, NewBaseWhereTheReferenceStationChanges) {
  const std::string tpl =
      "{{#POINTS}}\r\n{{#IF_NEW_BASE}}\r\nBase: {{BaseName}}\r\n{{/IF_NEW_BASE}}\r\n{{PName}}\r\n{{/POINTS}}\r\n";
  struct Step {
    const char* name;
    const char* baseName;
    double latOffset, lonOffset;
    bool newBase;
  } steps[] = {
      {"first point", "BUTE", 0, 0, true},
      {"same station", "BUTE", 0, 0, false},
      {"within 1e-7", "BUTE", 0.9e-7, -0.9e-7, false},
      {"latitude moved", "BUTE", 3e-7, 0, true},
      {"back within tolerance of the previous", "BUTE", 2.5e-7, 0, false},
      {"longitude moved", "BUTE", 2.5e-7, 1e-6, true},
      {"name differs in case only", "bute", 2.5e-7, 1e-6, true},
      {"empty name", "", 2.5e-7, 1e-6, true},
  };
  TSurveyPointArray points;
  std::string expected;
  for (const auto& s : steps) {
    // Sequence numbers run from 1 in push order.
    TSurveyPoint p = MeasuredPoint(s.name, static_cast<int>(points.size()) + 1);
    p.BaseName = s.baseName;
    p.BaseLat += s.latOffset;
    p.BaseLon += s.lonOffset;
    // Height and mount point are not part of the comparison.
    p.BaseAlt = static_cast<double>(points.size());
    p.BaseMountPoint = std::to_string(points.size());
    points.push_back(p);
    if (s.newBase) expected += "Base: " + std::string(s.baseName) + "\r\n";
    expected += std::string(s.name) + "\r\n";
  }
  const TTemplateOutput out = RenderTemplate(tpl, points, SampleHeader(), false, kNow);
  EXPECT_EQ(out.Error, "");
  EXPECT_EQ(out.Text, expected);
}

TEST(RenderTemplate, StakeoutOnlyForMatchedCheckPoints) {
  const std::string tpl = "{{#POINTS}}{{PName}}{{#IF_STAKEOUT}}>{{StakeoutRefName}}{{/IF_STAKEOUT}};{{/POINTS}}";
  struct Case {
    bool check;
    int refSeq;
    bool printed;
  } cases[] = {{true, 1, true}, {true, 0, false}, {false, 1, false}, {false, 0, false}, {true, -1, false}};
  TSurveyPointArray points;
  std::string expected;
  for (const auto& c : cases) {
    TSurveyPoint p = MeasuredPoint("P" + std::to_string(points.size()), static_cast<int>(points.size()) + 1);
    p.IsCheckPoint = c.check;
    p.StakeoutRefSeq = c.refSeq;
    p.StakeoutRefName = "R";
    points.push_back(p);
    expected += p.PName + (c.printed ? ">R" : "") + ";";
  }
  EXPECT_EQ(RenderTemplate(tpl, points, SampleHeader(), false, kNow).Text, expected);
}

// Each name's first section is decided per row, and any later one stays verbatim. A is a new base,
// so it keeps "n". B has the same base, so the first section is dropped, yet the second still
// appears as text. Stakeout is false for both, so "s" is removed.
TEST(RenderTemplate, OnlyTheFirstConditionalSectionOfEachNameIsDecided) {
  const std::string tpl =
      "{{#POINTS}}{{#IF_NEW_BASE}}n{{/IF_NEW_BASE}}{{#IF_NEW_BASE}}m{{/IF_NEW_BASE}}"
      "{{#IF_STAKEOUT}}s{{/IF_STAKEOUT}}.{{/POINTS}}";
  const TSurveyPointArray points = {MeasuredPoint("A", 1), MeasuredPoint("B", 2)};
  EXPECT_EQ(RenderTemplate(tpl, points, SampleHeader(), false, kNow).Text,
            "n{{#IF_NEW_BASE}}m{{/IF_NEW_BASE}}.{{#IF_NEW_BASE}}m{{/IF_NEW_BASE}}.");
}

// The point block is parsed once per variant; whatever the template, the
// output must equal expanding each point's row with its full field map.
std::string ReferenceRender(const std::string& tpl, const TSurveyPointArray& points, bool html) {
  // Found is false when the template lacks a valid block, and the reference then reports an error.
  const TSectionSplit block = SplitSection(tpl, "POINTS");
  if (!block.Found) return "<error>";
  const TFieldMap header = BuildHeaderFields(SampleHeader(), kNow);
  std::string out = ExpandFields(block.Before, header, html);
  for (size_t i = 0; i < points.size(); ++i) {
    const TSurveyPoint& p = points[i];
    // The first point has no predecessor and so always starts a new base.
    const TSurveyPoint* prev = i ? &points[i - 1] : nullptr;
    const bool newBase = !prev || !(p.BaseName == prev->BaseName && std::fabs(p.BaseLat - prev->BaseLat) <= 1e-7 &&
                                    std::fabs(p.BaseLon - prev->BaseLon) <= 1e-7);
    // Each call decides the first section of its name only, which matches the behaviour tested
    // above.
    std::string row = ApplyConditionalSection(block.Inner, "IF_NEW_BASE", newBase);
    row = ApplyConditionalSection(row, "IF_STAKEOUT", p.IsCheckPoint && p.StakeoutRefSeq > 0);
    // A database-only point never opens the breach section, even when flagged.
    row = ApplyConditionalSection(row, "IF_BREACH", p.QualityBreach && !p.DatabaseOnly);
    row = ApplyConditionalSection(row, "IF_REPEATED", p.Replaced().Present);
    out += ExpandFields(row, BuildPointFields(p), html);
  }
  return out + ExpandFields(block.After, header, html);
}

// Random templates mix valid markers with stray braces, colons, unknown and lower-case field
// names, all three line-break forms and HTML-special characters. Even rounds wrap the text in a
// block, so many are valid. The other rounds only need some error whenever the reference finds no
// block.
TEST(RenderTemplate, MatchesExpandingEveryRowWithItsFieldMap) {
  const std::vector<std::string> pieces = {"{{",
                                           "}}",
                                           "{{#POINTS}}",
                                           "{{/POINTS}}",
                                           "{{#IF_NEW_BASE}}",
                                           "{{/IF_NEW_BASE}}",
                                           "{{#IF_STAKEOUT}}",
                                           "{{/IF_STAKEOUT}}",
                                           "{{PName}}",
                                           "{{pname:-7}}",
                                           "{{East:12.3}}",
                                           "{{Elev:9.2}}",
                                           "{{SeqNo:.2}}",
                                           "{{Lat}}",
                                           "{{CorrectionAge:6}}",
                                           "{{ProjectName}}",
                                           "{{Unknown:3}}",
                                           "{{BaseName}}",
                                           "{{dNorth:.4}}",
                                           "{{StakeoutRefName}}",
                                           "\r\n",
                                           "\n",
                                           "\r",
                                           "x",
                                           "<&\"'>",
                                           "{",
                                           "}",
                                           ":",
                                           "{{East:10.}}",
                                           "{{LocalTime:-10}}",
                                           "{{#IF_BREACH}}",
                                           "{{/IF_BREACH}}",
                                           "{{#IF_REPEATED}}",
                                           "{{/IF_REPEATED}}",
                                           "{{QualityVerdict}}",
                                           "{{PrevEast:.2}}",
                                           "{{RepeatInterval:-9}}"};
  TSurveyPointArray points;
  // Across the 12 points: indices 4 and 9 are database-only, every third uses another base, i % 4
  // == 1 marks check points, only 1 and 9 have references, i % 3 == 1 breaches, and 2 and 7 are
  // repeats.
  for (int i = 0; i < 12; ++i) {
    TSurveyPoint p = (i % 5 == 4) ? DatabaseOnlyPoint("D" + std::to_string(i), i + 1, i % 2 == 0)
                                  : MeasuredPoint("Ő<" + std::to_string(i), i + 1);
    if (i % 3 == 0) p.BaseName = "OTHER";
    p.IsCheckPoint = i % 4 == 1;
    p.StakeoutRefSeq = i % 8 == 1 ? i : 0;
    p.StakeoutRefName = "R&" + std::to_string(i);
    p.QualityBreach = i % 3 == 1;
    p.SetQualityVerdict(p.QualityBreach ? "HRMS > 0.030 m" : "");
    if (i % 5 == 2) {
      p.EditReplaced().Present = true;
      p.EditReplaced().East = 1.5 * i;
      p.EditRepeat().Present = true;
      p.EditRepeat().HasInterval = true;
      p.EditRepeat().IntervalDays = 0.01 * i;
    }
    points.push_back(p);
  }
  // A fixed seed makes every failing template reproducible from its trace.
  std::mt19937 rng(12345);
  for (int round = 0; round < 400; ++round) {
    std::string tpl;
    const int count = 1 + static_cast<int>(rng() % 25);
    for (int k = 0; k < count; ++k) tpl += pieces[rng() % pieces.size()];
    if (round % 2 == 0) tpl = "{{#POINTS}}" + tpl + "{{/POINTS}}" + tpl;
    for (bool html : {false, true}) {
      SCOPED_TRACE(tpl + (html ? " html" : ""));
      const TTemplateOutput out = RenderTemplate(tpl, points, SampleHeader(), html, kNow);
      const std::string expected = ReferenceRender(tpl, points, html);
      if (expected == "<error>") {
        EXPECT_FALSE(out.Error.empty());
      } else {
        EXPECT_EQ(out.Error, "");
        // ASSERT stops at the first mismatch instead of flooding the log with hundreds of
        // failures.
        ASSERT_EQ(out.Text, expected);
      }
    }
  }
}

// ---------------------------------------------------------------- files and extensions

class RenderDocumentTest : public ::testing::Test {
 protected:
  // The default template folder must exist before a test writes into it.
  void SetUp() override { fs::create_directories(programDir() / "Templates"); }
  fs::path programDir() const { return dir_.path() / "bin"; }
  // Creates missing folders, writes the file and returns a UTF-8 path, since the render functions
  // take path strings.
  std::string write(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    WriteFileAtomic(path, text);
    return PathToUtf8(path);
  }
  std::string writeDefault(std::string_view name, std::string_view text) {
    return write(programDir() / "Templates" / std::string(name), text);
  }
  // User templates live outside the program folder, so they never hide the defaults.
  std::string userTemplate(std::string_view name, std::string_view text) {
    return write(dir_.path() / "sablon" / std::string(name), text);
  }

  test::TempDir dir_;
  const TSurveyPointArray points_ = {MeasuredPoint("A", 1), MeasuredPoint("B", 2)};
};

TEST_F(RenderDocumentTest, DefaultTemplatesAndLineBreaks) {
  writeDefault("fieldbook_default.md.tpl", "H {{ProjectName}}\r\n{{#POINTS}}\r\n{{PName}}\r\n{{/POINTS}}\r\nF");
  writeDefault("points_default.txt.tpl", "L\n{{#POINTS}}\n{{SeqNo}} {{PName}}\r{{/POINTS}}\rvége\n\n");
  // An empty path, a missing file and a folder all fall back to the default template.
  for (const std::string& configured :
       {std::string(), PathToUtf8(dir_.path() / "missing.html.tpl"), PathToUtf8(dir_.path())}) {
    SCOPED_TRACE(configured);
    const TRenderResult fb = RenderFieldbook(points_, SampleHeader(), configured, programDir(), kNow);
    EXPECT_EQ(fb.Error, "");
    EXPECT_FALSE(fb.MakePdf);
    // Each lone \r and \n becomes \r\n, and a final \r\n is added when the text does not end with
    // a line break.
    EXPECT_EQ(fb.Text, "H Tarnok2023\r\nA\r\nB\r\nF\r\n");
    const TRenderResult pl = RenderPointsList(points_, SampleHeader(), configured, programDir(), kNow);
    EXPECT_EQ(pl.Error, "");
    // "vége\n\n" already ends with a break, so no extra one is added.
    EXPECT_EQ(pl.Text, "L\r\n1 A\r\n2 B\r\nvége\r\n\r\n");
  }
}

// Line breaks inside field values are normalised as well, and the final break is appended after
// the trailing "|".
TEST_F(RenderDocumentTest, LineBreaksInsideValuesAreNormalised) {
  const std::string path = userTemplate("v.txt.tpl", "{{#POINTS}}{{PName}}|{{/POINTS}}");
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"A", "A|\r\n"},           {"A\nB", "A\r\nB|\r\n"}, {"A\rB", "A\r\nB|\r\n"},
      {"A\r\nB", "A\r\nB|\r\n"}, {"A\n", "A\r\n|\r\n"},   {"A\r\n\r\n", "A\r\n\r\n|\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSurveyPointArray points = {MeasuredPoint(c.name, 1)};
    EXPECT_EQ(RenderPointsList(points, SampleHeader(), path, programDir(), kNow).Text, c.expected);
  }
  const std::string trailing = userTemplate("t.txt.tpl", "{{#POINTS}}{{PName}}{{/POINTS}}");
  TSurveyPointArray points = {MeasuredPoint("A\r", 1)};
  // The value's \r becomes the final \r\n, so none is added after it.
  EXPECT_EQ(RenderPointsList(points, SampleHeader(), trailing, programDir(), kNow).Text, "A\r\n");
  // An empty result stays empty, with no line break added.
  EXPECT_EQ(RenderPointsList({}, SampleHeader(), trailing, programDir(), kNow).Text, "");
}

// The configured file beats the default. Its ".html" part turns on escaping, so "B<1>" prints as
// "B&lt;1&gt;".
TEST_F(RenderDocumentTest, ConfiguredTemplateWins) {
  writeDefault("fieldbook_default.md.tpl", "default{{#POINTS}}{{/POINTS}}");
  const std::string path =
      userTemplate("jk.html.tpl", "<h1>{{ProjectName}}</h1>\n{{#POINTS}}\n<p>{{PName}}</p>\n{{/POINTS}}");
  TSurveyPointArray points = points_;
  points[1].PName = "B<1>";
  const TRenderResult fb = RenderFieldbook(points, SampleHeader(), path, programDir(), kNow);
  EXPECT_EQ(fb.Error, "");
  EXPECT_EQ(fb.Text, "<h1>Tarnok2023</h1>\r\n<p>A</p>\r\n<p>B&lt;1&gt;</p>\r\n");
  EXPECT_EQ(OutputExtension(path, "md"), "html");
  EXPECT_EQ("Tarnok2023.mjk." + OutputExtension(path, "md"), "Tarnok2023.mjk.html");
}

TEST_F(RenderDocumentTest, MissingTemplates) {
  const fs::path fieldbookDefault = programDir() / "Templates" / "fieldbook_default.md.tpl";
  const fs::path pointsDefault = programDir() / "Templates" / "points_default.txt.tpl";
  const TRenderResult fb = RenderFieldbook(points_, SampleHeader(), "/nincs/ilyen.md.tpl", programDir(), kNow);
  // Both templates are missing, so the error names the default path the fallback needed.
  EXPECT_EQ(fb.Error, "Nem található a jegyzőkönyv sablonfájl: " + PathToUtf8(fieldbookDefault));
  EXPECT_EQ(fb.Text, "");
  EXPECT_FALSE(fb.MakePdf);
  const TRenderResult pl = RenderPointsList(points_, SampleHeader(), "", programDir(), kNow);
  EXPECT_EQ(pl.Error, "Nem található a koordináta jegyzék sablonfájl: " + PathToUtf8(pointsDefault));
  EXPECT_EQ(pl.Text, "");
}

TEST_F(RenderDocumentTest, UnreadableTemplate) {
  // A regular file whose first byte cannot be read: the process's own memory
  // at address 0.
  const std::string path = "/proc/self/mem";
  if (!FileExists(path)) GTEST_SKIP() << "no " << path;
  const TRenderResult r = RenderFieldbook(points_, SampleHeader(), path, programDir(), kNow);
  // rfind(..., 0) == 0 is a starts-with test: after the fixed prefix, the read error's own text
  // may vary.
  EXPECT_EQ(r.Error.rfind("Nem sikerült betölteni a sablonfájlt (/proc/self/mem): Nem sikerült beolvasni", 0), 0u)
      << r.Error;
  EXPECT_EQ(r.Text, "");
  EXPECT_FALSE(r.MakePdf);
}

TEST_F(RenderDocumentTest, TemplateWithoutPointBlock) {
  // The unclosed block is an error, even though the PDF marker comes first.
  const std::string path = userTemplate("rossz.txt.tpl", "{{#MAKEPDF}}\r\n{{#POINTS}} nincs lezárva");
  const TRenderResult r = RenderPointsList(points_, SampleHeader(), path, programDir(), kNow);
  EXPECT_EQ(r.Error, "A sablon nem tartalmaz érvényes {{#POINTS}}...{{/POINTS}} blokkot.");
  EXPECT_EQ(r.Text, "");
}

// Every MAKEPDF marker is removed, even inside the block or repeated, and MakePdf is set. The line
// break after this marker stays, unlike after section markers. The lower-case form is not
// recognised and stays as text.
TEST_F(RenderDocumentTest, PdfMarker) {
  struct Case {
    const char* tpl;
    bool pdf;
    const char* expected;
  } cases[] = {
      {"{{#MAKEPDF}}\nH\n{{#POINTS}}\n{{PName}}\n{{/POINTS}}", true, "\r\nH\r\nA\r\nB\r\n"},
      {"H\n{{#POINTS}}\n{{PName}}{{#MAKEPDF}}\n{{/POINTS}}F{{#MAKEPDF}}{{#MAKEPDF}}", true, "H\r\nA\r\nB\r\nF\r\n"},
      {"H{{#makepdf}}\n{{#POINTS}}\n{{PName}}\n{{/POINTS}}", false, "H{{#makepdf}}\r\nA\r\nB\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tpl);
    const std::string path = userTemplate("pdf.txt.tpl", c.tpl);
    const TRenderResult r = RenderPointsList(points_, SampleHeader(), path, programDir(), kNow);
    EXPECT_EQ(r.Error, "");
    EXPECT_EQ(r.MakePdf, c.pdf);
    EXPECT_EQ(r.Text, c.expected);
  }
}

TEST_F(RenderDocumentTest, Utf8SignatureIsNotPartOfTheDocument) {
  const std::string path = userTemplate("bom.txt.tpl", "\xEF\xBB\xBFÉ{{#POINTS}}{{PName}}{{/POINTS}}");
  // The signature bytes at the start are dropped, so the document begins with "É".
  EXPECT_EQ(RenderPointsList(points_, SampleHeader(), path, programDir(), kNow).Text, "ÉAB\r\n");
}

// HTML mode needs an "html" or "htm" part before ".tpl", matched without regard to case. "xhtml"
// does not count, and neither does "html.tpl", which has no such part.
TEST_F(RenderDocumentTest, HtmlModeFollowsTheOutputExtension) {
  struct Case {
    const char* name;
    bool html;
  } cases[] = {{"a.html.tpl", true}, {"a.HTM.tpl", true},    {"a.Html.tpl", true}, {"a.md.tpl", false},
               {"a.tpl", false},     {"a.xhtml.tpl", false}, {"html.tpl", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = userTemplate(c.name, "{{#POINTS}}{{PName}}{{/POINTS}}");
    TSurveyPointArray points = {MeasuredPoint("<&>", 1)};
    const TRenderResult r = RenderFieldbook(points, SampleHeader(), path, programDir(), kNow);
    EXPECT_EQ(r.Text, c.html ? "&lt;&amp;&gt;\r\n" : "<&>\r\n");
  }
}

// The output extension is the part before ".tpl", with its case kept. A name without that part, a
// name not ending in ".tpl", "..tpl" and a missing file all give the default.
TEST_F(RenderDocumentTest, OutputExtension) {
  struct Case {
    const char* file;  // created in the user's folder; nullptr: path left missing
    const char* defaultExt;
    const char* expected;
  } cases[] = {
      {"jk.html.tpl", "md", "html"}, {"lista.TXT.tpl", "txt", "TXT"}, {"lista.tpl", "md", "md"},
      {"lista.tpl", "txt", "txt"},   {"a.b.c.tpl", "md", "c"},        {"lista.csv", "txt", "txt"},
      {"..tpl", "txt", "txt"},       {nullptr, "md", "md"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(missing)");
    const std::string path = c.file ? userTemplate(c.file, "x") : PathToUtf8(dir_.path() / "sablon" / "nincs.html.tpl");
    EXPECT_EQ(OutputExtension(path, c.defaultExt), c.expected);
  }
  EXPECT_EQ(OutputExtension("", "md"), "md");
  EXPECT_EQ("Tarnok2023.pnt." + OutputExtension(userTemplate("lista.TXT.tpl", "x"), "txt"), "Tarnok2023.pnt.TXT");
}

// The name alone is examined, with either separator. Dots in folder names are ignored and ".TPL"
// matches in any case.
TEST(TemplateOutputExtension, Names) {
  struct Case {
    const char* path;
    const char* ext;
  } cases[] = {
      {"C:\\sablon\\jk.html.tpl", "html"},
      {"/x/y.z/lista.tpl", ""},
      {"/x.html/lista.tpl", ""},
      {"jk.html.tpl", "html"},
      {".html.tpl", "html"},
      {"", ""},
      {"noext", ""},
      {"a.md.TPL", "md"},
      {"dir\\.tpl", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(TemplateOutputExtension(c.path), c.ext);
  }
}

TEST(ResolveTemplatePath, ConfiguredOrDefault) {
  test::TempDir dir;
  const std::string user = PathToUtf8(dir.path() / "sajat.md.tpl");
  WriteFileAtomic(user, "x");
  const fs::path program = dir.path() / "bin";
  const std::string fallback = PathToUtf8(program / "Templates" / "fieldbook_default.md.tpl");
  // An existing regular file is returned as given. Empty, missing and folder paths give the
  // default name in the program's Templates folder.
  EXPECT_EQ(ResolveTemplatePath(user, kFieldbookDefaultTemplate, program), user);
  EXPECT_EQ(ResolveTemplatePath("", kFieldbookDefaultTemplate, program), fallback);
  EXPECT_EQ(ResolveTemplatePath(user + ".missing", kFieldbookDefaultTemplate, program), fallback);
  EXPECT_EQ(ResolveTemplatePath(PathToUtf8(dir.path()), kFieldbookDefaultTemplate, program), fallback);
}

// Empty paths and empty files count as usable. Otherwise the message starts with a prefix for each
// kind of problem, built around the caller's document word, and includes the path. A path under a
// regular file is reported as not found.
TEST(TemplateFileProblem, WhatAnExplicitTemplateCanBe) {
  test::TempDir dir;
  const std::string good = PathToUtf8(dir.path() / "sajat.md.tpl");
  WriteFileAtomic(good, "{{#POINTS}}{{/POINTS}}");
  const std::string empty = PathToUtf8(dir.path() / "ures.md.tpl");
  WriteFileAtomic(empty, "");
  const std::string missing = PathToUtf8(dir.path() / "nincs.md.tpl");
  const std::string folder = PathToUtf8(dir.path());
  const std::string under = good + "/x.tpl";
  struct Case {
    std::string path;
    std::string expectedStart;  // empty: usable
  } cases[] = {
      {"", ""},
      {good, ""},
      {empty, ""},
      {missing, "A megadott jegyzőkönyv sablon nem található: " + missing},
      {folder, "A megadott jegyzőkönyv sablon egy mappa, nem sablonfájl: " + folder},
#ifndef _WIN32  // a device is no file on Windows
      {"/dev/null", "A megadott jegyzőkönyv sablon nem közönséges fájl: /dev/null"},
#endif
      {under, "A megadott jegyzőkönyv sablon nem található: " + under},
      // A regular file whose first byte cannot be read, even by the superuser.
      {"/proc/self/mem", "A megadott jegyzőkönyv sablon nem olvasható: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The /proc case is skipped where that file does not exist.
    if (c.path.rfind("/proc", 0) == 0 && !FileExists(c.path)) continue;
    const std::string problem = TemplateFileProblem(c.path, "jegyzőkönyv");
    if (c.expectedStart.empty()) {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_EQ(problem.rfind(c.expectedStart, 0), 0u) << problem;
      EXPECT_NE(problem.find(c.path), std::string::npos) << "names the path: " << problem;
    }
  }
}

}  // namespace
}  // namespace velmaro
