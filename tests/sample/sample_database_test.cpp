/*
 * Opens the full project's SQLite database directly and checks each CoordinatePointTable row. Rows
 * are indexed by Name and raw grid records by name, and the project's name lists decide the
 * expected PointType and DeleteSign. Each PointData blob is then probed for coordinates,
 * elevation, receiver serial and a position tag.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "sample/sample_workspace_fixture.hpp"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using sampletest::F64BE;
using sampletest::GridRecord;
using sampletest::GridRecords;
using sampletest::PrintableRuns;
using sampletest::SqliteReader;

class SampleDatabaseTest : public sampletest::DefaultWorkspaceTest<SampleDatabaseTest> {};

TEST_F(SampleDatabaseTest, DatabaseHoldsPointsWithTheirRecords) {
  const TSampleProject& p = Full();
  SqliteReader db(p.DbFile);
  ASSERT_TRUE(db.Ok());
  const auto rows =
      db.Rows("SELECT Name, Code, PointType, DeleteSign, PointData FROM CoordinatePointTable ORDER BY ID");
  ASSERT_EQ(static_cast<int>(rows.size()), p.DatabaseRows);

  std::map<std::string, GridRecord> lastInRaw;
  // Later assignments overwrite earlier ones, so a repeated name keeps its last raw measurement.
  for (const GridRecord& r : GridRecords(p.RawFile)) lastInRaw[r.Name] = r;
  std::map<std::string, std::vector<std::string>> byName;
  for (const auto& r : rows) byName[r[0]] = r;

  // Column 2 is PointType: 15 for repeats, 6 for tilt, 9 for check points, 1 for database-only
  // points.
  for (const std::string& n : p.RepeatedNames) EXPECT_EQ(byName.at(n)[2], "15") << n;
  for (const std::string& n : p.TiltNames) EXPECT_EQ(byName.at(n)[2], "6") << n;
  for (const std::string& n : p.CheckPointNames) EXPECT_EQ(byName.at(n)[2], "9") << n;
  for (const std::string& n : p.DatabaseOnlyNames) EXPECT_EQ(byName.at(n)[2], "1") << n;
  // Deleted points keep their row with DeleteSign 1 and still come from the raw file.
  for (const std::string& n : p.DeletedNames) {
    EXPECT_EQ(byName.at(n)[3], "1") << n;
    EXPECT_TRUE(lastInRaw.count(n)) << n;
  }
  for (const std::string& n : p.DatabaseOnlyNames) {
    EXPECT_FALSE(lastInRaw.count(n)) << n;
    EXPECT_EQ(byName.at(n)[3], "0") << n;
  }
  EXPECT_GE(p.DatabaseOnlyNames.size(), 2u);

  int withoutRecord = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r[0]);
    // A NULL blob is read back as "<null>"; exactly one row may lack a record.
    if (r[4] == "<null>") {
      ++withoutRecord;
      continue;
    }
    const std::string& blob = r[4];
    ASSERT_GE(blob.size(), 200u);
    // The coordinates are the last plausible pair, followed by the elevation.
    const long at = LastPlausibleCoordinatePair(blob);
    ASSERT_GE(at, 0);
    // North, east and elevation are consecutive big-endian doubles, 8 bytes apart.
    const double n = F64BE(blob, static_cast<size_t>(at));
    const double e = F64BE(blob, static_cast<size_t>(at) + 8);
    const double h = F64BE(blob, static_cast<size_t>(at) + 16);
    EXPECT_GT(h, 50.0);
    EXPECT_LT(h, 3000.0);
    // Only points present in the raw file have a record to compare against.
    if (auto it = lastInRaw.find(r[0]); it != lastInRaw.end()) {
      EXPECT_NEAR(n, it->second.North, 1e-6);
      EXPECT_NEAR(e, it->second.East, 1e-6);
      EXPECT_NEAR(h, it->second.Elev, 1e-6);
      EXPECT_EQ(r[1], it->second.Code);
    }
    // The serial is among the last three printable runs; a position tag precedes it.
    const auto runs = PrintableRuns(blob);
    ASSERT_GE(runs.size(), 3u);
    bool serialAtEnd = false;
    // The size check above keeps runs.size() - 3 from wrapping around.
    for (size_t i = runs.size() - 3; i < runs.size(); ++i) serialAtEnd |= runs[i] == p.ReceiverSerial;
    EXPECT_TRUE(serialAtEnd);
    bool tag = false;
    // The tag is $PT_ followed by four underscore-separated numbers.
    for (const std::string& run : runs) tag |= std::regex_match(run, std::regex(R"(\$PT_[\d.]+_[\d.]+_[\d.]+_[\d.]+)"));
    EXPECT_TRUE(tag);
  }
  EXPECT_EQ(withoutRecord, 1);
}

}  // namespace
}  // namespace velmaro
