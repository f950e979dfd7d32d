/*
 * Reads the full project's raw and RW5 text files line by line and checks them against the
 * controller's line formats and the generator's counts. The raw-file test sorts each line into the
 * first kind whose prefix fits and tracks that every GS point line follows an HCBS base line. The
 * other tests use GridRecords to check repeats, check points and coordinate ranges, and count GPS
 * and station blocks in the RW5 file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/file_io.hpp"
#include "sample/sample_workspace_fixture.hpp"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using sampletest::GridRecord;
using sampletest::GridRecords;
using sampletest::Lines;
using sampletest::StartsWith;

class SampleRawFilesTest : public sampletest::DefaultWorkspaceTest<SampleRawFilesTest> {};

TEST_F(SampleRawFilesTest, RawFileLinesHaveTheControllerFormats) {
  const TSampleProject& p = Full();
  struct Kind {
    const char* Prefix;
    std::regex Shape;
  };
  // The first matching prefix wins, so the catch-all "--" kind must stay after the more specific
  // "--" prefixes.
  const Kind kinds[] = {
      {"JB,", std::regex(R"(^JB,NM[A-Za-z0-9_]+,DT\d\d-\d\d-\d{4},TM\d\d:\d\d:\d\d$)")},
      {"MO,", std::regex(R"(^MO,.*$)")},
      {"AH,DC1,", std::regex(R"(^AH,DC1,$)")},
      {"--GNSS Statistics RT:",
       std::regex(R"(^--GNSS Statistics RT: Obs=\d+, Solution=RTK (Fixed|Float), PDOPMax=\d\.\d\d, SVMin=\d+, )"
                  R"(StdDevH=\d\.\d{3}, StdDevV=\d\.\d{3}, MountPoint=[A-Z]+_RTCM32$)")},
      {"--Antenna:", std::regex(R"(^--Antenna: Desc=[^,]+, True=\d\.\d{3}m$)")},
      {"EP,", std::regex(R"(^EP,TM\d\d:\d\d:\d\d\.\d{3},LA4[5-8]\.\d{8},LN(1[6-9]|2[0-2])\.\d{8},HT\d+\.\d{3}$)")},
      {"HCRV,", std::regex(R"(^HCRV,NALL\d+(,N[A-Z]{3}\d+)*$)")},
      {"HCBS,", std::regex(R"(^HCBS,BSNMbase_[A-Z]{4},BSWB4[5-8]\.\d{8},BSWL(1[6-9]|2[0-2])\.\d{8},BSWH\d+\.\d{3}$)")},
      {"GS,", std::regex(R"(^GS,PN[A-Z0-9]+,N \d{5,6}\.\d{3},E \d{6}\.\d{3},EL \d+\.\d{3},--\d+$)")},
      {"--", std::regex(R"(^--.*$)")},
  };
  bool baseSeen = false;
  int points = 0, jobs = 0;
  std::set<std::string> bases;
  for (const std::string& line : Lines(p.RawFile)) {
    const Kind* kind = nullptr;
    for (const Kind& k : kinds)
      if (StartsWith(line, k.Prefix)) {
        kind = &k;
        break;
      }
    ASSERT_NE(kind, nullptr) << line;
    EXPECT_TRUE(std::regex_match(line, kind->Shape)) << line;
    if (StartsWith(line, "HCBS,")) {
      baseSeen = true;
      // Takes the 14 characters after "HCBS,", the base name field with its trailing comma; two
      // distinct values mean one base change.
      bases.insert(line.substr(5, 14));
    }
    if (StartsWith(line, "JB,")) ++jobs;
    // Each GS line needs an HCBS line since the previous GS line, so the flag is reset after every
    // point.
    if (StartsWith(line, "GS,")) {
      EXPECT_TRUE(baseSeen) << "point record without its base station record: " << line;
      baseSeen = false;
      ++points;
    }
  }
  EXPECT_EQ(points, p.RawRecords);
  EXPECT_EQ(jobs, 1);
  EXPECT_EQ(bases.size(), 2u);
  EXPECT_EQ(p.BaseChanges, 1);
}

TEST_F(SampleRawFilesTest, RawFileExercisesRepeatsAndCheckPoints) {
  // The same checks run on each of the first two projects.
  for (size_t i = 0; i < 2; ++i) {
    const TSampleProject& p = ws_->Projects[i];
    SCOPED_TRACE(p.Name);
    const auto gs = GridRecords(p.RawFile);
    ASSERT_EQ(static_cast<int>(gs.size()), p.RawRecords);
    ASSERT_FALSE(p.RepeatedNames.empty());
    ASSERT_FALSE(p.CheckPointNames.empty());
    ASSERT_FALSE(p.DeletedNames.empty());
    ASSERT_FALSE(p.TiltNames.empty());
    std::set<std::string> repeatedInFile;
    // A repeat is the same name on consecutive records, and the set must equal RepeatedNames
    // exactly.
    for (size_t k = 1; k < gs.size(); ++k)
      if (gs[k].Name == gs[k - 1].Name) repeatedInFile.insert(gs[k].Name);
    EXPECT_EQ(repeatedInFile, std::set<std::string>(p.RepeatedNames.begin(), p.RepeatedNames.end()));

    // Each check point's first occurrence carries the check code and lies within 2 m of some
    // earlier record.
    for (const std::string& check : p.CheckPointNames) {
      size_t at = 0;
      while (at < gs.size() && gs[at].Name != check) ++at;
      ASSERT_LT(at, gs.size()) << check;
      EXPECT_EQ(gs[at].Code, std::to_string(kSampleCheckCode));
      double nearest = 1e9;
      for (size_t k = 0; k < at; ++k)
        nearest = std::min(nearest, std::hypot(gs[k].North - gs[at].North, gs[k].East - gs[at].East));
      EXPECT_LE(nearest, 2.0) << check;
    }
    for (const GridRecord& r : gs) {
      // Grid coordinates in the range the database reader accepts.
      EXPECT_GT(r.North, 1000.0);
      EXPECT_LT(r.North, 1000000.0);
      EXPECT_GT(r.East, 1000.0);
      EXPECT_LT(r.East, 1000000.0);
      EXPECT_GT(r.East, r.North);  // EOV: Y (east) above 400 000, X (north) below 400 000
    }
  }
}

TEST_F(SampleRawFilesTest, Rw5BlocksFollowThePoints) {
  const TSampleProject& p = Full();
  int gps = 0, stations = 0;
  std::string current;
  std::set<std::string> withAverages;
  for (const std::string& line : Lines(p.Rw5File)) {
    // A GPS line opens a point block whose name runs from index 6 to the next comma, so
    // "GPS,PN101,..." gives "101".
    if (StartsWith(line, "GPS,PN")) {
      ++gps;
      current = line.substr(6, line.find(',', 6) - 6);
    } else if (StartsWith(line, "BP,PN")) {
      ++stations;
      current.clear();
    } else if (StartsWith(line, "--PDOP Avg: ") && !current.empty()) {
      // Only lines inside a point block are shape-checked and counted as averages.
      EXPECT_TRUE(std::regex_match(line, std::regex(R"(--PDOP Avg: \d\.\d\d Min: \d\.\d\d Max: \d\.\d\d)"))) << line;
      withAverages.insert(current);
    } else if (StartsWith(line, "--Number of Satellites Avg: ") && !current.empty()) {
      EXPECT_TRUE(std::regex_match(line, std::regex(R"(--Number of Satellites Avg: \d+\.\d Min: \d+ Max: \d+)")))
          << line;
    }
  }
  EXPECT_EQ(gps, p.RawRecords);
  EXPECT_EQ(stations, 2);  // the first station and the change
  EXPECT_FALSE(withAverages.empty());
}

}  // namespace
}  // namespace velmaro
