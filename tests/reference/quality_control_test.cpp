// The tolerances and the verdicts on points and on pairs of determinations.
#include "reference/quality_control.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace velmaro {
namespace {

// A NaN fails every comparison, so a check written as value > limit alone would let it pass; the
// cases below expect it to be called invalid.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A measured point well within the default limits.
TSurveyPoint GoodPoint() {
  TSurveyPoint p;
  p.PName = "P1";
  p.Solution = "FIX";
  p.HRMS = 0.010;
  p.VRMS = 0.020;
  p.PDOP = 1.5;
  p.SatUsed = 12;
  p.Epoch = 10;
  p.HasCorrectionAge = true;
  p.CorrectionAge = 1;
  return p;
}

TEST(QualityLimits, Defaults) {
  const TQualityLimits d;
  // Metre limits are compared exactly; they print with three decimals in the verdicts below.
  EXPECT_EQ(d.MaxHRMS, 0.030);
  EXPECT_EQ(d.MaxVRMS, 0.050);
  EXPECT_EQ(d.MaxPDOP, 4.0);
  EXPECT_EQ(d.MinSatellites, 5);
  EXPECT_EQ(d.MinEpochs, 3);
  EXPECT_EQ(d.MaxCorrectionAge, 5.0);
  EXPECT_TRUE(d.FloatIsBreach);
  EXPECT_EQ(d.MaxDiffHorizontal, 0.050);
  EXPECT_EQ(d.MaxDiffVertical, 0.080);
  EXPECT_EQ(d.MinRepeatMinutes, 0.0);  // not checked
}

// Each limit at its value, just inside and just beyond it, and figures the
// receiver did not report or that cannot be trusted.
TEST(JudgeMeasurement, EachLimit) {
  struct Case {
    const char* what;
    std::function<void(TSurveyPoint&)> change;
    const char* verdict;
  };
  // Every limit is inclusive: HRMS 0.030 passes and 0.0301 fails. A zero figure counts as not
  // reported and is not judged, while NaN, infinity or a negative value is called invalid instead
  // of being compared.
  const Case cases[] = {
      {"all within", [](TSurveyPoint&) {}, ""},
      {"HRMS at the limit", [](TSurveyPoint& p) { p.HRMS = 0.030; }, ""},
      {"HRMS just below", [](TSurveyPoint& p) { p.HRMS = 0.0299; }, ""},
      {"HRMS just above", [](TSurveyPoint& p) { p.HRMS = 0.0301; }, "HRMS > 0.030 m"},
      {"HRMS missing", [](TSurveyPoint& p) { p.HRMS = 0; }, ""},
      {"HRMS NaN", [](TSurveyPoint& p) { p.HRMS = kNaN; }, "HRMS érvénytelen"},
      {"HRMS infinite", [](TSurveyPoint& p) { p.HRMS = kInf; }, "HRMS érvénytelen"},
      {"HRMS negative", [](TSurveyPoint& p) { p.HRMS = -0.01; }, "HRMS érvénytelen"},
      {"VRMS at the limit", [](TSurveyPoint& p) { p.VRMS = 0.050; }, ""},
      {"VRMS just below", [](TSurveyPoint& p) { p.VRMS = 0.0499; }, ""},
      {"VRMS just above", [](TSurveyPoint& p) { p.VRMS = 0.0501; }, "VRMS > 0.050 m"},
      {"VRMS NaN", [](TSurveyPoint& p) { p.VRMS = kNaN; }, "VRMS érvénytelen"},
      {"PDOP at the limit", [](TSurveyPoint& p) { p.PDOP = 4.0; }, ""},
      {"PDOP just below", [](TSurveyPoint& p) { p.PDOP = 3.99; }, ""},
      {"PDOP just above", [](TSurveyPoint& p) { p.PDOP = 4.01; }, "PDOP > 4.0"},
      {"PDOP missing", [](TSurveyPoint& p) { p.PDOP = 0; }, ""},
      {"PDOP NaN", [](TSurveyPoint& p) { p.PDOP = kNaN; }, "PDOP érvénytelen"},
      {"satellites at the limit", [](TSurveyPoint& p) { p.SatUsed = 5; }, ""},
      {"satellites just above", [](TSurveyPoint& p) { p.SatUsed = 6; }, ""},
      {"satellites just below", [](TSurveyPoint& p) { p.SatUsed = 4; }, "műhold < 5"},
      {"satellites missing", [](TSurveyPoint& p) { p.SatUsed = 0; }, ""},
      {"epochs at the limit", [](TSurveyPoint& p) { p.Epoch = 3; }, ""},
      {"epochs just above", [](TSurveyPoint& p) { p.Epoch = 4; }, ""},
      {"epochs just below", [](TSurveyPoint& p) { p.Epoch = 2; }, "epoch < 3"},
      {"epochs missing", [](TSurveyPoint& p) { p.Epoch = 0; }, ""},
      {"no statistics comment: the reader's epoch default",
       [](TSurveyPoint& p) {
         // With no solution reported and one epoch the point passes, while the same point with FIX
         // fails on epochs: the epoch limit is not applied when the solution is the "no solution
         // reported" text.
         p = TSurveyPoint{};
         p.Solution = "ismeretlen";
         p.Epoch = 1;
       },
       ""},
      {"one epoch with statistics",
       [](TSurveyPoint& p) {
         p = TSurveyPoint{};
         p.Solution = "FIX";
         p.Epoch = 1;
       },
       "epoch < 3"},
      {"age at the limit", [](TSurveyPoint& p) { p.CorrectionAge = 5; }, ""},
      {"age just below", [](TSurveyPoint& p) { p.CorrectionAge = 4; }, ""},
      {"age just above", [](TSurveyPoint& p) { p.CorrectionAge = 6; }, "korrekció kora > 5 mp"},
      {"age not reported",
       [](TSurveyPoint& p) {
         // An age of 60 s is ignored because HasCorrectionAge says it was not reported.
         p.CorrectionAge = 60;
         p.HasCorrectionAge = false;
       },
       ""},
      {"FLOAT", [](TSurveyPoint& p) { p.Solution = "FLOAT"; }, "FLOAT"},
      {"another solution", [](TSurveyPoint& p) { p.Solution = "DGPS"; }, "DGPS"},
      {"no solution reported", [](TSurveyPoint& p) { p.Solution = "ismeretlen"; }, ""},
      {"several, in a fixed order",
       [](TSurveyPoint& p) {
         // Three breaches join with "; " in a fixed order (HRMS, satellites, solution), whatever
         // order they were set in.
         p.Solution = "FLOAT";
         p.HRMS = 0.05;
         p.SatUsed = 4;
       },
       "HRMS > 0.030 m; műhold < 5; FLOAT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh GoodPoint for each case, so one case's changes cannot reach the next.
    TSurveyPoint p = GoodPoint();
    c.change(p);
    EXPECT_EQ(JudgeMeasurement(p, TQualityLimits{}), c.verdict);
  }
}

TEST(JudgeMeasurement, FloatIsABreachOnlyWhenSoSet) {
  TSurveyPoint p = GoodPoint();
  p.Solution = "FLOAT";
  TQualityLimits limits;
  limits.FloatIsBreach = false;
  // With FloatIsBreach false a FLOAT point otherwise within limits passes.
  EXPECT_EQ(JudgeMeasurement(p, limits), "");
}

TEST(JudgeMeasurement, LimitsPrintWithTheDecimalsTheyNeed) {
  TSurveyPoint p = GoodPoint();
  p.HRMS = 0.03;
  TQualityLimits limits;
  limits.MaxHRMS = 0.0255;
  // 0.0255 needs four decimals, so the limit prints with as many as it needs rather than the usual
  // three.
  EXPECT_EQ(JudgeMeasurement(p, limits), "HRMS > 0.0255 m");
}

TEST(ApplyQualityLimits, DatabaseOnlyPointsHaveNoMeasurementAndNoBreach) {
  TSurveyPoint db;
  db.DatabaseOnly = true;
  db.Solution = "";  // everything zero: would look missing anyway
  TSurveyPoint bad = GoodPoint();
  bad.HRMS = 1;
  TSurveyPointArray points = {db, GoodPoint(), bad};
  ApplyQualityLimits(points, TQualityLimits{});
  // A point only in the database gets its own verdict text and no breach, although its zero
  // figures would pass anyway.
  EXPECT_EQ(points[0].QualityVerdict(), "nincs mérés");
  EXPECT_FALSE(points[0].QualityBreach);
  EXPECT_EQ(points[1].QualityVerdict(), "");
  EXPECT_FALSE(points[1].QualityBreach);
  EXPECT_EQ(points[2].QualityVerdict(), "HRMS > 0.030 m");
  EXPECT_TRUE(points[2].QualityBreach);
}

TEST(JudgeComparison, AllowedDifferences) {
  struct Case {
    const char* what;
    double distance, dElev;
    bool hasElev;
    const char* verdict;
  };
  // The height difference is judged by its absolute value: -0.080 passes, -0.0801 fails. When one
  // side has no elevation, height is not judged, even at 99 m.
  const Case cases[] = {
      {"both within", 0.01, 0.01, true, "megfelel"},
      {"horizontal at the limit", 0.050, 0, true, "megfelel"},
      {"horizontal just above", 0.0501, 0, true, "ΔD > 0.050 m"},
      {"vertical at the limit, either sign", 0, -0.080, true, "megfelel"},
      {"vertical just above", 0, 0.0801, true, "ΔH > 0.080 m"},
      {"vertical below, negative", 0, -0.0801, true, "ΔH > 0.080 m"},
      {"both beyond", 0.1, 0.1, true, "ΔD > 0.050 m; ΔH > 0.080 m"},
      {"no elevation on one side", 0.01, 99, false, "megfelel"},
      {"NaN distance", kNaN, 0, true, "ΔD érvénytelen"},
      {"NaN height difference", 0, kNaN, true, "ΔH érvénytelen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TMeasurementComparison cmp;
    cmp.Present = true;
    cmp.Distance = c.distance;
    cmp.dElev = c.dElev;
    cmp.HasElev = c.hasElev;
    JudgeComparison(cmp, TQualityLimits{});
    EXPECT_EQ(cmp.Verdict, c.verdict);
    // Fail is true exactly when the verdict is not the passing text.
    EXPECT_EQ(cmp.Fail, std::string(c.verdict) != "megfelel");
  }
}

// The least time between a repeat and the measurement it replaced: a pair made
// sooner fails like one beyond the allowed differences; 0 checks nothing, and
// a check point (against a point of its own) is never judged by time.
TEST(JudgeComparison, LeastTimeBetweenRepeatedDeterminations) {
  struct Case {
    const char* what;
    double minMinutes;
    bool repeat, hasInterval;
    double minutes, distance;
    const char* verdict;
  };
  // A repeat 29.9 minutes after the first fails a 30-minute limit, 30 passes; a pair measured in
  // reversed order (-10 minutes) fails too. The limit prints as given, so 7.5 shows as 7.5.
  const Case cases[] = {
      {"not checked by default", 0, true, true, 1, 0.01, "megfelel"},
      {"sooner than the limit", 30, true, true, 29.9, 0.01, "időköz < 30 perc"},
      {"exactly the limit", 30, true, true, 30, 0.01, "megfelel"},
      {"later than the limit", 30, true, true, 45, 0.01, "megfelel"},
      {"measured in the other order", 30, true, true, -10, 0.01, "időköz < 30 perc"},
      {"no time on one side", 30, true, false, 0, 0.01, "megfelel"},
      {"a check point is not judged by time", 30, false, true, 1, 0.01, "megfelel"},
      {"with a distance beyond", 7.5, true, true, 5, 0.1, "ΔD > 0.050 m; időköz < 7.5 perc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TQualityLimits limits;
    limits.MinRepeatMinutes = c.minMinutes;
    TMeasurementComparison cmp;
    cmp.Present = true;
    cmp.Distance = c.distance;
    cmp.HasInterval = c.hasInterval;
    // Intervals are held in days: 29.9 minutes is 29.9 / 1440, about 0.0208 days.
    cmp.IntervalDays = c.minutes / 1440.0;
    // The third argument marks a repeated determination; a check point passes false and is never
    // judged by time.
    JudgeComparison(cmp, limits, c.repeat);
    EXPECT_EQ(cmp.Verdict, c.verdict);
    EXPECT_EQ(cmp.Fail, std::string(c.verdict) != "megfelel");
  }
}

TEST(Limits, ParseAndFormat) {
  struct Case {
    const char* key;
    const char* text;
    bool ok;
    const char* formatted;  // after a successful parse
  };
  // A comma is taken as the decimal point and spaces are trimmed. Metre maxima must be positive
  // and at least 0.000001, and print with at least three decimals, PDOP with at least one; counts
  // must be whole and 1000 is refused; the minutes limit accepts 0.
  const Case cases[] = {
      {"MaxHRMS", "0.02", true, "0.020"},
      {"MaxHRMS", " 0,025 ", true, "0.025"},
      {"MaxHRMS", "0.0255", true, "0.0255"},
      {"MaxHRMS", "0", false, ""},
      {"MaxHRMS", "-0.01", false, ""},
      {"MaxHRMS", "abc", false, ""},
      {"MaxHRMS", "", false, ""},
      {"MaxHRMS", "nan", false, ""},
      {"MaxHRMS", "1e300", false, ""},
      {"MaxHRMS", "1e-300", false, ""},  // would be written back as 0.000
      {"MaxHRMS", "0.0000009", false, ""},
      {"MaxHRMS", "0.000001", true, "0.000001"},
      {"MaxHRMS", "1000000", true, "1000000.000"},
      {"MaxPDOP", "3", true, "3.0"},
      {"MaxPDOP", "2.75", true, "2.75"},
      {"MinSatellites", "6", true, "6"},
      {"MinSatellites", "0", true, "0"},
      {"MinSatellites", "5.5", false, ""},
      {"MinSatellites", "-1", false, ""},
      {"MinSatellites", "1000", false, ""},
      {"MinEpochs", " 10 ", true, "10"},
      {"MaxCorrectionAge", "2.5", true, "2.5"},
      {"MaxCorrectionAge", "10", true, "10"},
      {"MaxDiffVertical", "0.1", true, "0.100"},
      {"MinRepeatMinutes", "0", true, "0"},
      {"MinRepeatMinutes", "30", true, "30"},
      {"MinRepeatMinutes", "7,5", true, "7.5"},
      {"MinRepeatMinutes", "-1", false, ""},
      {"MinRepeatMinutes", "perc", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " '" + c.text + "'");
    const TLimitField* field = nullptr;
    // Without a break the last match wins; the next test makes sure keys are unique.
    for (const TLimitField& f : LimitFields())
      if (f.Key == c.key) field = &f;
    ASSERT_NE(field, nullptr);
    TQualityLimits limits;
    const TQualityLimits before = limits;
    EXPECT_EQ(TryParseLimit(*field, c.text, limits), c.ok);
    if (c.ok)
      EXPECT_EQ(FormatLimit(*field, limits), c.formatted);
    else
      EXPECT_EQ(limits, before);
  }
}

TEST(Limits, EveryFieldHasItsOwnKeyAndMember) {
  for (size_t i = 0; i < kLimitFieldCount; ++i)
    for (size_t j = i + 1; j < kLimitFieldCount; ++j) {
      EXPECT_NE(LimitFields()[i].Key, LimitFields()[j].Key);
      EXPECT_NE(LimitFields()[i].Label, LimitFields()[j].Label);
    }
  // Each field points at exactly one member, a real or an integer, never both and never neither.
  for (const TLimitField& f : LimitFields()) EXPECT_NE(f.Real == nullptr, f.Integer == nullptr) << f.Key;
}

TEST(IgnoredLimitsWarning, NamesEachKeyItsTextAndTheDefault) {
  struct Case {
    const char* what;
    std::vector<TIgnoredLimit> ignored;
    const char* expected;
  };
  const std::string head =
      " FIGYELEM: a beállításfájl [TOLERANCES] részében érvénytelen tűréshatár áll, ezért az alapértelmezett érték "
      "érvényes: ";
  const Case cases[] = {
      {"none", {}, ""},
      {"one", {{"MaxPDOP", "1.5;comment"}}, "MaxPDOP=\"1.5;comment\" (helyette 4.0)."},
      {"two",
       {{"MinSatellites", "99999"}, {"MaxHRMS", "-5"}},
       "MinSatellites=\"99999\" (helyette 5), MaxHRMS=\"-5\" (helyette 0.030)."},
      {"control characters", {{"MaxVRMS", "a\x1b[2Jb\x7f"}}, "MaxVRMS=\"a?[2Jb?\" (helyette 0.050)."},
      {"a long text is cut",
       {{"MaxPDOP", std::string(38, 'x') + "ééé"}},
       "MaxPDOP=\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxéé…\" (helyette 4.0)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // With no ignored keys the result is empty, without the heading.
    EXPECT_EQ(IgnoredLimitsWarning(c.ignored), c.ignored.empty() ? std::string() : head + c.expected);
  }
}

}  // namespace
}  // namespace velmaro
