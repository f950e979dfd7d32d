// Assembly of the report points from raw points, statistics and database.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/date_time.hpp"
#include "common/file_io.hpp"
#include "reference/point_assembly.hpp"

namespace velmaro {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Builds a raw measurement with only name, number and grid position set. Every other field keeps
// the TRawPoint default, so CodeNumber is 0 and there is no solution text or time unless a test
// sets them.
TRawPoint Raw(const std::string& name, int32_t seqNo, double north = 0, double east = 0, double elev = 0) {
  TRawPoint r;
  r.Name = name;
  r.SeqNo = seqNo;
  r.North = north;
  r.East = east;
  r.Elev = elev;
  return r;
}

// Builds a computed point as it comes from the database. Elev and HasElev keep their defaults; a
// test sets them where the height matters.
TComputedPoint Db(const std::string& name, double north = 0, double east = 0, int32_t code = 0,
                  const std::string& codeText = "", int32_t pointType = 0) {
  TComputedPoint d;
  d.Name = name;
  d.North = north;
  d.East = east;
  d.Code = code;
  d.CodeText = codeText;
  d.PointType = pointType;
  return d;
}

// The inputs of one assembly, with defaults that ask nothing special.
struct TInputs {
  // Raw measurements in list order. Their SeqNo values stay on the output, and the highest of them
  // sets where database numbering continues.
  TRawPointArray Raw;
  // Statistics by point name. A stored entry overrides raw figures only where its own flags allow
  // it.
  TRw5StatsMap Stats;
  // Codes 5 and 6 carry the same check-point text in two letter cases, so tests can show the text
  // is matched without regard to case. Code 1 gives an ordinary code name.
  TCodeTable Codes = {{1, "kerites"}, {5, "ellenorzes"}, {6, "ELLENORZES"}};
  // Point type and deleted flag by name, looked up without regard to letter case. Left empty,
  // every point's type is "ismeretlen" and no point is deleted.
  TPointTypeByNameMap Types;
  // Type 15 makes a point replace the same-named point just before it, and type 6 gives tilt
  // compensation "Igen". Type 0 has a name so an entry of type 0 shows "Mert pont".
  TCodeTable TypeNames = {{0, "Mert pont"}, {6, "Doleskompenzalt pont"}, {15, "Ismetelt meres"}};
  // Database points. A point is dropped when its name, in any letter case, already occurs among
  // the raw points or earlier database points.
  TComputedPointArray DbPoints;
  // Left at its defaults unless a test sets the cutoff angle, the tilt text or the tolerances.
  TReportConfig Config;

  // Runs the assembly without a notes collector. Tests that inspect skipped repeats call
  // BuildSurveyPoints directly with a TAssemblyNotes.
  TSurveyPointArray Build() const {
    return BuildSurveyPoints(TSurveyPointInputs{Raw, Stats, Codes, Types, TypeNames, DbPoints}, Config);
  }
};

// Joins name and number as "A#1", so one comparison checks which points survive, their order and
// their numbers.
std::vector<std::string> Names(const TSurveyPointArray& points) {
  std::vector<std::string> names;
  for (const auto& p : points) names.push_back(p.PName + "#" + std::to_string(p.SeqNo));
  return names;
}

// ---- Solution names and paths ---------------------------------------------------

TEST(NormalizeSolution, Table) {
  // "fixed" in any case wins, even over "float" in the same text, and "float" in any case gives
  // FLOAT. A bare "Fix", unknown texts and a single blank pass through unchanged; only the empty
  // text becomes "ismeretlen".
  const std::pair<const char*, const char*> cases[] = {
      {"RTK Fixed", "FIX"},   {"FIXED", "FIX"},
      {"fixed float", "FIX"}, {"float", "FLOAT"},
      {"RTK Float", "FLOAT"}, {"DGPS", "DGPS"},
      {"", "ismeretlen"},     {" ", " "},
      {"Fix", "Fix"},         {"Autonomous", "Autonomous"},
  };
  for (const auto& [text, expected] : cases) {
    // All cases share one loop, so the trace names the input text of a failing case.
    SCOPED_TRACE(text);
    EXPECT_EQ(NormalizeSolution(text), expected);
  }
}

TEST(PointTypesPath, LiesBesideTheProgram) {
  // The types file is expected in the executable's own directory, compared as the UTF-8 form of
  // the joined path.
  EXPECT_EQ(PointTypesPath(), PathToUtf8(ExecutableDir() / "PointTypes.txt"));
}

// ---- Merging, deletion and numbering -------------------------------------------------

TEST(BuildSurveyPoints, RepeatedMeasurementReplacesTheOneBefore) {
  TInputs in;
  in.Raw = {Raw("A", 1, 5000, 6000), Raw("A", 2, 5001, 6001), Raw("B", 3)};
  // The entry is stored in lower case while the points are named "A", so type lookup must ignore
  // letter case.
  in.Types.Put("a", 15, false);
  const auto points = in.Build();
  // The merged point keeps the first record's number 1 and its list position. B keeps its own
  // number 3, which leaves a gap at 2.
  EXPECT_EQ(Names(points), (std::vector<std::string>{"A#1", "B#3"}));
  EXPECT_EQ(points[0].North, 5001);  // data of the second measurement
  EXPECT_EQ(points[0].PType, "Ismetelt meres");
}

TEST(BuildSurveyPoints, MergeRules) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::string> expected;
  };
  // Three in a row: each repeat replaces the point already merged before it, so one A numbered 1
  // remains. "A" then "a": both get type 15 through the case-blind lookup, yet names must match
  // exactly to merge. A, B, A: only the record immediately before is a candidate.
  const Case cases[] = {
      {"three in a row", {"A", "A", "A", "B"}, {"A#1", "B#4"}},
      {"names must match exactly", {"A", "a"}, {"A#1", "a#2"}},
      {"only the point just before", {"A", "B", "A"}, {"A#1", "B#2", "A#3"}},
      {"first point has nothing to replace", {"A"}, {"A#1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TInputs in;
    // Numbers run 1 to n in list order.
    for (size_t i = 0; i < c.names.size(); ++i) in.Raw.push_back(Raw(c.names[i], static_cast<int32_t>(i + 1)));
    in.Types.Put("A", 15, false);
    EXPECT_EQ(Names(in.Build()), c.expected);
  }
  TInputs other;  // a type other than 15 never merges
  other.Raw = {Raw("A", 1), Raw("A", 2)};
  // Type 14 is one below the merge type, so the two records stay separate with their own numbers.
  other.Types.Put("A", 14, false);
  EXPECT_EQ(Names(other.Build()), (std::vector<std::string>{"A#1", "A#2"}));
}

TEST(BuildSurveyPoints, DeletedPointsAreLeftOut) {
  TInputs in;
  in.Raw = {Raw("A", 1), Raw("B", 2), Raw("C", 3)};
  // The deleted flag on a lower-case entry removes B. X still gets number 4, one past the highest
  // raw number 3, so the deleted number stays unused.
  in.Types.Put("b", 0, true);
  in.DbPoints = {Db("X", 5000, 6000)};
  EXPECT_EQ(Names(in.Build()), (std::vector<std::string>{"A#1", "C#3", "X#4"}));
}

TEST(BuildSurveyPoints, DatabaseOnlyPointsAreNumberedAfterTheRawPoints) {
  TInputs in;
  in.Raw = {Raw("1", 1), Raw("2", 2), Raw("3", 3)};
  // Db("2") and Db("3") are dropped as raw names, and Db("x") as a case-blind duplicate of the
  // earlier X. X and Y get 4 and 5 in list order.
  in.DbPoints = {Db("2"), Db("X"), Db("x"), Db("Y"), Db("3")};
  EXPECT_EQ(Names(in.Build()), (std::vector<std::string>{"1#1", "2#2", "3#3", "X#4", "Y#5"}));

  // After a merge the raw numbers have a gap; no database point takes a number
  // that a raw point already has.
  TInputs merged;
  merged.Raw = {Raw("A", 1), Raw("A", 2), Raw("B", 3)};
  merged.Types.Put("A", 15, false);
  merged.DbPoints = {Db("X"), Db("Y")};
  // The highest raw number is 3, so X and Y get 4 and 5 even though only two raw points remain.
  EXPECT_EQ(Names(merged.Build()), (std::vector<std::string>{"A#1", "B#3", "X#4", "Y#5"}));

  TInputs onlyDb;
  onlyDb.DbPoints = {Db("X"), Db("Y")};
  // With no raw points, numbering starts at 1.
  EXPECT_EQ(Names(onlyDb.Build()), (std::vector<std::string>{"X#1", "Y#2"}));

  TInputs deletedLast;  // the deleted last raw point still holds its number
  deletedLast.Raw = {Raw("A", 1), Raw("B", 2)};
  deletedLast.Types.Put("B", 0, true);
  deletedLast.DbPoints = {Db("X")};
  // B's number 2 counts as the highest raw number even though B is left out, so X gets 3.
  EXPECT_EQ(Names(deletedLast.Build()), (std::vector<std::string>{"A#1", "X#3"}));
}

// ---- Field values ---------------------------------------------------------------

TEST(BuildSurveyPoints, CopiesTheRawMeasurement) {
  TInputs in;
  TRawPoint r = Raw("P7", 7, 652314.125, 241987.5, 132.418);
  r.CodeNumber = 1;
  r.Lat = 47.5;
  r.Lon = 19.04;
  r.Height = 175.2;
  r.AntennaHeight = 1.8;
  // The time of day is encoded separately and added to the date value below.
  ASSERT_TRUE(TryEncodeDate(2023, 6, 26, r.DateTime));
  TDateTime time = 0;
  ASSERT_TRUE(TryEncodeTime(10, 15, 0, 0, time));
  r.DateTime += time;
  r.EpochCount = 5;
  r.Solution = "RTK Fixed";
  r.StdDevH = 0.012;
  r.StdDevV = 0.019;
  r.PdopMax = 2.4;
  r.SvMin = 14;
  r.SatTracked = 25;
  r.BaseName = "BUTE";
  r.MountPoint = "RTCM3_MSM";
  r.BaseLat = 47.48;
  r.BaseLon = 19.05;
  r.BaseHeight = 180.5;
  in.Raw = {r};
  // Raw points take their cutoff angle from the config, not from the record.
  in.Config.CutoffAngle = 15;
  // A lower-case key for the point "P7". Type 6 gives both the type name and tilt "Igen".
  in.Types.Put("p7", 6, false);
  const auto points = in.Build();
  ASSERT_EQ(points.size(), 1u);
  const TSurveyPoint& p = points[0];
  EXPECT_EQ(p.PName, "P7");
  EXPECT_EQ(p.SeqNo, 7);
  EXPECT_EQ(p.CodeNumber, 1);
  EXPECT_EQ(p.CodeName, "kerites");
  EXPECT_EQ(p.PType, "Doleskompenzalt pont");
  EXPECT_EQ(p.North, 652314.125);
  EXPECT_EQ(p.East, 241987.5);
  EXPECT_EQ(p.Elev, 132.418);
  EXPECT_EQ(p.Lat, 47.5);
  EXPECT_EQ(p.Lon, 19.04);
  EXPECT_EQ(p.Alt, 175.2);
  EXPECT_EQ(p.PoleHeight, 1.8);
  EXPECT_EQ(FormatDateTime(p.LocalDateTime), "2023-06-26 10:15:00");
  // A June time is summer time, so UTC is two hours earlier.
  EXPECT_EQ(FormatDateTime(p.UtcDateTime), "2023-06-26 08:15:00");
  // Exact equality pins the summer offset to this constant, which is slightly larger than 2.0/24.
  EXPECT_EQ(p.UtcDateTime, r.DateTime - 0.0833333358168602);
  EXPECT_EQ(p.Epoch, 5);
  EXPECT_EQ(p.Solution, "FIX");
  EXPECT_EQ(p.HRMS, 0.012);
  EXPECT_EQ(p.VRMS, 0.019);
  EXPECT_EQ(p.PDOP, 2.4);
  // SvMin becomes SatUsed, while SatTracked is copied as it is.
  EXPECT_EQ(p.SatUsed, 14);
  EXPECT_EQ(p.SatTracked, 25);
  EXPECT_EQ(p.CutoffAngle, 15);
  EXPECT_EQ(p.TiltCompensation, "Igen");
  EXPECT_EQ(p.CorrectionAge, 0);
  // No statistics entry exists, so no correction age is known and the age stays 0.
  EXPECT_FALSE(p.HasCorrectionAge);
  EXPECT_EQ(p.BaseName, "BUTE");
  EXPECT_EQ(p.BaseMountPoint, "RTCM3_MSM");
  EXPECT_EQ(p.BaseLat, 47.48);
  EXPECT_EQ(p.BaseLon, 19.05);
  EXPECT_EQ(p.BaseAlt, 180.5);
  // No check code, so there is no check point and no reference.
  EXPECT_FALSE(p.IsCheckPoint);
  EXPECT_EQ(p.StakeoutRefSeq, 0);
  EXPECT_FALSE(p.DatabaseOnly);
  // HasElev stays false for a raw point even though Elev holds a value; only database points are
  // shown setting it.
  EXPECT_FALSE(p.HasElev);
}

TEST(BuildSurveyPoints, PointTypeAndTiltCompensation) {
  struct Case {
    const char* what;
    bool inMap;
    int32_t type;
    const char* pType;
    const char* tilt;
  };
  // Without an entry, the type is "ismeretlen" and tilt falls back to the config text. With an
  // entry, only type 6 gives "Igen" and any other type gives "Nem". A type missing from TypeNames
  // shows its number in brackets.
  const Case cases[] = {
      {"not in the database", false, 0, "ismeretlen", "alapertelmezett"},
      {"type 6", true, 6, "Doleskompenzalt pont", "Igen"},
      {"type 0", true, 0, "Mert pont", "Nem"},
      {"type without a name", true, 42, "ismeretlen (42)", "Nem"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TInputs in;
    in.Raw = {Raw("P1", 1)};
    // This config text is used only when the name has no type entry.
    in.Config.TiltCompensation = "alapertelmezett";
    if (c.inMap) in.Types.Put("P1", c.type, false);
    const auto points = in.Build();
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].PType, c.pType);
    EXPECT_EQ(points[0].TiltCompensation, c.tilt);
  }
}

TEST(BuildSurveyPoints, CodeNames) {
  TInputs in;
  TRawPoint text = Raw("T", 1);
  // CodeText wins over CodeNumber: the point shows "fa" although code 1 names "kerites".
  text.CodeText = "fa";
  text.CodeNumber = 1;
  TRawPoint unknown = Raw("U", 2);
  unknown.CodeNumber = 7;
  // Z keeps the default code 0, which the table lacks, so it shows "ismeretlen (0)".
  in.Raw = {text, unknown, Raw("Z", 3)};
  const auto points = in.Build();
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0].CodeName, "fa");
  EXPECT_EQ(points[1].CodeName, "ismeretlen (7)");
  EXPECT_EQ(points[2].CodeName, "ismeretlen (0)");
}

TEST(BuildSurveyPoints, StatisticsOverrideRawFigures) {
  struct Case {
    const char* what;
    bool stored;
    TRw5Stats stats;
    double pdop;
    int32_t sat;
    int32_t age;
    bool hasAge;
  };
  // Builds statistics with each figure behind its own flag and HasAny as a master switch.
  auto stats = [](bool any, bool hasPdop, double pdop, bool hasAge, double age, bool hasSat, int32_t sat) {
    TRw5Stats s;
    s.HasAny = any;
    s.HasPdop = hasPdop;
    s.PdopAvg = pdop;
    s.HasAge = hasAge;
    s.AgeAvg = age;
    s.HasSat = hasSat;
    s.SatCount = sat;
    return s;
  };
  // Statistics replace PDOP and SatTracked only where HasAny and the figure's own flag are both
  // set; with HasAny false nothing is used. The age average rounds half to even: 2.4 gives 2, 2.5
  // gives 2, 3.5 gives 4.
  const Case cases[] = {
      {"no statistics", false, {}, 3.5, 18, 0, false},
      {"all figures", true, stats(true, true, 1.25, true, 2.4, true, 22), 1.25, 22, 2, true},
      {"satellites only", true, stats(true, false, 9, false, 9, true, 22), 3.5, 22, 0, false},
      {"stored without figures", true, stats(false, true, 1.25, true, 2, true, 22), 3.5, 18, 0, false},
      {"age half rounds to even", true, stats(true, false, 0, true, 2.5, false, 0), 3.5, 18, 2, true},
      {"age 3.5 rounds to 4", true, stats(true, false, 0, true, 3.5, false, 0), 3.5, 18, 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TInputs in;
    TRawPoint r = Raw("P1", 1);
    r.PdopMax = 3.5;
    r.SatTracked = 18;
    in.Raw = {r};
    // Stored under lower case for the point P1, so the statistics lookup must ignore letter case.
    if (c.stored) in.Stats.Put("p1", c.stats);
    const auto points = in.Build();
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].PDOP, c.pdop);
    EXPECT_EQ(points[0].SatTracked, c.sat);
    EXPECT_EQ(points[0].CorrectionAge, c.age);
    EXPECT_EQ(points[0].HasCorrectionAge, c.hasAge);
  }
}

TEST(BuildSurveyPoints, DatabaseOnlyPointFields) {
  TInputs in;
  in.Config.CutoffAngle = 15;
  // Code 1 gives "kerites". Type 6 names the type, but gives no tilt text for a database point.
  TComputedPoint d = Db("X", 650001, 240001, 1, "", 6);
  d.Elev = 120.5;
  d.HasElev = true;
  // Y has code 0, but its code text marks it as a check point; type 99 has no name.
  in.DbPoints = {d, Db("Y", 650002, 240002, 0, "ELLENORZES", 99)};
  const auto points = in.Build();
  ASSERT_EQ(points.size(), 2u);
  const TSurveyPoint& x = points[0];
  EXPECT_TRUE(x.DatabaseOnly);
  EXPECT_TRUE(x.HasElev);
  EXPECT_EQ(x.Elev, 120.5);
  EXPECT_EQ(x.CodeName, "kerites");
  EXPECT_EQ(x.PType, "Doleskompenzalt pont");
  EXPECT_EQ(x.TiltCompensation, "");  // database points carry no measurement data
  // The config cutoff of 15 applies only to raw points.
  EXPECT_EQ(x.CutoffAngle, 0);
  EXPECT_EQ(x.Solution, "");
  EXPECT_EQ(x.Epoch, 0);
  EXPECT_EQ(x.LocalDateTime, 0);
  EXPECT_EQ(x.UtcDateTime, 0);
  EXPECT_FALSE(x.IsCheckPoint);
  const TSurveyPoint& y = points[1];
  EXPECT_EQ(y.CodeName, "ELLENORZES");
  EXPECT_EQ(y.PType, "ismeretlen (99)");
  // Y takes X because X's number 1 is below Y's 2, and X lies about 1.414 m away (1 m north, 1 m
  // east), inside 2 m.
  EXPECT_TRUE(y.IsCheckPoint);
  EXPECT_EQ(y.StakeoutRefSeq, 1);  // checks X
}

// ---- Check points ---------------------------------------------------------------

TRawPoint Check(const std::string& name, int32_t seqNo, double north, double east, double elev = 0) {
  TRawPoint r = Raw(name, seqNo, north, east, elev);
  r.CodeNumber = 5;  // "ellenorzes"
  return r;
}

TEST(BuildSurveyPoints, CheckPointTakesTheNearestEarlierPoint) {
  TInputs in;
  // The earlier candidates within 2 m are 3 at 1.5 m and 5 at 1.8 m; the others are over 100 m
  // away. Point 7 lies on the check point, but its number 7 is above 6, so 3 wins.
  in.Raw = {Raw("1", 1, 5100, 6100),  Raw("2", 2, 5200, 6200),   Raw("3", 3, 5000, 6000, 100.5),
            Raw("4", 4, 5300, 6300),  Raw("5", 5, 5000, 6003.3), Check("C", 6, 5000, 6001.5, 100.0),
            Raw("7", 7, 5000, 6001.5)};
  const auto points = in.Build();
  const TSurveyPoint& c = points[5];
  ASSERT_TRUE(c.IsCheckPoint);
  EXPECT_EQ(c.StakeoutRefSeq, 3);
  EXPECT_EQ(c.StakeoutRefName, "3");
  // Differences are reference minus check: east 6000 − 6001.5 = −1.5 and elevation 100.5 − 100 =
  // 0.5.
  EXPECT_EQ(c.dNorth, 0);
  EXPECT_EQ(c.dEast, -1.5);
  EXPECT_EQ(c.dElev, 0.5);
  // Only check points get a reference; every other point keeps 0.
  for (size_t i = 0; i < points.size(); ++i) {
    if (i == 5) continue;
    EXPECT_EQ(points[i].StakeoutRefSeq, 0) << i;
  }
}

TEST(BuildSurveyPoints, CheckPointDistances) {
  struct Case {
    const char* what;
    double north, east;  // of the earlier point; the check point is at (5000, 6000)
    int32_t expected;
  };
  // The 2 m limit is inclusive. A NaN or infinite coordinate gives a distance that never
  // qualifies.
  const Case cases[] = {
      {"1.5 m", 5001.5, 6000, 1},   {"exactly 2.0 m", 5000, 6002, 1},
      {"2.5 m", 5000, 5997.5, 0},   {"just over 2 m", 5002.000001, 6000, 0},
      {"same spot", 5000, 6000, 1}, {"NaN", kNaN, 6000, 0},
      {"infinite", 5000, kInf, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TInputs in;
    in.Raw = {Raw("P", 1, c.north, c.east), Check("C", 2, 5000, 6000)};
    // The earlier point P is number 1, so a match shows as 1.
    EXPECT_EQ(in.Build()[1].StakeoutRefSeq, c.expected);
  }
}

TEST(BuildSurveyPoints, CheckPointRules) {
  {
    SCOPED_TRACE("equal distance: first in list order");
    TInputs in;
    // B and A are both 1 m away and "far" is 3 m. The tie goes to B, which comes first in the
    // list.
    in.Raw = {Raw("far", 1, 5003, 6000), Raw("B", 2, 5001, 6000), Raw("A", 3, 4999, 6000), Check("C", 4, 5000, 6000)};
    EXPECT_EQ(in.Build()[3].StakeoutRefName, "B");
  }
  {
    SCOPED_TRACE("only smaller numbers");
    TInputs in;
    // "new" sits on the check point but has a higher number, so "old" at 1.9 m is chosen.
    in.Raw = {Raw("old", 1, 5001.9, 6000), Check("C", 2, 5000, 6000), Raw("new", 3, 5000, 6000)};
    EXPECT_EQ(in.Build()[1].StakeoutRefName, "old");
  }
  {
    SCOPED_TRACE("check points are candidates too");
    TInputs in;
    // C1 has no earlier point; C2 may take another check point as its reference.
    in.Raw = {Check("C1", 1, 5000, 6000), Check("C2", 2, 5000.5, 6000)};
    const auto points = in.Build();
    EXPECT_EQ(points[0].StakeoutRefSeq, 0);
    EXPECT_EQ(points[1].StakeoutRefName, "C1");
  }
  {
    SCOPED_TRACE("code text and case");
    TInputs in;
    TRawPoint text = Raw("T", 2, 5000, 6000);
    text.CodeText = "EllenOrzes";
    TRawPoint upper = Raw("U", 3, 5000, 6000);
    upper.CodeNumber = 6;  // "ELLENORZES"
    // T is a check point by its mixed-case code text, and U by code 6, whose name is upper case. U
    // picks T at 0 m over P at 0.1 m.
    in.Raw = {Raw("P", 1, 5000.1, 6000), text, upper};
    const auto points = in.Build();
    EXPECT_EQ(points[1].StakeoutRefName, "P");
    EXPECT_EQ(points[2].StakeoutRefName, "T");
  }
  {
    SCOPED_TRACE("database points by their numbers");
    TInputs in;
    in.Raw = {Check("C", 1, 5000, 6000)};
    // Database points are numbered after the raw ones, so D is 2 and can't serve check point 1,
    // though it is only 0.5 m away.
    in.DbPoints = {Db("D", 5000.5, 6000)};
    const auto points = in.Build();
    EXPECT_EQ(points[0].StakeoutRefSeq, 0);  // D has number 2
  }
  {
    SCOPED_TRACE("a check point with NaN coordinates");
    TInputs in;
    in.Raw = {Raw("P", 1, 5000, 6000), Check("C", 2, kNaN, 6000)};
    EXPECT_EQ(in.Build()[1].StakeoutRefSeq, 0);
  }
}

TEST(BuildSurveyPoints, CheckPointsAcrossCellEdgesAndHugeCoordinates) {
  struct Case {
    const char* what;
    double pn, pe, cn, ce;
    bool matched;
  };
  // Matched means the computed distance is at most 2 m. 3.999999 against 2.0 is 1.999999 apart,
  // while 5.9 is 3.9 apart. The "one ulp" pair differs by exactly 2, the limit, while the pair 8
  // apart fails. Both infinite gives inf − inf, which is NaN, so no match.
  const Case cases[] = {
      {"negative side of zero", -1e-30, 0, 2.0, 0, true},  // 2 + 1e-30 computes as 2.0
      {"zero and minus zero", -0.0, -0.0, 0.0, 1.9, true},
      {"negative coordinates", -5001.0, -6001.0, -5000.0, -6000.0, true},
      {"cell edge", 3.999999, 0, 2.0, 0, true},
      {"two cells apart", 5.9, 0, 2.0, 0, false},
      {"huge and equal", 1e300, -1e300, 1e300, -1e300, true},
      {"huge, a step apart", 9007199254740992.0 * 4, 0, 9007199254740992.0 * 4 + 8, 0, false},
      {"huge, one ulp apart", 9007199254740992.0, 0, 9007199254740994.0, 0, true},
      {"largest doubles", 1.7976931348623157e308, 0, 1.7976931348623157e308, 1, true},
      {"lowest doubles", -1.7976931348623157e308, 0, -1.7976931348623157e308, -1, true},
      {"denormals", 5e-324, -5e-324, -5e-324, 5e-324, true},
      {"both infinite", kInf, 0, kInf, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TInputs in;
    in.Raw = {Raw("P", 1, c.pn, c.pe), Check("C", 2, c.cn, c.ce)};
    EXPECT_EQ(in.Build()[1].StakeoutRefSeq, c.matched ? 1 : 0);
  }
}

// The matching as plainly stated: every check point against every other point.
void MatchByComparingAll(TSurveyPointArray& points) {
  // A brute-force matcher that serves as the expected result for the assembly's own matching.
  for (auto& c : points) {
    if (!c.IsCheckPoint) continue;
    const TSurveyPoint* best = nullptr;
    // Starting at the largest double rather than infinity means an infinite or NaN distance never
    // becomes best, since neither compares below it.
    double bestDistance = std::numeric_limits<double>::max();
    for (const auto& q : points) {
      // Only points with a strictly smaller number count, whatever their list position, and never
      // the check point itself.
      if (&q == &c || q.SeqNo >= c.SeqNo) continue;
      // Squares of huge differences such as 1e300 overflow to infinity, and such a candidate then
      // never wins.
      const double d = std::sqrt((c.North - q.North) * (c.North - q.North) + (c.East - q.East) * (c.East - q.East));
      // Strict less-than keeps the first point in list order when distances tie.
      if (d < bestDistance) {
        bestDistance = d;
        best = &q;
      }
    }
    // The inclusive 2 m limit applies only after the nearest point is found.
    if (best != nullptr && bestDistance <= 2.0) {
      c.StakeoutRefSeq = best->SeqNo;
      c.StakeoutRefName = best->PName;
    }
  }
}

TEST(BuildSurveyPoints, GridMatchingAgreesWithComparingAll) {
  // Forty fixed seeds keep every run repeatable.
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> spot(-6, 6);
    std::uniform_int_distribution<int> pick(0, 99);
    // Coordinates on a coarse lattice make equal distances and exact 2 m
    // distances common; a few special values are mixed in.
    auto coordinate = [&](double base) {
      // About 2 in 100 coordinates are NaN, 1 is infinite and 2 are 1e300. The rest lie on a 0.5 m
      // lattice within 6 m of the base; for example, spot 2.3 doubles to 4.6, rounds to 5 and
      // gives base + 2.5.
      const int roll = pick(rng);
      if (roll < 2) return kNaN;
      if (roll < 3) return kInf;
      if (roll < 5) return 1e300;
      return base + std::round(spot(rng) * 2) / 2;
    };
    TInputs in;
    // Between 40 and 139 raw points.
    const int count = 40 + pick(rng);
    for (int i = 0; i < count; ++i) {
      // About 30 in 100 raw points get the check code. The zero position from Check is overwritten
      // just below.
      TRawPoint r = pick(rng) < 30 ? Check("C" + std::to_string(i), i + 1, 0, 0) : Raw("P" + std::to_string(i), i + 1);
      r.North = coordinate(5000);
      r.East = coordinate(-6000);
      // Shuffled numbers: list order and number order differ.
      r.SeqNo = (i * 37) % count + 1;
      in.Raw.push_back(r);
    }
    // Ten database points, about 30% marked as check points by code text. Their numbers follow the
    // raw ones, so a raw check point can never take one.
    for (int i = 0; i < 10; ++i) {
      TComputedPoint d = Db("D" + std::to_string(i), coordinate(5000), coordinate(-6000));
      d.CodeText = pick(rng) < 30 ? "ellenorzes" : "";
      in.DbPoints.push_back(d);
    }
    const TSurveyPointArray built = in.Build();
    // The copy keeps every field but the references, which are cleared and recomputed by brute
    // force, so only the matching is compared.
    TSurveyPointArray expected = built;
    for (auto& p : expected) {
      p.StakeoutRefSeq = 0;
      p.StakeoutRefName.clear();
    }
    MatchByComparingAll(expected);
    ASSERT_EQ(built.size(), expected.size());
    int matched = 0;
    for (size_t i = 0; i < built.size(); ++i) {
      SCOPED_TRACE(built[i].PName);
      EXPECT_EQ(built[i].StakeoutRefSeq, expected[i].StakeoutRefSeq);
      EXPECT_EQ(built[i].StakeoutRefName, expected[i].StakeoutRefName);
      if (built[i].StakeoutRefSeq != 0) ++matched;
    }
    // Guards against a run where nothing matched and the comparison would prove nothing.
    EXPECT_GT(matched, 0);
  }
}

TEST(BuildSurveyPoints, CrowdedSpotsAgreeWithComparingAll) {
  // Many measurements on a few spots: exact hits, ties and settled check
  // points sharing cells.
  std::mt19937 rng(5);
  // Three spots on each axis: north offsets 0, 1.5 and 3 m, east offsets 0, 0.5 and 1 m. Many
  // points therefore coincide or tie.
  std::uniform_int_distribution<int> spot(0, 2), roll(0, 9);
  TInputs in;
  for (int i = 0; i < 600; ++i) {
    const double north = 5000 + spot(rng) * 1.5, east = 6000 + spot(rng) * 0.5;
    TRawPoint r =
        roll(rng) < 4 ? Check("C" + std::to_string(i), 0, north, east) : Raw("P" + std::to_string(i), 0, north, east);
    r.SeqNo = 600 - i;  // later in the list, smaller number
    // Every seventh record takes a rising number instead, mixing both orders.
    if (i % 7 == 0) r.SeqNo = i + 1;
    in.Raw.push_back(r);
  }
  const TSurveyPointArray built = in.Build();
  TSurveyPointArray expected = built;
  for (auto& p : expected) {
    p.StakeoutRefSeq = 0;
    p.StakeoutRefName.clear();
  }
  MatchByComparingAll(expected);
  for (size_t i = 0; i < built.size(); ++i) {
    SCOPED_TRACE(built[i].PName);
    // Only names are compared; ties broken by list order must agree with the reference.
    EXPECT_EQ(built[i].StakeoutRefName, expected[i].StakeoutRefName);
  }
}

TEST(BuildSurveyPoints, ManyNamesInAnyLetterCase) {
  // Enough names to make the name tables grow several times.
  TInputs in;
  // Raw r0 to r2999, numbered 1 to 3000.
  for (int i = 0; i < 3000; ++i) in.Raw.push_back(Raw("r" + std::to_string(i), i + 1));
  for (int i = 0; i < 6000; ++i) {
    // "R" names below 3000 collide case-blind with raw names and are dropped. d0 to d1999 come
    // round three times, and only the first of each is kept.
    if (i >= 3000 || i % 6 != 0) in.DbPoints.push_back(Db("R" + std::to_string(i)));
    in.DbPoints.push_back(Db("d" + std::to_string(i % 2000)));
  }
  // Every third raw name gets type 6; those also even, the 500 multiples of 6, are deleted.
  for (int i = 0; i < 3000; i += 3) in.Types.Put("R" + std::to_string(i), 6, i % 2 == 0);
  const auto points = in.Build();
  // Raw r0..r2999 less the deleted ones (multiples of 6), then d0..d1999 and
  // R3000..R5999 from the database, each once.
  ASSERT_EQ(points.size(), 3000u - 500u + 2000u + 3000u);
  EXPECT_EQ(points[0].PName, "r1");
  EXPECT_EQ(points[2499].PName, "r2999");
  EXPECT_EQ(points[2500].PName, "d0");
  // Database numbering starts one past the highest raw number, 3000.
  EXPECT_EQ(points[2500].SeqNo, 3001);
  EXPECT_EQ(points[4499].PName, "d1999");
  EXPECT_EQ(points[4500].PName, "R3000");
  EXPECT_EQ(points.back().PName, "R5999");
  // 2000 d names and 3000 R names follow 3000, ending at 8000.
  EXPECT_EQ(points.back().SeqNo, 3000 + 5000);
  EXPECT_EQ(points[2].TiltCompensation, "Igen");  // r3
}

TEST(PointTypeByNameMap, ManyNames) {
  TPointTypeByNameMap map;
  // 20000 distinct names.
  for (int i = 0; i < 20000; ++i) map.Put("Pt" + std::to_string(i), i, false);
  // Even names given again in another letter case overwrite the same entries with a negated type
  // and the deleted flag, so the count stays 20000.
  for (int i = 0; i < 20000; i += 2) map.Put("pT" + std::to_string(i), -i, true);
  EXPECT_EQ(map.Count(), 20000u);
  for (int i = 0; i < 20000; ++i) {
    int32_t type = 0;
    // Looked up in a third letter case.
    ASSERT_TRUE(map.TryGetPointType("PT" + std::to_string(i), type)) << i;
    EXPECT_EQ(type, i % 2 == 0 ? -i : i);
    EXPECT_EQ(map.IsDeleted("pt" + std::to_string(i)), i % 2 == 0);
  }
  // A name past the range and the empty name are absent until they are stored.
  EXPECT_EQ(map.Find("Pt20000"), nullptr);
  EXPECT_EQ(map.Find(""), nullptr);
  map.Put("", 3, false);  // an empty name is a name like any other
  EXPECT_NE(map.Find(""), nullptr);
}

TEST(BuildSurveyPoints, EmptyInputGivesEmptyList) { EXPECT_TRUE(TInputs().Build().empty()); }

}  // namespace
}  // namespace velmaro

namespace velmaro {
namespace {

// Uses EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
// returning void.
TDateTime At(int year, int month, int day, int hour, int minute, int second = 0) {
  TDateTime date = 0, time = 0;
  EXPECT_TRUE(TryEncodeDate(year, month, day, date));
  EXPECT_TRUE(TryEncodeTime(hour, minute, second, 0, time));
  // The date value plus the time-of-day value gives the local timestamp.
  return date + time;
}

// Hungarian civil time: summer time from the last Sunday of March 02:00 up to
// the last Sunday of October 03:00, local time.
TEST(UtcFromLocal, HungarianCivilTime) {
  constexpr double kSummer = 0.0833333358168602;  // the controller's two hours
  // Winter time takes off one hour as a plain fraction of a day.
  constexpr double kWinter = 1.0 / 24.0;
  struct Case {
    const char* what;
    TDateTime local;
    double offset;
    const char* utc;
  };
  // In March, 01:59:59 is still winter and 02:00 already summer. In October, 02:59:59 is still
  // summer and 03:00 winter. So both switch-day hours between 02:00 and 03:00 count as summer. A
  // winter 00:30 falls back to 23:30 of the day before.
  const Case cases[] = {
      {"summer: the example day", At(2023, 6, 26, 10, 15), kSummer, "2023-06-26 08:15:00"},
      {"winter", At(2023, 1, 15, 10, 15), kWinter, "2023-01-15 09:15:00"},
      {"winter, just after midnight", At(2023, 12, 1, 0, 30), kWinter, "2023-11-30 23:30:00"},
      {"March switch day, before 02:00", At(2023, 3, 26, 1, 59, 59), kWinter, "2023-03-26 00:59:59"},
      {"March switch day, at 02:00", At(2023, 3, 26, 2, 0), kSummer, "2023-03-26 00:00:00"},
      {"March switch day, afternoon", At(2023, 3, 26, 14, 0), kSummer, "2023-03-26 12:00:00"},
      {"the Sunday before the switch", At(2023, 3, 19, 12, 0), kWinter, "2023-03-19 11:00:00"},
      {"October switch day, before 03:00", At(2023, 10, 29, 2, 59, 59), kSummer, "2023-10-29 00:59:59"},
      {"October switch day, at 03:00", At(2023, 10, 29, 3, 0), kWinter, "2023-10-29 02:00:00"},
      {"the Saturday before the October switch", At(2023, 10, 28, 23, 0), kSummer, "2023-10-28 21:00:00"},
      {"2024: March switch on the 31st", At(2024, 3, 31, 2, 0), kSummer, "2024-03-31 00:00:00"},
      {"2024: the day before", At(2024, 3, 30, 12, 0), kWinter, "2024-03-30 11:00:00"},
      {"2024: October switch on the 27th", At(2024, 10, 27, 3, 0), kWinter, "2024-10-27 02:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TDateTime utc = UtcFromLocal(c.local);
    // Exact equality requires the local value minus exactly one of the two offsets.
    EXPECT_EQ(utc, c.local - c.offset);
    EXPECT_EQ(FormatDateTime(utc), c.utc);
  }
}

TEST(UtcFromLocal, TimeWithoutDateKeepsTwoHours) {
  TDateTime time = 0;
  ASSERT_TRUE(TryEncodeTime(10, 15, 0, 0, time));
  // With date part zero, two hours are still taken off, so the result can be negative, as it is
  // for 0.
  EXPECT_EQ(UtcFromLocal(time), time - 0.0833333358168602);
  EXPECT_EQ(FormatTime(UtcFromLocal(time)), "08:15:00");
  EXPECT_EQ(UtcFromLocal(0), -0.0833333358168602);
}

TEST(BuildSurveyPoints, WinterMeasurementsGetUtcOneHourBack) {
  TInputs in;
  in.Raw = {Raw("A", 1)};
  in.Raw[0].DateTime = At(2023, 11, 20, 10, 15);
  // November lies after the October switch, so only one hour is taken off.
  EXPECT_EQ(FormatDateTime(in.Build()[0].UtcDateTime), "2023-11-20 09:15:00");
}

// The first measurement of a repeated point stays with the point; the list,
// its numbering and every other field are those of the merge.
TEST(BuildSurveyPoints, RepeatedMeasurementKeepsTheFirstOne) {
  TInputs in;
  // Differences are first minus repeat: north −0.030, east 0.040, height −0.100. The horizontal
  // distance is sqrt(0.03² + 0.04²) = 0.050.
  in.Raw = {Raw("A", 1, 5000.000, 6000.000, 100.000), Raw("A", 2, 5000.030, 5999.960, 100.100), Raw("B", 3)};
  in.Raw[0].DateTime = At(2023, 6, 26, 10, 0, 0);
  in.Raw[0].Solution = "RTK Float";
  in.Raw[0].StdDevH = 0.05;
  in.Raw[0].StdDevV = 0.07;
  in.Raw[0].PdopMax = 2.5;
  in.Raw[0].SvMin = 9;
  in.Raw[0].EpochCount = 5;
  in.Raw[1].DateTime = At(2023, 6, 26, 11, 30, 15);
  in.Raw[1].Solution = "RTK Fixed";
  in.Types.Put("A", 15, false);
  const auto points = in.Build();
  ASSERT_EQ(Names(points), (std::vector<std::string>{"A#1", "B#3"}));
  const TSurveyPoint& a = points[0];
  EXPECT_EQ(a.North, 5000.030);  // the repeat's data, as before
  // The repeat's solution, normalized.
  EXPECT_EQ(a.Solution, "FIX");
  // Replaced() holds the first measurement's own figures, with its solution normalized as well.
  ASSERT_TRUE(a.Replaced().Present);
  EXPECT_EQ(a.Replaced().North, 5000.000);
  EXPECT_EQ(a.Replaced().East, 6000.000);
  EXPECT_EQ(a.Replaced().Elev, 100.000);
  EXPECT_EQ(a.Replaced().LocalDateTime, in.Raw[0].DateTime);
  EXPECT_EQ(a.Replaced().Solution, "FLOAT");
  EXPECT_EQ(a.Replaced().HRMS, 0.05);
  EXPECT_EQ(a.Replaced().VRMS, 0.07);
  EXPECT_EQ(a.Replaced().PDOP, 2.5);
  EXPECT_EQ(a.Replaced().SatUsed, 9);
  EXPECT_EQ(a.Replaced().Epoch, 5);
  ASSERT_TRUE(a.Repeat().Present);
  EXPECT_NEAR(a.Repeat().dNorth, -0.030, 1e-9);  // first minus repeat
  EXPECT_NEAR(a.Repeat().dEast, 0.040, 1e-9);
  EXPECT_NEAR(a.Repeat().dElev, -0.100, 1e-9);
  // Distance uses north and east only; the 0.100 height difference is not part of it.
  EXPECT_NEAR(a.Repeat().Distance, 0.050, 1e-9);
  ASSERT_TRUE(a.Repeat().HasInterval);
  EXPECT_EQ(std::llround(a.Repeat().IntervalDays * 86400), 5415);  // 1:30:15
  EXPECT_TRUE(a.Repeat().Fail);                                    // 0.100 m height difference > 0.080 m
  EXPECT_EQ(a.Repeat().Verdict, "ΔH > 0.080 m");
  // B had no repeat, so both comparisons are absent.
  EXPECT_FALSE(points[1].Replaced().Present);
  EXPECT_FALSE(points[1].Repeat().Present);
}

TEST(BuildSurveyPoints, ChainOfRepeatsKeepsTheVeryFirst) {
  TInputs in;
  // A#2 replaces A#1 and A#3 replaces the merged point, yet Replaced() still holds record 1, not
  // record 2.
  in.Raw = {Raw("A", 1, 1, 1), Raw("A", 2, 2, 2), Raw("A", 3, 3, 3)};
  in.Types.Put("A", 15, false);
  const auto points = in.Build();
  ASSERT_EQ(Names(points), (std::vector<std::string>{"A#1"}));
  EXPECT_EQ(points[0].North, 3);
  EXPECT_EQ(points[0].Replaced().North, 1);
  EXPECT_FALSE(points[0].Repeat().HasInterval);  // no times in these records
}

TEST(BuildSurveyPoints, VerdictsAndCheckComparisons) {
  TInputs in;
  // K lies 0.03 m north and 0.04 m east of A and 0.02 m higher: 0.05 m away, inside 2 m.
  in.Raw = {Raw("A", 1, 5000, 6000, 100), Raw("K", 2, 5000.03, 6000.04, 100.02)};
  in.Raw[0].Solution = "RTK Float";
  in.Raw[1].Solution = "RTK Fixed";
  in.Raw[1].CodeNumber = 5;  // "ellenorzes"
  for (TRawPoint& r : in.Raw) r.EpochCount = 5;
  in.DbPoints = {Db("D", 1, 1)};
  const auto points = in.Build();
  ASSERT_EQ(points.size(), 3u);
  // A float solution gives the verdict "FLOAT" and counts as a breach under the default
  // tolerances.
  EXPECT_EQ(points[0].QualityVerdict(), "FLOAT");
  EXPECT_TRUE(points[0].QualityBreach);
  const TSurveyPoint& k = points[1];
  // A fixed solution with 5 epochs passes with an empty verdict.
  EXPECT_EQ(k.QualityVerdict(), "");
  ASSERT_EQ(k.StakeoutRefSeq, 1);
  ASSERT_TRUE(k.Check().Present);
  EXPECT_NEAR(k.Check().Distance, 0.05, 1e-9);
  // The check comparison carries the same differences as the point's own dNorth and dElev fields.
  EXPECT_EQ(k.Check().dNorth, k.dNorth);
  EXPECT_EQ(k.Check().dElev, k.dElev);
  EXPECT_EQ(k.Check().Verdict, "megfelel");
  // The database-only point has no measurement: it gets its own verdict and no breach.
  EXPECT_EQ(points[2].QualityVerdict(), "nincs mérés");
  EXPECT_FALSE(points[2].QualityBreach);

  // A horizontal limit below 0.05 m fails the check. With FloatIsBreach false, the float solution
  // no longer gives a verdict.
  in.Config.Tolerances.MaxDiffHorizontal = 0.049;
  in.Config.Tolerances.FloatIsBreach = false;
  // Same inputs with a new config: the tolerances are read from the config at each build.
  const auto strict = in.Build();
  EXPECT_EQ(strict[0].QualityVerdict(), "");
  EXPECT_TRUE(strict[1].Check().Fail);
  EXPECT_EQ(strict[1].Check().Verdict, "ΔD > 0.049 m");
}

// ---- Repeats and checks without a usable position ---------------------------

TRawPoint Measured(const std::string& name, int32_t seqNo, double north, double east, double elev, TDateTime at) {
  // A raw point with a local time stamp.
  TRawPoint r = Raw(name, seqNo, north, east, elev);
  r.DateTime = at;
  return r;
}

// A repeat whose point line gave no position must not replace the valid
// measurement before it; the assembly names it instead.
TEST(BuildSurveyPoints, RepeatWithoutAUsablePositionReplacesNothing) {
  struct Case {
    const char* what;
    bool unreadable;
    double north, east, elev;
  };
  // Either the PositionUnreadable flag is set, even with readable north and east, or a coordinate
  // is NaN or infinite. Each case sets the repeat aside.
  const Case cases[] = {
      {"empty N, E and EL", true, 0, 0, 0},
      {"unreadable elevation only", true, 5000.02, 6000.01, 0},
      {"north read as infinity", false, kInf, 6000, 100},
      {"east not a number", false, 5000, kNaN, 100},
      {"elevation read as infinity", false, 5000, 6000, -kInf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TInputs in;
    in.Raw = {Measured("MC", 1, 5000, 6000, 100, At(2023, 6, 26, 10, 0)),
              Measured("MC", 2, c.north, c.east, c.elev, At(2023, 6, 26, 10, 5)), Raw("B", 3, 1, 1)};
    in.Raw[0].PdopMax = 1.5;
    in.Raw[1].PositionUnreadable = c.unreadable;
    in.Types.Put("MC", 15, false);
    TRw5Stats repeatStats;  // the name's last .rw5 block is the repeat's
    repeatStats.HasAny = repeatStats.HasPdop = true;
    repeatStats.PdopAvg = 9.9;
    // Stored under the name. Since these statistics belong to the repeat, the kept first
    // measurement must not take their PDOP average of 9.9.
    in.Stats.Put("MC", repeatStats);
    TAssemblyNotes notes;
    const auto points = BuildSurveyPoints(
        TSurveyPointInputs{in.Raw, in.Stats, in.Codes, in.Types, in.TypeNames, in.DbPoints}, in.Config, &notes);
    // B keeps number 3; the set-aside repeat's number 2 is not reused.
    ASSERT_EQ(Names(points), (std::vector<std::string>{"MC#1", "B#3"}));
    EXPECT_EQ(points[0].North, 5000);
    EXPECT_EQ(points[0].East, 6000);
    EXPECT_EQ(points[0].Elev, 100);
    EXPECT_EQ(points[0].LocalDateTime, in.Raw[0].DateTime);
    EXPECT_EQ(points[0].PDOP, 1.5);  // its own figure, not the set-aside repeat's average
    EXPECT_FALSE(points[0].Replaced().Present);
    EXPECT_FALSE(points[0].Repeat().Present);
    // The set-aside repeat is reported by its name and its own number.
    ASSERT_EQ(notes.SkippedRepeats.size(), 1u);
    EXPECT_EQ(notes.SkippedRepeats[0].Name, "MC");
    EXPECT_EQ(notes.SkippedRepeats[0].SeqNo, 2);
  }
}

TEST(BuildSurveyPoints, RepeatsAroundOneWithoutAPosition) {
  // A good repeat after a set-aside one still replaces the first measurement.
  TInputs in;
  // Record 2 has no position and is set aside; record 3, 0.01 m north of record 1, replaces it.
  in.Raw = {Raw("A", 1, 1, 1, 1), Raw("A", 2), Raw("A", 3, 1.01, 1, 1)};
  in.Raw[1].PositionUnreadable = true;
  in.Types.Put("A", 15, false);
  TAssemblyNotes notes;
  auto points = BuildSurveyPoints(TSurveyPointInputs{in.Raw, in.Stats, in.Codes, in.Types, in.TypeNames, in.DbPoints},
                                  in.Config, &notes);
  ASSERT_EQ(Names(points), (std::vector<std::string>{"A#1"}));
  EXPECT_EQ(points[0].North, 1.01);
  EXPECT_EQ(points[0].Replaced().North, 1);
  EXPECT_EQ(notes.SkippedRepeats.size(), 1u);

  // A deleted point is left out whole: nothing to tell about its repeat.
  in.Types.Put("A", 15, true);
  // Notes are reset so they reflect this build alone.
  notes = {};
  points = BuildSurveyPoints(TSurveyPointInputs{in.Raw, in.Stats, in.Codes, in.Types, in.TypeNames, in.DbPoints},
                             in.Config, &notes);
  // Deletion applies before repeats are looked at: no points and no notes.
  EXPECT_TRUE(points.empty());
  EXPECT_TRUE(notes.SkippedRepeats.empty());

  // A first measurement without a position is replaced by a good repeat.
  in.Types.Put("A", 15, false);
  in.Raw = {Raw("A", 1), Raw("A", 2, 5, 5, 5)};
  in.Raw[0].PositionUnreadable = true;
  // This build runs without notes.
  points = in.Build();
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].North, 5);
}

// A check point needs a position of its own to check anything, and a point
// without one is nothing to check against.
TEST(BuildSurveyPoints, CheckPointsAndPointsWithoutAPosition) {
  struct Case {
    const char* what;
    bool referenceUnreadable, checkUnreadable;
    int32_t refSeq;
  };
  // Both points are at the same spot, numbered 1 and 2. The check point references P only when
  // both have a position, and Check() is present exactly then.
  const Case cases[] = {
      {"both measured", false, false, 1},
      {"check point without a position", false, true, 0},
      {"reference without a position", true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TInputs in;
    in.Raw = {Raw("P", 1, 0, 0, 0), Check("C", 2, 0, 0, 0)};
    in.Raw[0].PositionUnreadable = c.referenceUnreadable;
    in.Raw[1].PositionUnreadable = c.checkUnreadable;
    const auto points = in.Build();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].StakeoutRefSeq, c.refSeq);
    EXPECT_EQ(points[1].Check().Present, c.refSeq != 0);
  }
}

// ---- Elapsed time between two measurements ----------------------------------

TDateTime TimeOfDay(int hour, int minute, int second = 0) {
  // Date part zero: a time of day with no date.
  TDateTime time = 0;
  EXPECT_TRUE(TryEncodeTime(hour, minute, second, 0, time));
  return time;
}

TEST(UniqueUtcFromLocal, OnlyTimesThatNameOneInstant) {
  struct Case {
    const char* what;
    TDateTime local;
    const char* utc;  // nullptr: none
  };
  // UtcFromLocal maps every input, but this returns nothing in several cases: a time in March's
  // skipped hour such as 02:30, October's repeated hour 02:00 to 02:59:59, a time without a date,
  // zero, or a non-finite value. After the March gap, 03:00 is summer time and gives 01:00 UTC.
  const Case cases[] = {
      {"summer", At(2023, 6, 26, 10, 15), "2023-06-26 08:15:00"},
      {"winter", At(2023, 1, 15, 10, 15), "2023-01-15 09:15:00"},
      {"spring day, before the gap", At(2023, 3, 26, 1, 59, 59), "2023-03-26 00:59:59"},
      {"spring day, in the skipped hour", At(2023, 3, 26, 2, 30), nullptr},
      {"spring day, after the gap", At(2023, 3, 26, 3, 0), "2023-03-26 01:00:00"},
      {"autumn day, before the repeated hour", At(2023, 10, 29, 1, 59, 59), "2023-10-28 23:59:59"},
      {"autumn day, in the repeated hour", At(2023, 10, 29, 2, 0), nullptr},
      {"autumn day, end of the repeated hour", At(2023, 10, 29, 2, 59, 59), nullptr},
      {"autumn day, after it", At(2023, 10, 29, 3, 0), "2023-10-29 02:00:00"},
      {"a time of day without a date", TimeOfDay(10, 15), nullptr},
      {"no time at all", 0, nullptr},
      {"not a number", kNaN, nullptr},
      {"infinite", kInf, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<TDateTime> utc = UniqueUtcFromLocal(c.local);
    // A value is present exactly when the case names a UTC text.
    ASSERT_EQ(utc.has_value(), c.utc != nullptr);
    if (utc) {
      EXPECT_EQ(FormatDateTime(*utc), c.utc);
    }
  }
}

// The interval printed for a repeat and for a check point: from the UTC
// times, empty where a time is missing or the order cannot be known.
TEST(BuildSurveyPoints, IntervalsFromUtcTimes) {
  struct Case {
    const char* what;
    TDateTime first, later;
    bool firstTimeMissing, laterTimeMissing;
    int64_t seconds;  // -1: no interval
  };
  // Across the spring change, 01:30 winter is 00:30 UTC and 03:30 summer is 01:30 UTC: one hour.
  // Across the autumn change, 01:30 summer is 23:30 UTC the day before and 03:30 winter is 02:30
  // UTC: three hours. There is no interval when either time lacks a unique UTC, carries
  // TimeMissing or is zero, or when the later time is not strictly after the first.
  const Case cases[] = {
      {"same day", At(2023, 6, 26, 10, 0), At(2023, 6, 26, 11, 30, 15), false, false, 5415},
      {"across the spring change", At(2023, 3, 26, 1, 30), At(2023, 3, 26, 3, 30), false, false, 3600},
      {"across the autumn change", At(2023, 10, 29, 1, 30), At(2023, 10, 29, 3, 30), false, false, 3 * 3600},
      {"over some days", At(2023, 6, 26, 10, 0), At(2023, 6, 28, 10, 0, 1), false, false, 2 * 86400 + 1},
      {"later one in the autumn's repeated hour", At(2023, 10, 29, 1, 30), At(2023, 10, 29, 2, 30), false, false, -1},
      {"earlier one in the spring's skipped hour", At(2023, 3, 26, 2, 30), At(2023, 3, 26, 4, 0), false, false, -1},
      {"repeat after midnight, one job date", At(2023, 6, 26, 23, 59, 30), At(2023, 6, 26, 0, 0, 29), false, false, -1},
      {"times of day without a date", TimeOfDay(23, 59, 30), TimeOfDay(0, 0, 29), false, false, -1},
      {"times of day without a date, in order", TimeOfDay(10, 0), TimeOfDay(11, 0), false, false, -1},
      {"later measurement without a time", At(2023, 6, 26, 10, 0), At(2023, 6, 26, 0, 0), false, true, -1},
      {"earlier measurement without a time", At(2023, 6, 26, 0, 0), At(2023, 6, 26, 10, 0), true, false, -1},
      {"no date and no time", At(2023, 6, 26, 10, 0), 0, false, false, -1},
      {"the same instant", At(2023, 6, 26, 10, 0), At(2023, 6, 26, 10, 0), false, false, -1},
      {"clock ran back", At(2023, 6, 26, 10, 0), At(2023, 6, 26, 9, 59), false, false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case runs on both paths: a same-named type-15 repeat, and a check point 0.01 m away.
    for (bool repeat : {true, false}) {
      SCOPED_TRACE(repeat ? "repeat" : "check");
      TInputs in;
      in.Raw = {Measured("A", 1, 5000, 6000, 100, c.first),
                Measured(repeat ? "A" : "C", 2, 5000.01, 6000, 100, c.later)};
      in.Raw[0].TimeMissing = c.firstTimeMissing;
      in.Raw[1].TimeMissing = c.laterTimeMissing;
      if (repeat)
        in.Types.Put("A", 15, false);
      else
        in.Raw[1].CodeNumber = 5;  // "ellenorzes"
      const auto points = in.Build();
      // The repeat's comparison lives on the merged point A#1, and the check's on C, the second
      // point.
      const TMeasurementComparison& cmp = repeat ? points.at(0).Repeat() : points.at(1).Check();
      ASSERT_TRUE(cmp.Present);
      EXPECT_EQ(cmp.HasInterval ? std::llround(cmp.IntervalDays * 86400) : -1, c.seconds);
    }
  }
}

}  // namespace
}  // namespace velmaro
