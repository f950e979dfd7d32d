/*
 * Exercises the raw observation parser through ParseRawObservationsText and ParseRawObservations,
 * feeding it comma-separated record lines joined with chosen line breaks and checking the
 * TRawPoint values it returns. Job, quality comment, antenna, epoch, receiver and base records
 * build up a pending block. A later stored-point GS line turns that block into a point only when a
 * base record came since the previous GS line and the name and description pass their checks. Most
 * tests are tables of cases run under SCOPED_TRACE, so a failing row names itself, and Join and
 * Stamp build the input text and render stamps for comparison.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.hpp"
#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "support/temp_dir.hpp"
#include "survey/raw_reader.hpp"

namespace velmaro {
namespace {

// Appends eol after every line, the last one included, so built text always ends with a break; an
// empty list gives an empty string.
std::string Join(std::initializer_list<std::string_view> lines, std::string_view eol = "\r\n") {
  std::string out;
  for (std::string_view line : lines) {
    out.append(line);
    out.append(eol);
  }
  return out;
}

// "yyyy-mm-dd hh:nn:ss.zzz", so that expected stamps read as they are written.
std::string Stamp(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  // Forty bytes hold the 23 characters and the terminator; snprintf truncates rather than
  // overflows if a part is ever wider than expected.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                p.Second, p.MilliSecond);
  return buf;
}

// Job record: DT sets the date that later epoch times are placed on; its TM plays no part in point
// stamps, as JobDate shows.
constexpr std::string_view kJob = "JB,NMkert_utca,DT26-06-2023,TM08:12:45";
// Quality comment: tags are found by name after the fixed prefix; Obs feeds EpochCount, the other
// tags the fields of matching meaning.
constexpr std::string_view kStats =
    "--GNSS Statistics RT: Obs=5, Solution=FIXED, PDOPMax=1.8, SVMin=18, StdDevH=0.008, StdDevV=0.012, "
    "MountPoint=HUNG_RTK3";
// Antenna comment: True= gives AntennaHeight, with the unit dropped so 2.000m reads 2.0; Desc
// gives AntennaDesc.
constexpr std::string_view kAntenna = "--Antenna: Desc=VSR-G1 Internal, True=2.000m, Measured=1.950m";
// Epoch record: TM gives the time of day, and LA, LN and HT give the point's latitude, longitude
// and height.
constexpr std::string_view kEpoch = "EP,PN12,TM09:05:03.250,LA47.497912345,LN19.040235678,HT145.123";
// Receiver record: NALL gives SatTracked (28 here).
constexpr std::string_view kReceiver = "HCRV,PN12,NALL28,NUSE22";
// Base record: BSNM without its base prefix gives BaseName, and BSWB, BSWL and BSWH give the base
// position; a base record also arms the next GS line to emit a point.
constexpr std::string_view kBase = "HCBS,PN12,BSNMbase_BUTE,BSWB47.4811,BSWL19.0567,BSWH180.22";
// Stored point: name after PN, then north, east and elevation with letter prefixes, then a
// description whose leading dashes are dropped, leaving code number 101.
constexpr std::string_view kStored = "GS,PN12,N 5000.000,E 6000.000,EL 100.0,--101";

// One complete block gives one point: PN is stripped from the name, SeqNo counts from 1, and the
// numeric description goes to CodeNumber, leaving CodeText empty.
TEST(RawParser, FullBlockFillsEveryField) {
  const TRawPointArray points =
      ParseRawObservationsText(Join({kJob, kStats, kAntenna, kEpoch, kReceiver, kBase, kStored}));
  ASSERT_EQ(points.size(), 1u);
  const TRawPoint& p = points[0];
  EXPECT_EQ(p.Name, "12");
  EXPECT_EQ(p.SeqNo, 1);
  EXPECT_EQ(p.CodeNumber, 101);
  EXPECT_EQ(p.CodeText, "");
  EXPECT_DOUBLE_EQ(p.North, 5000.0);
  EXPECT_DOUBLE_EQ(p.East, 6000.0);
  EXPECT_DOUBLE_EQ(p.Elev, 100.0);
  EXPECT_DOUBLE_EQ(p.Lat, 47.497912345);
  EXPECT_DOUBLE_EQ(p.Lon, 19.040235678);
  EXPECT_DOUBLE_EQ(p.Height, 145.123);
  EXPECT_DOUBLE_EQ(p.AntennaHeight, 2.0);
  // The date comes from the job record, the time of day with milliseconds from the epoch record.
  EXPECT_EQ(Stamp(p.DateTime), "2023-06-26 09:05:03.250");
  EXPECT_EQ(p.EpochCount, 5);
  EXPECT_EQ(p.Solution, "FIXED");
  EXPECT_DOUBLE_EQ(p.StdDevH, 0.008);
  EXPECT_DOUBLE_EQ(p.StdDevV, 0.012);
  EXPECT_DOUBLE_EQ(p.PdopMax, 1.8);
  EXPECT_EQ(p.SvMin, 18);
  EXPECT_EQ(p.SatTracked, 28);
  EXPECT_EQ(p.BaseName, "BUTE");
  EXPECT_EQ(p.MountPoint, "HUNG_RTK3");
  EXPECT_DOUBLE_EQ(p.BaseLat, 47.4811);
  EXPECT_DOUBLE_EQ(p.BaseLon, 19.0567);
  EXPECT_DOUBLE_EQ(p.BaseHeight, 180.22);
  EXPECT_EQ(p.AntennaDesc, "VSR-G1 Internal");
}

// Which stored-point lines become points, and the sequence numbers they get.
TEST(RawParser, EmitConditions) {
  // Each case lists the names and SeqNo values of the emitted points in order; empty vectors mean
  // nothing was emitted.
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> names;
    std::vector<int32_t> seqs;
  } cases[] = {
      {"no base record", Join({kStats, kEpoch, kStored}), {}, {}},
      {"base record before each point",
       Join({kBase, kStored, kBase, "GS,PN13,N 1,E 2,EL 3,101"}),
       {"12", "13"},
       {1, 2}},
      {"base flag cleared by the previous point", Join({kBase, kStored, "GS,PN13,N 1,E 2,EL 3,101"}), {"12"}, {1}},
      {"base flag cleared by a skipped point",
       Join({kBase, "GS,PNSBT1,N 1,E 2,EL 3,101", "GS,PN13,N 1,E 2,EL 3,101"}),
       {},
       {}},
      {"reset record between base and point", Join({kBase, "AH,DC1,", kStored}), {}, {}},
      {"description missing", Join({kBase, "GS,PN1,N 1,E 2,EL 3", kBase, "GS,PN2,N 1,E 2,EL 3,7"}), {"2"}, {1}},
      {"description empty", Join({kBase, "GS,PN1,N 1,E 2,EL 3,", kBase, "GS,PN2,N 1,E 2,EL 3,7"}), {"2"}, {1}},
      {"description only blanks", Join({kBase, "GS,PN1,N 1,E 2,EL 3,  ", kBase, "GS,PN2,N 1,E 2,EL 3,7"}), {"2"}, {1}},
      {"description only dashes", Join({kBase, "GS,PN1,N 1,E 2,EL 3,---", kBase, "GS,PN2,N 1,E 2,EL 3,7"}), {"2"}, {1}},
      {"name with SBT",
       Join({kBase, "GS,PNSBT7,N 1,E 2,EL 3,101", kBase, "GS,SBT8,N 1,E 2,EL 3,101", kBase, "GS,PN9,N 1,E 2,EL 3,101"}),
       {"9"},
       {1}},
      {"SBT in lower case is a name", Join({kBase, "GS,PNsbt7,N 1,E 2,EL 3,101"}), {"sbt7"}, {1}},
      {"empty name", Join({kBase, "GS,PN,N 1,E 2,EL 3,101", kBase, "GS,,N 1,E 2,EL 3,101"}), {}, {}},
      {"fewer than five fields", Join({kBase, "GS,PN1,N 1,E 2", kBase, "GS,PN1"}), {}, {}},
      {"name kept untrimmed", Join({kBase, "GS, PN1 ,N 1,E 2,EL 3,101"}), {" PN1 "}, {1}},
      {"name without PN", Join({kBase, "GS,K-1,N 1,E 2,EL 3,101"}), {"K-1"}, {1}},
      {"quoted name holding a comma", Join({kBase, "GS,\"PN1,\"\"a\"\"\",N 1,E 2,EL 3,101"}), {"1,\"a\""}, {1}},
      {"quoted description", Join({kBase, "GS,PN1,N 1,E 2,EL 3,\"-- 5,x\""}), {"1"}, {1}},
  };
  // The rows pin down these rules. A base record is needed since the last GS line, whether that
  // line emitted or was skipped, with no AH,DC1, reset in between. The description must hold more
  // than blanks and dashes. Names containing upper-case SBT are skipped but still use up the base
  // record. The name must be non-empty after PN is removed, and the line needs at least five
  // fields. Quoted fields may hold commas and doubled quotes, so the quoted name reads 1,"a".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // SeqNo counts only emitted points, so a skipped point takes no number and the lone emitted
    // point after two skipped ones still gets 1.
    const TRawPointArray points = ParseRawObservationsText(c.text);
    std::vector<std::string> names;
    std::vector<int32_t> seqs;
    for (const TRawPoint& p : points) {
      names.push_back(p.Name);
      seqs.push_back(p.SeqNo);
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(seqs, c.seqs);
  }
}

TEST(RawParser, StoredPointValues) {
  struct Case {
    const char* line;
    double north, east, elev;
    int32_t codeNumber;
    const char* codeText;
  } cases[] = {
      {"GS,PN12,N 5000.000,E 6000.000,EL 100.0,--101", 5000, 6000, 100, 101, ""},
      {"GS,PN12,N5000.5,E6000.5,EL100.5,101", 5000.5, 6000.5, 100.5, 101, ""},
      {"GS,PN12, N  5000 , E 6000 ,EL 99,7", 5000, 6000, 99, 7, ""},
      {"GS,PN12,5000,6000,100,7", 5000, 6000, 100, 7, ""},
      {"GS,PN12,North,East,ELx,7", 0, 0, 0, 7, ""},
      {"GS,PN12,N 1,E 2,EL -3.5,-abc", 1, 2, -3.5, 0, "abc"},
      {"GS,PN12,N 1,E 2,EL 3,  fa 12  ", 1, 2, 3, 0, "fa 12"},
      {"GS,PN12,N 1,E 2,EL 3,1.5", 1, 2, 3, 0, "1.5"},
      {"GS,PN12,N 1,E 2,EL 3,99999999999", 1, 2, 3, 0, "99999999999"},
      {"GS,PN12,N 1,E 2,EL 3,42,extra,fields", 1, 2, 3, 42, ""},
      {"GS,PN12,N 1,E 2,EL 3,+42", 1, 2, 3, 42, ""},
  };
  // Each line follows a lone base record, so exactly one point is expected. Coordinates drop an
  // optional N, E or EL prefix and surrounding blanks, and text that is not a number reads 0. The
  // description drops leading dashes and is trimmed. A whole number that fits int32, with an
  // optional plus sign, goes to CodeNumber; anything else, such as 1.5 or 99999999999, stays in
  // CodeText with CodeNumber 0. Fields after the sixth are ignored.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const TRawPointArray points = ParseRawObservationsText(Join({kBase, c.line}));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].Name, "12");
    EXPECT_DOUBLE_EQ(points[0].North, c.north);
    EXPECT_DOUBLE_EQ(points[0].East, c.east);
    EXPECT_DOUBLE_EQ(points[0].Elev, c.elev);
    EXPECT_EQ(points[0].CodeNumber, c.codeNumber);
    EXPECT_EQ(points[0].CodeText, c.codeText);
  }
}

// Coordinates that are missing or not finite numbers still read as 0 (or as
// the infinity they parse to), and mark the point as having no position.
TEST(RawParser, PointLinesWithoutAUsablePositionAreMarked) {
  struct Case {
    const char* line;
    bool unreadable;
    double north;
  } cases[] = {
      {"GS,PNMC,N 5000.000,E 6000.000,EL 100.0,--1", false, 5000},
      {"GS,PNMC,5000,6000,100,1", false, 5000},
      {"GS,PNMC,N 5000,E 6000,EL 1e3,1", false, 5000},
      {"GS,PNMC,N 0,E 0,EL 0,1", false, 0},
      {"GS,PNMC,N ,E ,EL ,--1", true, 0},
      {"GS,PNMC,N 5000,E 6000,EL ,--1", true, 5000},
      {"GS,PNMC,N 5000,E,EL 100,--1", true, 5000},
      {"GS,PNMC,North,East,ELx,1", true, 0},
      {"GS,PNMC,N nan,E 6000,EL 100,1", true, 0},
      {"GS,PNMC,N 1e309,E 6000,EL 100,1", true, std::numeric_limits<double>::infinity()},
      {"GS,PNMC,N 5000,E -1e309,EL 100,1", true, 5000},
      {"GS,PNMC,N 5000,E 6000,EL inf,1", true, 5000},
      {"GS,\"PNMC\",N 5000,E 6000,EL 100,1", false, 5000},
      {"GS,\"PNMC\",N ,E 6000,EL 100,1", true, 0},
  };
  // A position is unreadable when any of the three fields is empty, not a number, NaN or infinite;
  // north still holds what it parsed to. So 1e309 overflows to infinity, NaN and a missing value
  // read 0, and a quoted name changes nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const TRawPointArray points = ParseRawObservationsText(Join({kBase, c.line}));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].PositionUnreadable, c.unreadable);
    // EXPECT_EQ rather than EXPECT_DOUBLE_EQ, so the infinity row compares exactly.
    EXPECT_EQ(points[0].North, c.north);
  }
}

// A point whose epochs gave no time of day reads as midnight, but is marked
// as having no time; a real midnight is not.
TEST(RawParser, PointsWithoutAnEpochTimeAreMarked) {
  // Three blocks: one with a time, one whose epoch has only a latitude, and one at a real
  // midnight; only TimeMissing tells the last two apart, since both stamps read midnight.
  const TRawPointArray points =
      ParseRawObservationsText(Join({kJob, "EP,PN1,TM10:11:12", kBase, kStored, "EP,PN2,LA5", kBase, kStored,
                                     "EP,PN3,TM00:00:00.000", kBase, kStored}));
  ASSERT_EQ(points.size(), 3u);
  EXPECT_FALSE(points[0].TimeMissing);
  EXPECT_TRUE(points[1].TimeMissing);
  EXPECT_EQ(Stamp(points[1].DateTime), "2023-06-26 00:00:00.000");
  EXPECT_FALSE(points[2].TimeMissing);
  EXPECT_EQ(Stamp(points[2].DateTime), "2023-06-26 00:00:00.000");
}

// The job date in effect for a point after an earlier job record set 2020-01-01.
TEST(RawParser, JobDate) {
  struct Case {
    const char* line;
    const char* expected;
  } cases[] = {
      {"JB,NMjob,DT26-06-2023", "2023-06-26 09:05:03.250"},
      {"JB,NMjob,DT26-06-2023,TM08:00:00", "2023-06-26 09:05:03.250"},
      {"JB,NMjob,DT 26 - 06 - 2023 ", "2023-06-26 09:05:03.250"},
      {"JB,NMjob,DT06/26/2023", "2020-01-01 09:05:03.250"},
      {"JB,NMjob,DT31-02-2023", "1899-12-30 09:05:03.250"},
      {"JB,NMjob,DT01-13-2023", "1899-12-30 09:05:03.250"},
      {"JB,NMjob,DT29-02-2024", "2024-02-29 09:05:03.250"},
      {"JB,NMjob,DTxx-06-2023", "2023-06-01 09:05:03.250"},
      {"JB,NMjob,DT-06-", "2000-06-01 09:05:03.250"},
      {"JB,NMjob,DT26-06", "2020-01-01 09:05:03.250"},
      {"JB,NMjob,DT26-06-2023-1", "2020-01-01 09:05:03.250"},
      {"JB,NMjob,DT", "2020-01-01 09:05:03.250"},
      {"JB,NMjob", "2020-01-01 09:05:03.250"},
      {"JB,NMjob,DTx,DT26-06-2023", "2020-01-01 09:05:03.250"},
      {"JB,DT\"1-2\"-2023", "2020-01-01 09:05:03.250"},
      {"JBX,DT26-06-2023", "2020-01-01 09:05:03.250"},
  };
  // Every case starts with a first job record, so a row expecting its date shows a line that left
  // the date as it was. These include two or four dash parts, other separators, an empty or absent
  // DT, a kind other than JB, a bad first DT followed by a good one, and the quoted value. The
  // three parts are trimmed. A non-numeric part becomes 1 for the day and 2000 for the year. An
  // impossible date, such as day 31 of month 2, clears the date to day zero instead of keeping the
  // earlier one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const TRawPointArray points =
        ParseRawObservationsText(Join({"JB,NMfirst,DT01-01-2020", c.line, kEpoch, kBase, kStored}));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(Stamp(points[0].DateTime), c.expected);
  }
}

// The job date stays in effect over later points until another job record replaces it, and SeqNo
// keeps counting across job records.
TEST(RawParser, JobDateKeptAcrossPointsAndReplacedByLaterJob) {
  const TRawPointArray points =
      ParseRawObservationsText(Join({"JB,NMa,DT26-06-2023", kEpoch, kBase, kStored, kEpoch, kBase, kStored,
                                     "JB,NMb,DT27-06-2023", kEpoch, kBase, kStored}));
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(Stamp(points[0].DateTime), "2023-06-26 09:05:03.250");
  EXPECT_EQ(Stamp(points[1].DateTime), "2023-06-26 09:05:03.250");
  EXPECT_EQ(Stamp(points[2].DateTime), "2023-06-27 09:05:03.250");
  EXPECT_EQ(points[2].SeqNo, 3);
}

// Without a job record the stamp is the time of day alone, a value below 1.0 that formats as the
// TDateTime day zero.
TEST(RawParser, WithoutJobRecordOnlyTimeOfDay) {
  const TRawPointArray points = ParseRawObservationsText(Join({kEpoch, kBase, kStored}));
  ASSERT_EQ(points.size(), 1u);
  EXPECT_LT(points[0].DateTime, 1.0);
  EXPECT_EQ(FormatDate(points[0].DateTime), "1899-12-30");
  EXPECT_EQ(Stamp(points[0].DateTime), "1899-12-30 09:05:03.250");
}

TEST(RawParser, EpochTime) {
  struct Case {
    const char* tm;  // text after "TM" in the epoch line
    const char* expected;
  } cases[] = {
      {"09:05:03.250", "09:05:03.250"},
      {"09:05:03.25", "09:05:03.000"},
      {"09:05:03", "09:05:03.000"},
      {"23:59:59.999", "23:59:59.999"},
      {" 09:05:03.250 ", "09:05:03.250"},
      {"9:05:03", "00:00:03.000"},
      {"09:05", "09:05:00.000"},
      {"ab:cd:ef.ghi", "00:00:00.000"},
      {"", "00:00:00.000"},
      {"09-05-03-2500", "09:05:03.250"},
      {"\xC2\xB0"
       "9:05:03.250",
       "00:05:03.250"},
  };
  // Rows show that hours, minutes, seconds and milliseconds are read from fixed places after
  // trimming, not split at the colons. So 9:05:03 gives 00:00:03 and 09-05-03-2500 gives
  // 09:05:03.250. A part that is not a number reads 0, and a two-digit .25 gives .000. Places
  // count characters, not bytes: the two-byte sign before the 9 takes one place, so the hour reads
  // 0 while minutes, seconds and milliseconds land in their places.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tm);
    const std::string epoch = std::string("EP,PN1,LA1,TM") + c.tm + ",LN2";
    const TRawPointArray points = ParseRawObservationsText(Join({epoch, kBase, kStored}));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(Stamp(points[0].DateTime), std::string("1899-12-30 ") + c.expected);
  }
}

// Within one block, an epoch line without TM keeps the earlier time but still sets its own fields;
// the second point's block has no epoch at all.
TEST(RawParser, EpochWithoutTimeKeepsEarlierTime) {
  const TRawPointArray points =
      ParseRawObservationsText(Join({"EP,PN1,TM10:11:12", "EP,PN1,LA5", kBase, kStored, kBase, kStored}));
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(Stamp(points[0].DateTime), "1899-12-30 10:11:12.000");
  EXPECT_DOUBLE_EQ(points[0].Lat, 5.0);
  EXPECT_EQ(Stamp(points[1].DateTime), "1899-12-30 00:00:00.000");  // cleared with the point
}

TEST(RawParser, InvalidEpochTimeRaises) {
  struct Case {
    const char* tm;
    const char* message;
  } cases[] = {
      {"25:00:00", "Érvénytelen időpont a .raw fájlban: 25:00:00"},
      {"24:00:00.000", "Érvénytelen időpont a .raw fájlban: 24:00:00.000"},
      {"12:60:00", "Érvénytelen időpont a .raw fájlban: 12:60:00"},
      {"12:00:60.500", "Érvénytelen időpont a .raw fájlban: 12:00:60.500"},
      {"-1:00:00", "Érvénytelen időpont a .raw fájlban: -1:00:00"},
  };
  // Each invalid time raises TAppError whose text ends with the time as written. TFileError is
  // caught first and reported as a failure, so the error must be the general kind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tm);
    // A good point comes first, so the error is raised inside a later block, not on the first
    // line.
    const std::string text = Join({kBase, kStored, std::string("EP,PN2,TM") + c.tm, kBase, kStored});
    try {
      ParseRawObservationsText(text);
      ADD_FAILURE() << "no error raised";
    } catch (const TFileError&) {
      ADD_FAILURE() << "raised a file error";
    } catch (const TAppError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// Numeric tags: trailing non-digits are dropped; absent, empty or non-numeric
// values keep what an earlier line of the same block set.
TEST(RawParser, TagValueRules) {
  struct Case {
    const char* what;
    std::string line;
    double antennaHeight;
    double lat;
    int32_t epochCount;
    int32_t satTracked;
  } cases[] = {
      {"unit glued to number", "--Antenna: True=1.234m", 1.234, 9, 4, 11},
      {"blank and unit", "--Antenna: Desc=x, True= 1.5 m ,Measured=2", 1.5, 9, 4, 11},
      {"not a number", "--Antenna: True=abc", 2, 9, 4, 11},
      {"empty value", "--Antenna: True=,Desc=y", 2, 9, 4, 11},
      {"value up to the end of the line", "--Antenna: Desc=y, True=3.25", 3.25, 9, 4, 11},
      {"degree sign", "EP,PN1,LA47.5\xC2\xB0,LN1", 2, 47.5, 4, 11},
      {"first occurrence in the point name, not a number", "EP,PNLAKE1,LA47.5,LN1", 2, 9, 4, 11},
      {"first occurrence in the point name, a number", "EP,PNLA12,LA47.5,LN1", 2, 12, 4, 11},
      {"integer with unit", "--GNSS Statistics RT: Obs=12 epochs", 2, 9, 12, 11},
      {"integer tag given a fraction", "--GNSS Statistics RT: Obs=5.5", 2, 9, 4, 11},
      {"integer out of range", "--GNSS Statistics RT: Obs=99999999999", 2, 9, 4, 11},
      {"receiver count", "HCRV,PN1,NALL 31 sats,NUSE22", 2, 9, 4, 31},
      {"receiver count not a number", "HCRV,PN1,NALLx", 2, 9, 4, 11},
      {"prefix is case-sensitive", "--antenna: True=7", 2, 9, 4, 11},
      {"line must start with the prefix", " --Antenna: True=7", 2, 9, 4, 11},
  };
  // The first four lines set antenna height 2, latitude 9, 4 epochs and 11 tracked satellites;
  // each case line may then overwrite one of them. A value runs to the next comma or the line end,
  // is trimmed, and loses trailing non-digits, so True= 1.5 m gives 1.5. An empty value, a
  // non-number, a fraction for an integer tag or a number beyond int32 keeps the earlier value. A
  // tag is taken from its first place, so PNLA12 feeds LA with 12.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text =
        Join({"--Antenna: True=2", "EP,PN1,LA9", "--GNSS Statistics RT: Obs=4", "HCRV,NALL11", c.line, kBase, kStored});
    const TRawPointArray points = ParseRawObservationsText(text);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_DOUBLE_EQ(points[0].AntennaHeight, c.antennaHeight);
    EXPECT_DOUBLE_EQ(points[0].Lat, c.lat);
    EXPECT_EQ(points[0].EpochCount, c.epochCount);
    EXPECT_EQ(points[0].SatTracked, c.satTracked);
  }
}

// Text tags are written whenever their line is read, even when the tag is absent, so a later
// quality or antenna line empties Solution, MountPoint and Desc. Numeric tags absent from a line
// are kept.
TEST(RawParser, TextTagsAlwaysStored) {
  const TRawPointArray points = ParseRawObservationsText(
      Join({"--GNSS Statistics RT: Solution= FLOAT ,MountPoint=MP1", "--GNSS Statistics RT: Obs=3",
            "--Antenna: Desc=Pole", "--Antenna: True=1.8", kBase, kStored}));
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].Solution, "");
  EXPECT_EQ(points[0].MountPoint, "");
  EXPECT_EQ(points[0].AntennaDesc, "");
  EXPECT_EQ(points[0].EpochCount, 3);
  EXPECT_DOUBLE_EQ(points[0].AntennaHeight, 1.8);

  // A single quality line shows that text values are trimmed.
  const TRawPointArray trimmed =
      ParseRawObservationsText(Join({"--GNSS Statistics RT: Solution= FLOAT ,MountPoint=MP1", kBase, kStored}));
  ASSERT_EQ(trimmed.size(), 1u);
  EXPECT_EQ(trimmed[0].Solution, "FLOAT");
  EXPECT_EQ(trimmed[0].MountPoint, "MP1");
}

TEST(RawParser, BaseNamePrefixRemoved) {
  struct Case {
    const char* bsnm;
    const char* expected;
  } cases[] = {
      {"base_BUTE", "BUTE"}, {"baseBUTE", "BUTE"},      {"base", ""},
      {"base_", ""},         {"base_base_X", "base_X"}, {"Base_X", "Base_X"},
      {"BUTE", "BUTE"},      {" base_PENC ", "PENC"},   {"my base_1", "my base_1"},
  };
  // After trimming, one leading lower-case base prefix, with its underscore if present, is removed
  // once. A name not starting with it, such as Base_X or my base_1, stays whole.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bsnm);
    // This HCBS line alone arms the following GS line.
    const std::string base = std::string("HCBS,BSNM") + c.bsnm + ",BSWB47";
    const TRawPointArray points = ParseRawObservationsText(Join({base, kStored}));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].BaseName, c.expected);
    // BSWB is still read after a BSNM value.
    EXPECT_DOUBLE_EQ(points[0].BaseLat, 47.0);
  }
}

// Expected values for a point whose block carried only an empty base record: EpochCount falls back
// to 1, the TRawPoint default, and every other checked field to 0 or empty.
void ExpectClearedQuality(const TRawPoint& p) {
  EXPECT_EQ(p.EpochCount, 1);
  EXPECT_EQ(p.Solution, "");
  EXPECT_EQ(p.MountPoint, "");
  EXPECT_EQ(p.AntennaDesc, "");
  EXPECT_EQ(p.BaseName, "");
  EXPECT_EQ(p.PdopMax, 0);
  EXPECT_EQ(p.SvMin, 0);
  EXPECT_EQ(p.StdDevH, 0);
  EXPECT_EQ(p.StdDevV, 0);
  EXPECT_EQ(p.AntennaHeight, 0);
  EXPECT_EQ(p.Lat, 0);
  EXPECT_EQ(p.Lon, 0);
  EXPECT_EQ(p.Height, 0);
  EXPECT_EQ(p.SatTracked, 0);
  EXPECT_EQ(p.BaseLat, 0);
  EXPECT_EQ(p.BaseLon, 0);
  EXPECT_EQ(p.BaseHeight, 0);
}

// Each case fills a block, ends it in some way, and then stores a point whose
// block has only a bare base record: it must carry nothing of the earlier block.
TEST(RawParser, PendingPointCleared) {
  struct Case {
    const char* what;
    std::string_view end;
  } cases[] = {
      {"after an emitted point", "GS,PN1,N 1,E 2,EL 3,101"},
      {"after a point without description", "GS,PN1,N 1,E 2,EL 3"},
      {"after a skipped point", "GS,PNSBT1,N 1,E 2,EL 3,101"},
      {"after a malformed stored-point line", "GS,"},
      {"by the reset record", "AH,DC1,"},
  };
  // c.end closes the first block in its own way; the bare HCBS, then arms the final GS line.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TRawPointArray points = ParseRawObservationsText(Join(
        {"JB,NMa,DT26-06-2023", kStats, kAntenna, kEpoch, kReceiver, kBase, c.end, "HCBS,", "GS,PN2,N 1,E 2,EL 3,9"}));
    ASSERT_FALSE(points.empty());
    const TRawPoint& p = points.back();
    EXPECT_EQ(p.Name, "2");
    // SeqNo equals the count whether or not the first block emitted a point.
    EXPECT_EQ(p.SeqNo, static_cast<int32_t>(points.size()));
    EXPECT_EQ(Stamp(p.DateTime), "2023-06-26 00:00:00.000");  // job date survives, time does not
    ExpectClearedQuality(p);
  }
}

// Only the exact record AH,DC1, resets the block; AH,DC2, and a lower-case copy leave the quality
// and base values in place.
TEST(RawParser, ResetRecordMustMatchExactly) {
  const TRawPointArray points = ParseRawObservationsText(Join({kStats, kBase, "AH,DC2,", "ah,dc1,", kStored}));
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].EpochCount, 5);
  EXPECT_EQ(points[0].BaseName, "BUTE");
}

TEST(RawParser, LineBreaksAndIgnoredLines) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"CR LF", Join({kStats, kBase, kStored}, "\r\n")},
      {"LF", Join({kStats, kBase, kStored}, "\n")},
      {"CR", Join({kStats, kBase, kStored}, "\r")},
      {"mixed, empty lines, no final break",
       std::string(kStats) + "\n\n\r\n\r" + std::string(kBase) + "\r\r\n" + std::string(kStored)},
      {"unknown and lower-case kinds ignored",
       Join({kStats, "gs,PN9,N 1,E 2,EL 3,1", kBase, " GS,PN8,N 1,E 2,EL 3,1", "XX,whatever", kStored})},
  };
  // CR, LF and CR LF each end a line, empty lines are skipped, and the last line needs no break.
  // Kinds match only in upper case at the line start, and ignored lines do not use up the base
  // record.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TRawPointArray points = ParseRawObservationsText(c.text);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].Name, "12");
    EXPECT_EQ(points[0].EpochCount, 5);
    EXPECT_EQ(points[0].BaseName, "BUTE");
    EXPECT_DOUBLE_EQ(points[0].Elev, 100.0);
  }
}

TEST(RawParser, OddInputsGiveNoPoints) {
  const std::string cases[] = {
      "",
      "\r\n\r\n\n",
      std::string("HCBS,\nGS,\0,\0,\0,\0,\0", 18),
      "HCBS,\nGS",
      "HCBS,\nGS,,,,,",
      "EP,TM",
      "JB,,DT---",
      "\xFF\xFE\x80GS,PN1",
      "HCBS,\nGS,\"",
      "HCBS,\nGS,\"PN1,N 1,E 2,EL 3,4",
  };
  // None of these may throw or emit: empty text, bare breaks, embedded NULs (the length 18 keeps
  // them inside the literal), too few or empty fields, an empty time, a date of dashes, high bytes
  // before a kind, and unclosed quotes.
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(ParseRawObservationsText(text).empty());
  }
}

// Tags at every offset of lines long and short, behind look-alike text, with
// the line breaks of every kind at every line length.
TEST(RawParser, TagsAndBreaksAtAnyOffset) {
  std::string text;
  const char* breaks[] = {"\r\n", "\n", "\r"};
  // For pad 0 to 48, the filler repeats look-alike fragments cut to pad characters, shifting each
  // real tag to a new offset; the break kind cycles with pad % 3.
  for (int pad = 0; pad <= 48; ++pad) {
    std::string filler;
    while (static_cast<int>(filler.size()) < pad) filler += "BSx,B,BS ,=s=,Obs ";
    filler.resize(static_cast<size_t>(pad));
    const char* eol = breaks[pad % 3];
    // BSWL is the last thing before the break, so its value ends at the line end; BSWB gets pad.5.
    text += "HCBS," + filler + "BSWB" + std::to_string(pad) + ".5," + filler + "BSWL" + std::to_string(pad) + eol;
    text += "--GNSS Statistics RT: " + filler + "Obs=" + std::to_string(pad) + eol;
    // A fresh base record precedes every GS line, and filler before the 7 only changes the
    // description's text, which still emits.
    text += "GS,PN" + std::to_string(pad) + ",N1,E2,EL3," + filler + "7" + eol;
  }
  const TRawPointArray points = ParseRawObservationsText(text);
  // One point per pad shows that no break, at any line length, was misread.
  ASSERT_EQ(points.size(), 49u);
  for (int pad = 0; pad <= 48; ++pad) {
    SCOPED_TRACE(pad);
    const TRawPoint& p = points[static_cast<size_t>(pad)];
    EXPECT_EQ(p.Name, std::to_string(pad));
    EXPECT_DOUBLE_EQ(p.BaseLat, pad + 0.5);
    EXPECT_DOUBLE_EQ(p.BaseLon, pad);
    EXPECT_EQ(p.EpochCount, pad);
  }
}

// Lines ending in a tag's name without its value, after 40 characters of filler, count as lacking
// that tag, so the values from the earlier lines survive.
TEST(RawParser, TagCutShortAtLineEndIsAbsent) {
  const std::string filler(40, 'x');
  const TRawPointArray points =
      ParseRawObservationsText(Join({"HCBS,BSWB1,BSWL2", "HCBS," + filler + "BSW", "--GNSS Statistics RT: Obs=4",
                                     "--GNSS Statistics RT: " + filler + "Obs", "GS,PN1,N1,E2,EL3,7"}));
  ASSERT_EQ(points.size(), 1u);
  EXPECT_DOUBLE_EQ(points[0].BaseLat, 1.0);
  EXPECT_DOUBLE_EQ(points[0].BaseLon, 2.0);
  EXPECT_EQ(points[0].EpochCount, 4);
}

// A quality comment is read from the first place of every tag, even inside
// another tag's value.
TEST(RawParser, QualityTagsFromFirstOccurrence) {
  // MountPoint's value runs to the comma and holds xObs=7 whole, yet Obs is first found inside it
  // and gives 7, not 5; the first Solution wins, and tag order does not matter.
  const TRawPointArray points = ParseRawObservationsText(
      Join({"--GNSS Statistics RT: MountPoint=xObs=7, Obs=5, Solution=A, Solution=B, StdDevV=0.5, StdDevH=0.25", kBase,
            kStored}));
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].EpochCount, 7);
  EXPECT_EQ(points[0].MountPoint, "xObs=7");
  EXPECT_EQ(points[0].Solution, "A");
  EXPECT_DOUBLE_EQ(points[0].StdDevH, 0.25);
  EXPECT_DOUBLE_EQ(points[0].StdDevV, 0.5);
}

// Numbers come out as the very same doubles as the shared number reader gives.
TEST(RawParser, NumbersMatchSharedReaderExactly) {
  const char* texts[] = {"47.497912345",
                         "0.1",
                         "650123.457",
                         "-0",
                         "+.5",
                         "5.0",
                         "1e5",
                         "9007199254740992",
                         "9007199254740993",
                         "123456789012345678901",
                         "0.30000000000000004",
                         "0.0000000000000000000001",
                         "0.00000000000000000000001",
                         "1234567.1234567891234",
                         "000000000000000000012.5",
                         "-19.040235678"};
  // bit_cast compares bit patterns, so -0 must stay negative zero and inputs at rounding edges,
  // such as 2^53+1, must round exactly as TryParseFloat does.
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    // ASSERT stops the row if the shared reader itself rejects the text, so -1 never reaches the
    // comparison.
    double expected = -1;
    ASSERT_TRUE(TryParseFloat(t, expected));
    // The BSWB value runs to the line end, so the whole text reaches the number reader.
    const TRawPointArray points = ParseRawObservationsText(Join({std::string("HCBS,BSWB") + t, kStored}));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(std::bit_cast<uint64_t>(points[0].BaseLat), std::bit_cast<uint64_t>(expected));
  }
}

// The file variant reads the same records from disk, with a space in the file name.
TEST(RawParser, ReadsFile) {
  test::TempDir dir;
  const std::string path = (dir.path() / "Kert utca.raw").string();
  WriteFileAtomic(path, Join({kJob, kStats, kAntenna, kEpoch, kReceiver, kBase, kStored}));
  const TRawPointArray points = ParseRawObservations(path);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].Name, "12");
}

TEST(RawParser, FileErrorsNameTheFile) {
  test::TempDir dir;
  const std::string missing = (dir.path() / "nincs.raw").string();
  const std::string folder = dir.path().string();
  // An empty path raises TFileError.
  EXPECT_THROW(ParseRawObservations(""), TFileError);
  // A missing file and a folder both raise TFileError, whose message must contain the path.
  for (const std::string& path : {missing, folder}) {
    SCOPED_TRACE(path);
    try {
      ParseRawObservations(path);
      ADD_FAILURE() << "no error raised";
    } catch (const TFileError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace velmaro
