// Templates that print none of the provenance, accuracy and picture fields
// make the same bytes as they did before those fields existed: the coordinate
// lists shipped beside the program that do not print them, the text one as it
// was shipped before (now a user's template), and a user's field book that
// uses every older feature (point block conditions, the comparison table, the
// plan).
// The expected bytes were rendered by the program before the fields were
// added (unchanged_documents_expected.inc); VELMARO_CAPTURE_UNCHANGED=DIR
// writes the current bytes into DIR to make that file again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "common/file_io.hpp"
#include "report/report_template.hpp"
#include "report/report_test_support.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

#include "report/unchanged_documents_expected.inc"

using test::At;
using test::DatabaseOnlyPoint;
using test::MeasuredPoint;

const TDateTime kNow = At(2024, 3, 5, 14, 7, 9);

TFieldbookHeader Header() {
  TFieldbookHeader h;
  h.ProjectName = "Tárnok <2023> & \"B\"";
  h.OperatorName = "Kovács Éva";
  h.VitelLicense = "V-1234";
  h.InstrumentType = "LMX9";
  h.InstrumentSerial = "LMX9123456";
  return h;
}

// A plain point, a repeat measured ten minutes after the point it replaced,
// a matched and an unmatched check point, a point beyond the limits and one
// known only from the database.
TSurveyPointArray Points() {
  TSurveyPointArray pts = {MeasuredPoint("A", 1),    MeasuredPoint("R|1", 2), MeasuredPoint("ELL1", 3),
                           MeasuredPoint("ELL2", 4), MeasuredPoint("B;2", 5), DatabaseOnlyPoint("DB1", 6, true)};
  TSurveyPoint& r = pts[1];
  r.LocalDateTime = At(2023, 6, 26, 10, 40, 0);
  r.EditReplaced().Present = true;
  r.EditReplaced().North = r.North + 0.012;
  r.EditReplaced().East = r.East - 0.021;
  r.EditReplaced().Elev = r.Elev + 0.03;
  r.EditReplaced().LocalDateTime = r.LocalDateTime - 10.0 / 1440;
  r.EditReplaced().Solution = "FIX";
  r.EditReplaced().HRMS = 0.011;
  r.EditRepeat().Present = true;
  r.EditRepeat().dNorth = 0.012;
  r.EditRepeat().dEast = -0.021;
  r.EditRepeat().dElev = 0.03;
  r.EditRepeat().Distance = 0.0241868;
  r.EditRepeat().HasInterval = true;
  r.EditRepeat().IntervalDays = 10.0 / 1440;
  r.EditRepeat().Verdict = "megfelel";
  TSurveyPoint& k = pts[2];
  k.IsCheckPoint = true;
  k.StakeoutRefSeq = 1;
  k.StakeoutRefName = "A";
  k.dNorth = k.EditCheck().dNorth = 0.03;
  k.dEast = k.EditCheck().dEast = -0.04;
  k.dElev = k.EditCheck().dElev = 0.09;
  k.EditCheck().Present = true;
  k.EditCheck().Distance = 0.05;
  k.EditCheck().Fail = true;
  k.EditCheck().Verdict = "ΔH > 0.080 m";
  pts[3].IsCheckPoint = true;
  pts[4].HRMS = 0.045;
  pts[4].Solution = "FLOAT";
  pts[4].QualityBreach = true;
  pts[4].SetQualityVerdict("HRMS > 0.030 m; FLOAT");
  return pts;
}

constexpr std::string_view kUserFieldbook =
    "# {{ProjectName}} ({{GeneratedAt}})\r\n"
    "{{OperatorName}} {{VitelLicense}} {{InstrumentType}} {{InstrumentSerial}} {{Unknown}}\r\n"
    "{{PointCount}} {{MeasuredCount}} {{FixCount}}/{{FloatCount}}/{{OtherSolutionCount}} "
    "{{WorstHRMS}} {{WorstHRMSPoint}} {{WorstVRMS:8.4}} {{WorstPDOP}} {{BreachCount}}\r\n"
    "{{#POINTS}}\r\n"
    "{{#IF_NEW_BASE}}== {{BaseName}} {{BaseMountPoint}}\r\n{{/IF_NEW_BASE}}\r\n"
    "{{SeqNo:4}} {{PName:-8}} {{East:12.3}} {{North:,}} {{Elev}} {{HRMS}} {{VRMS}} {{LocalTime}} {{QualityVerdict}}\r\n"
    "{{#IF_REPEATED}}  első {{PrevEast}} {{RepeatDist}} {{RepeatInterval}} {{RepeatVerdict}}\r\n{{/IF_REPEATED}}\r\n"
    "{{#IF_STAKEOUT}}  ell. {{StakeoutRefName}} {{CheckDist}} {{CheckVerdict}}\r\n{{/IF_STAKEOUT}}\r\n"
    "{{#IF_BREACH}}  !! {{QualityVerdict}}\r\n{{/IF_BREACH}}\r\n"
    "{{/POINTS}}\r\n"
    "{{#IF_BREACHES}}Túllépés: {{BreachCount}}\r\n{{/IF_BREACHES}}\r\n"
    "{{#IF_COMPARISONS}}{{ComparisonCount}} / {{ComparisonFailCount}}\r\n"
    "{{#COMPARISONS}}{{CmpKind}} {{CmpPName}} {{CmpRef}} {{CmpDist}} {{CmpdElev}} {{CmpInterval}} {{CmpVerdict}}"
    "{{#IF_FAIL}} HIBA{{/IF_FAIL}}\r\n{{/COMPARISONS}}{{/IF_COMPARISONS}}\r\n"
    "{{PlanSketch}}\r\n";

struct TCase {
  std::string_view Name;
  std::string_view Expected;
};

std::string Rendered(std::string_view name, const test::TempDir& dir) {
  const TSurveyPointArray points = Points();
  if (name == "user.html" || name == "user.md" || name == "points_default.txt.tpl") {
    const bool oldList = name == "points_default.txt.tpl";
    const fs::path path =
        dir.path() / PathFromUtf8(oldList ? std::string("points_old.txt.tpl")
                                          : std::string("fieldbook_user.") + std::string(name) + ".tpl");
    WriteFileAtomic(path, oldList ? kOldPointsDefaultTemplate : kUserFieldbook);
    if (oldList) {
      const TRenderResult r = RenderPointsList(points, Header(), PathToUtf8(path), ExecutableDir(), kNow);
      EXPECT_EQ(r.Error, "");
      return r.Text;
    }
    const TRenderResult r = RenderFieldbook(points, Header(), PathToUtf8(path), ExecutableDir(), kNow);
    EXPECT_EQ(r.Error, "");
    return r.Text;
  }
  const fs::path path = ExecutableDir() / "Templates" / PathFromUtf8(name);
  const TRenderResult r = RenderPointsList(points, Header(), PathToUtf8(path), ExecutableDir(), kNow);
  EXPECT_EQ(r.Error, "");
  return r.Text;
}

TEST(UnchangedDocuments, TemplatesWithoutTheNewFieldsKeepTheirBytes) {
  const TCase cases[] = {
      {"points_default.txt.tpl", kExpectedPointsDefault},
      {"points_a4.html.tpl", kExpectedPointsA4},
      {"points_table.csv.tpl", kExpectedPointsTable},
      {"user.html", kExpectedUserHtml},
      {"user.md", kExpectedUserMd},
  };
  const test::TempDir dir;
  const char* capture = std::getenv("VELMARO_CAPTURE_UNCHANGED");
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name));
    const std::string text = Rendered(c.Name, dir);
    if (capture != nullptr && *capture != '\0')
      WriteFileAtomic(PathFromUtf8(capture) / PathFromUtf8(std::string(c.Name) + ".out"), text);
    EXPECT_EQ(text, c.Expected);
  }
}

}  // namespace
}  // namespace velmaro
