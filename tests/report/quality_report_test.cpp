// The quality summary, the breach and repeat sections of the point block and
// the comparison table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "report/report_template.hpp"
#include "report/report_test_support.hpp"

namespace velmaro {
namespace {

using test::At;
using test::DatabaseOnlyPoint;
using test::MeasuredPoint;

// A fixed render time, passed to every render, so any generated-at value in the output never
// depends on the clock.
const TDateTime kNow = At(2024, 3, 5, 14, 7, 9);

// Renders with an empty fieldbook header. A renderer error fails the test through a non-fatal
// EXPECT, and the text is still returned, so the caller's comparison also runs.
std::string Render(const std::string& tpl, const TSurveyPointArray& points, bool html = false) {
  const TTemplateOutput out = RenderTemplate(tpl, points, TFieldbookHeader{}, html, kNow);
  EXPECT_EQ(out.Error, "");
  return out.Text;
}

// A measured point flagged as a quality breach. The verdict text goes through SetQualityVerdict
// and the flag is set directly; its solution is left as MeasuredPoint gives it, so it still counts
// as a fix.
TSurveyPoint Breaching(const std::string& name, int seqNo, const std::string& verdict) {
  TSurveyPoint p = MeasuredPoint(name, seqNo);
  p.SetQualityVerdict(verdict);
  p.QualityBreach = true;
  return p;
}

// A point measured twice. The earlier record lies 0.01 m north, 0.02 m west and one hour before,
// with a FLOAT solution. The repeat record holds the same differences. When fail is true it adds a
// 0.2 m height difference and the failing verdict text.
TSurveyPoint Repeated(const std::string& name, int seqNo, bool fail) {
  TSurveyPoint p = MeasuredPoint(name, seqNo);
  p.EditReplaced().Present = true;
  p.EditReplaced().North = p.North + 0.01;
  p.EditReplaced().East = p.East - 0.02;
  p.EditReplaced().Elev = p.Elev;
  // 1.0 / 24 of a day is one hour, which later renders as 01:00:00.
  p.EditReplaced().LocalDateTime = p.LocalDateTime - 1.0 / 24;
  p.EditReplaced().Solution = "FLOAT";
  p.EditRepeat().Present = true;
  p.EditRepeat().dNorth = 0.01;
  p.EditRepeat().dEast = -0.02;
  p.EditRepeat().dElev = fail ? 0.2 : 0;
  // The horizontal distance of the two differences: sqrt(0.01² + 0.02²) = sqrt(0.0005) ≈ 0.02236,
  // printed to three decimals as 0.022.
  p.EditRepeat().Distance = std::sqrt(0.0005);
  p.EditRepeat().HasInterval = true;
  p.EditRepeat().IntervalDays = 1.0 / 24;
  p.EditRepeat().Fail = fail;
  p.EditRepeat().Verdict = fail ? "ΔH > 0.080 m" : "megfelel";
  return p;
}

// A check point matched to reference refSeq/refName. Offsets of 0.03 m north and 0.04 m east give
// a 0.05 m distance (a 3-4-5 triangle). They are written both on the point and on its check
// record. No interval is set, so the interval column stays empty.
TSurveyPoint Check(const std::string& name, int seqNo, int refSeq, const std::string& refName) {
  TSurveyPoint p = MeasuredPoint(name, seqNo);
  p.IsCheckPoint = true;
  p.StakeoutRefSeq = refSeq;
  p.StakeoutRefName = refName;
  p.dNorth = p.EditCheck().dNorth = 0.03;
  p.dEast = p.EditCheck().dEast = 0.04;
  p.EditCheck().Present = true;
  p.EditCheck().Distance = 0.05;
  p.EditCheck().Verdict = "megfelel";
  return p;
}

// Each figure comes from one case. Six of the seven points are measured, because D is
// database-only. A, R, K and U keep the default FIX, B is FLOAT and C is the one other solution. A
// NaN PDOP is skipped, so A's 2.5 beats the default 1.6 of the others.
TEST(SummariseQuality, Figures) {
  TSurveyPoint a = MeasuredPoint("A", 1);
  a.HRMS = 0.020;
  a.PDOP = 2.5;
  TSurveyPoint b = Breaching("B", 2, "FLOAT");
  b.Solution = "FLOAT";
  b.HRMS = 0.040;
  b.VRMS = 0.090;
  TSurveyPoint c = MeasuredPoint("C", 3);
  c.Solution = "DGPS";
  c.HRMS = 0.040;  // as bad as B: the first one named
  c.PDOP = std::numeric_limits<double>::quiet_NaN();
  TSurveyPoint r = Repeated("R", 4, true);
  TSurveyPoint k = Check("K", 5, 1, "A");
  k.EditCheck().Fail = true;
  TSurveyPoint unmatched = MeasuredPoint("U", 6);
  unmatched.IsCheckPoint = true;  // no reference found: not a comparison
  TSurveyPoint d = DatabaseOnlyPoint("D", 7, true);
  d.HRMS = 9;  // never counted for a point without a measurement
  // D's flag does not reach BreachCount, which counts only B.
  d.QualityBreach = true;
  // Point order matters: the HRMS tie between B and C goes to the earlier point.
  const TQualitySummary s = SummariseQuality(TSurveyPointArray{a, b, c, r, k, unmatched, d});
  EXPECT_EQ(s.PointCount, 7);
  EXPECT_EQ(s.MeasuredCount, 6);
  EXPECT_EQ(s.FixCount, 4);
  EXPECT_EQ(s.FloatCount, 1);
  EXPECT_EQ(s.OtherSolutionCount, 1);
  EXPECT_TRUE(s.HasWorstHRMS);
  EXPECT_EQ(s.WorstHRMS, 0.040);
  EXPECT_EQ(s.WorstHRMSPoint, "B");
  EXPECT_EQ(s.WorstVRMS, 0.090);
  EXPECT_EQ(s.WorstVRMSPoint, "B");
  EXPECT_EQ(s.WorstPDOP, 2.5);
  EXPECT_EQ(s.WorstPDOPPoint, "A");
  EXPECT_EQ(s.BreachCount, 1);
  EXPECT_EQ(s.RepeatCount, 1);
  EXPECT_EQ(s.RepeatFailCount, 1);
  EXPECT_EQ(s.CheckCount, 1);
  EXPECT_EQ(s.CheckFailCount, 1);
  EXPECT_EQ(s.CheckUnmatchedCount, 1);
}

// With nothing measured, the worst-value fields stay unset and render empty, while the counts
// render as 0.
TEST(SummariseQuality, NoMeasuredPoints) {
  const TQualitySummary s = SummariseQuality(TSurveyPointArray{DatabaseOnlyPoint("D", 1, false)});
  EXPECT_EQ(s.PointCount, 1);
  EXPECT_EQ(s.MeasuredCount, 0);
  EXPECT_FALSE(s.HasWorstHRMS);
  // The empty point block leaves nothing, so only the summary line before it appears.
  EXPECT_EQ(Render("{{WorstHRMS}}|{{WorstHRMSPoint}}|{{BreachCount}}\r\n{{#POINTS}}{{/POINTS}}",
                   {DatabaseOnlyPoint("D", 1, false)}),
            "||0\r\n");
}

// Summary fields expand both before and after the point block. WorstHRMS 0.0456 prints as 0.046 by
// default and as 0.0 with the ".1" spec. ComparisonCount is 1 because only R is repeated, and
// ComparisonFailCount is 0 because R passes.
TEST(RenderTemplate, SummaryFieldsOutsideThePointBlock) {
  TSurveyPoint b = Breaching("B", 2, "HRMS > 0.030 m");
  b.HRMS = 0.0456;
  const std::string out = Render(
      "{{PointCount}} {{MeasuredCount}} {{FixCount}}/{{FloatCount}}/{{OtherSolutionCount}} {{WorstHRMS}} "
      "{{WorstHRMSPoint}} {{WorstHRMS:.1}} {{BreachCount}} {{ComparisonCount}} {{ComparisonFailCount}}\r\n"
      "{{#POINTS}}{{/POINTS}}{{BreachCount}}",
      {MeasuredPoint("A", 1), b, Repeated("R", 3, false)});
  // The figures read 3/0/0 because Breaching changes only the verdict and the flag, so B keeps its
  // FIX solution.
  EXPECT_EQ(out, "3 3 3/0/0 0.046 B 0.0 1 1 0\r\n1");
}

// Section markers on lines of their own leave no blank lines, whether the section is kept or
// dropped.
TEST(RenderTemplate, BreachAndRepeatSectionsPerPoint) {
  const std::string tpl =
      "{{#POINTS}}\r\n"
      "{{PName}} [{{QualityBreach}}]\r\n"
      "{{#IF_BREACH}}\r\n"
      "  ! {{QualityVerdict}}\r\n"
      "{{/IF_BREACH}}\r\n"
      "{{#IF_REPEATED}}\r\n"
      "  first {{PrevEast:.3}} {{PrevSolution}} d={{RepeatDist}} t={{RepeatInterval}} {{RepeatVerdict}}\r\n"
      "{{/IF_REPEATED}}\r\n"
      "{{/POINTS}}\r\n";
  TSurveyPoint db = DatabaseOnlyPoint("D", 4, true);
  // So D renders with the non-breach text, like A.
  db.QualityBreach = true;  // a point without a measurement is never marked
  const std::string out =
      Render(tpl, {MeasuredPoint("A", 1), Breaching("B", 2, "HRMS > 0.030 m; FLOAT"), Repeated("R", 3, true), db});
  // PrevEast is B's east minus 0.02: 650126.457 − 0.02 = 650126.437. The distance and interval
  // come from the Repeated record: 0.022 and 01:00:00.
  EXPECT_EQ(out,
            "A [Nem]\r\n"
            "B [Igen]\r\n"
            "  ! HRMS > 0.030 m; FLOAT\r\n"
            "R [Nem]\r\n"
            "  first 650126.437 FLOAT d=0.022 t=01:00:00 ΔH > 0.080 m\r\n"
            "D [Nem]\r\n");
}

// A database-only point gets a fixed verdict text, and its previous-measurement and check fields
// render empty.
TEST(RenderTemplate, DatabaseOnlyPointVerdict) {
  EXPECT_EQ(
      Render("{{#POINTS}}{{QualityVerdict}}|{{PrevEast}}|{{CheckDist}}{{/POINTS}}", {DatabaseOnlyPoint("D", 1, false)}),
      "nincs mérés||");
}

// The table has one row per repeat and one per matched check, in point order. A point that is both
// gives two rows, the repeat first. A repeat row names the point itself as its reference, for
// example "3.R". Point fields such as PName are not expanded inside the table, so they stay
// verbatim.
TEST(RenderTemplate, ComparisonTable) {
  const std::string tpl =
      "{{#IF_COMPARISONS}}\r\n"
      "Összevetés ({{ComparisonCount}}):\r\n"
      "{{#COMPARISONS}}\r\n"
      "{{CmpSeqNo}} {{CmpPName}} {{CmpKind}} {{CmpRefSeq}}.{{CmpRefName}} {{CmpdEast}} {{CmpdNorth}} [{{CmpdElev}}] "
      "{{CmpDist}} [{{CmpInterval}}] {{CmpVerdict}}{{#IF_FAIL}} HIBA{{/IF_FAIL}} {{PName}}\r\n"
      "{{/COMPARISONS}}\r\n"
      "{{/IF_COMPARISONS}}\r\n"
      "{{#POINTS}}{{/POINTS}}"
      "{{#IF_BREACHES}}\r\n"
      "FIGYELEM {{BreachCount}}\r\n"
      "{{/IF_BREACHES}}\r\n"
      "vége\r\n";
  // K2 carries a repeat and a check. Its check record is copied from a Check() point, and HasElev
  // is then cleared so that its height column in the check row prints empty.
  TSurveyPoint both = Repeated("K2", 5, false);
  const TSurveyPoint check = Check("K2", 5, 2, "B");
  both.IsCheckPoint = true;
  both.StakeoutRefSeq = check.StakeoutRefSeq;
  both.StakeoutRefName = check.StakeoutRefName;
  both.EditCheck() = check.Check();
  both.EditCheck().HasElev = false;
  EXPECT_EQ(Render(tpl, {MeasuredPoint("A", 1), Repeated("R", 3, true), Check("K", 4, 1, "A"), both}),
            "Összevetés (4):\r\n"
            "3 R ismételt 3.R -0.020 0.010 [0.200] 0.022 [01:00:00] ΔH > 0.080 m HIBA {{PName}}\r\n"
            "4 K ellenőrző 1.A 0.040 0.030 [0.000] 0.050 [] megfelel {{PName}}\r\n"
            "5 K2 ismételt 5.K2 -0.020 0.010 [0.000] 0.022 [01:00:00] megfelel {{PName}}\r\n"
            "5 K2 ellenőrző 2.B 0.040 0.030 [] 0.050 [] megfelel {{PName}}\r\n"
            "vége\r\n");
  // Without pairs or breaches the conditional parts leave nothing behind.
  EXPECT_EQ(Render(tpl, {MeasuredPoint("A", 1)}), "vége\r\n");
  // A breach alone brings in the warning section with its count, while the comparison section
  // still leaves nothing.
  EXPECT_EQ(Render(tpl, {Breaching("A", 1, "FLOAT")}), "FIGYELEM 1\r\nvége\r\n");
}

// Every check point has its row, so that a check that checked nothing shows:
// one without a reference says so and is counted apart.
TEST(RenderTemplate, ComparisonTableListsEveryCheckPoint) {
  // Expected figures: only K is a matched check, so CheckCount is 1. U, S and the database-only D
  // are unmatched, so CheckUnmatchedCount is 3. The comparisons are K's check and R's repeat, so
  // ComparisonCount is 2. Unmatched rows print empty values and the no-reference verdict but add
  // nothing to ComparisonCount.
  const std::string tpl =
      "{{CheckCount}} {{CheckUnmatchedCount}} {{ComparisonCount}}\r\n"
      "{{#IF_COMPARISONS}}\r\n"
      "{{#COMPARISONS}}\r\n"
      "{{CmpSeqNo}}. {{CmpPName}} {{CmpKind}} [{{CmpRef}}] [{{CmpRefSeq}}|{{CmpRefName}}] [{{CmpdEast}}|{{CmpdNorth}}|"
      "{{CmpdElev}}|{{CmpDist}}|{{CmpInterval}}] {{CmpVerdict}}{{#IF_FAIL}} HIBA{{/IF_FAIL}} {{CmpFail}}\r\n"
      "{{/COMPARISONS}}\r\n"
      "{{/IF_COMPARISONS}}\r\n"
      "{{#POINTS}}{{/POINTS}}";
  TSurveyPoint unmatched = MeasuredPoint("U", 3);
  unmatched.IsCheckPoint = true;
  TSurveyPoint stray = MeasuredPoint("S", 5);  // a reference number without a comparison
  stray.IsCheckPoint = true;
  stray.StakeoutRefSeq = 1;
  TSurveyPoint database = DatabaseOnlyPoint("D", 6, true);
  database.IsCheckPoint = true;
  EXPECT_EQ(
      Render(tpl, {MeasuredPoint("A", 1), Check("K", 2, 1, "A"), unmatched, Repeated("R", 4, false), stray, database}),
      "1 3 2\r\n"
      "2. K ellenőrző [1. A] [1|A] [0.040|0.030|0.000|0.050|] megfelel Nem\r\n"
      "3. U ellenőrző [] [|] [||||] nincs referencia Nem\r\n"
      "4. R ismételt [4. R] [4|R] [-0.020|0.010|0.000|0.022|01:00:00] megfelel Nem\r\n"
      "5. S ellenőrző [] [|] [||||] nincs referencia Nem\r\n"
      "6. D ellenőrző [] [|] [||||] nincs referencia Nem\r\n");
  // A document whose only check found nothing still has the table.
  EXPECT_EQ(Render(tpl, {MeasuredPoint("A", 1), unmatched}),
            "0 1 0\r\n3. U ellenőrző [] [|] [||||] nincs referencia Nem\r\n");
}

// Table values are HTML-escaped like point values.
TEST(RenderTemplate, ComparisonValuesAreEscapedInHtml) {
  TSurveyPoint r = Repeated("<R&>", 1, false);
  EXPECT_EQ(Render("{{#COMPARISONS}}{{CmpPName}}{{/COMPARISONS}}{{#POINTS}}{{/POINTS}}", {r}, true), "&lt;R&amp;&gt;");
}

// Days become HH:MM:SS with a day-count prefix past 24 hours and a sign for negative spans.
// Sub-second parts round down to the second here, as 0.4 s gives 00:00:00. NaN gives an empty
// text.
TEST(FormatInterval, Spans) {
  const std::pair<double, const char*> cases[] = {
      {0, "00:00:00"},
      {1.0 / 86400, "00:00:01"},
      {1.0 / 24 + 15.0 / 86400, "01:00:15"},
      {1 + 2.0 / 24, "1 nap 02:00:00"},
      {-30.0 / 86400, "-00:00:30"},
      {0.4 / 86400, "00:00:00"},
      {std::numeric_limits<double>::quiet_NaN(), ""},
  };
  for (const auto& [days, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(FormatInterval(days), text);
  }
}

// A template that uses none of the quality sections prints what it printed
// before, whatever the points carry.
TEST(RenderTemplate, TemplatesWithoutQualityTagsAreUnchanged) {
  const std::string tpl = "H {{ProjectName}}\r\n{{#POINTS}}\r\n{{PName}} {{East:.3}}\r\n{{/POINTS}}\r\nF\r\n";
  const TSurveyPointArray plain = {MeasuredPoint("A", 1), MeasuredPoint("B", 2)};
  const TSurveyPointArray marked = {Breaching("A", 1, "FLOAT"), Repeated("B", 2, true)};
  // The quality flags and repeat records on the marked points change nothing here, because the
  // template reads only the project name and plain point fields.
  EXPECT_EQ(Render(tpl, marked), Render(tpl, plain));
}

}  // namespace
}  // namespace velmaro
