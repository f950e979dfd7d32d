// Point types and points read from the project database, and the coordinate
// search in the point records.
#include "reference/database_points.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using test::AppendBigEndianDouble;
using test::MakePointData;
using test::PointRow;
using test::TBytes;
using test::TDbValue;
using test::TempDir;
using test::TPointRecord;
using test::TPointRow;
using test::TTestDatabase;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Builds a blob of `leading` zero bytes followed by each value as an 8-byte big-endian double. For
// example, Doubles({5000, 6000}, 5) is 21 bytes with the pair starting at offset 5, so odd leading
// counts put the values off any 8-byte alignment.
TBytes Doubles(std::initializer_list<double> values, size_t leading = 0) {
  TBytes out(leading, 0x00);
  for (double v : values) AppendBigEndianDouble(out, v);
  return out;
}

// ---- FindCoordinatesInBlob ------------------------------------------------------

TEST(FindCoordinatesInBlob, Table) {
  // One row of the table holds the input blob and the full expected result, including the zero
  // fields and false flags that a miss or a dropped elevation must leave.
  struct Case {
    const char* what;
    TBytes blob;
    bool found;
    double north, east, elev;
    bool hasElev;
  };
  // Two triples: the first at offset 5 (bytes 5 to 28), the second at offset 32 after 3 more zero
  // bytes. A scan can match both, and the test expects the one further along.
  TBytes twoPairs = Doubles({5000, 6000, 100}, 5);
  const TBytes later = Doubles({7000, 8000, 200}, 3);
  twoPairs.insert(twoPairs.end(), later.begin(), later.end());
  // A valid pair cut to 15 bytes, one short of the 16 that two doubles need.
  TBytes fifteen = Doubles({5000, 6000});
  fifteen.resize(15);
  // Alternating 0x7F and 0xFF bytes, used as input that holds no plausible pair at any offset.
  TBytes noise(64);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i % 2 ? 0xFF : 0x7F);

  // Ranges read off these rows: north and east must lie strictly between 1000 and 1000000, and
  // elevation must be above 50, at most 1000 and not NaN. An elevation outside that drops only the
  // elevation (HasElev false, Elev 0), while a north or east outside its range loses the whole
  // match.
  const Case cases[] = {
      {"empty", {}, false, 0, 0, 0, false},
      {"15 bytes", fifteen, false, 0, 0, 0, false},
      {"pair only, 16 bytes", Doubles({5000, 6000}), true, 5000, 6000, 0, false},
      {"pair and elevation", Doubles({652314.125, 241987.5, 132.418}, 7), true, 652314.125, 241987.5, 132.418, true},
      {"pair at the very end", Doubles({5000, 6000}, 20), true, 5000, 6000, 0, false},
      {"elevation 50 is out", Doubles({5000, 6000, 50}), true, 5000, 6000, 0, false},
      {"elevation 1000", Doubles({5000, 6000, 1000}), true, 5000, 6000, 1000, true},
      // An elevation above 1000 forms a later plausible pair with the east value.
      {"high elevation pairs with east", Doubles({5000, 6000, 1500}), true, 6000, 1500, 0, false},
      {"elevation 50.001", Doubles({5000, 6000, 50.001}), true, 5000, 6000, 50.001, true},
      {"elevation NaN", Doubles({5000, 6000, kNaN}), true, 5000, 6000, 0, false},
      {"north 1000 is out", Doubles({1000, 6000, 100}), false, 0, 0, 0, false},
      {"east 1000000 is out", Doubles({5000, 1000000, 100}), false, 0, 0, 0, false},
      {"just inside", Doubles({1000.0000001, 999999.9999, 999.99}), true, 1000.0000001, 999999.9999, 999.99, true},
      {"the later pair wins", twoPairs, true, 7000, 8000, 200, true},
      {"NaN and infinities", Doubles({kNaN, kInf, -kInf, kNaN, 5e-324, 1e308}), false, 0, 0, 0, false},
      {"noise", noise, false, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A miss is expected to carry zeros in every field, so every member is compared, not just
    // Found.
    const TBlobCoordinates r = FindCoordinatesInBlob(c.blob.data(), c.blob.size());
    EXPECT_EQ(r.Found, c.found);
    EXPECT_EQ(r.North, c.north);
    EXPECT_EQ(r.East, c.east);
    EXPECT_EQ(r.Elev, c.elev);
    EXPECT_EQ(r.HasElev, c.hasElev);
  }
  // A null pointer with a non-zero size must report no match instead of reading memory.
  EXPECT_FALSE(FindCoordinatesInBlob(nullptr, 100).Found);
}

// Two hundred records are built by MakePointData with values rounded to millimetres. The fixed
// seed 7 keeps the run repeatable, and the chosen ranges keep every value inside the plausible
// windows, so the search must recover each value exactly and always find the elevation.
TEST(FindCoordinatesInBlob, FindsTheCoordinatesOfControllerRecords) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> north(400000, 900000), east(40000, 400000), elev(60, 1000);
  for (int i = 0; i < 200; ++i) {
    TPointRecord rec;
    rec.Name = "P" + std::to_string(i);
    rec.North = std::round(north(rng) * 1000) / 1000;
    rec.East = std::round(east(rng) * 1000) / 1000;
    rec.Elev = std::round(elev(rng) * 1000) / 1000;
    const TBytes blob = MakePointData(rec);
    const TBlobCoordinates r = FindCoordinatesInBlob(blob.data(), blob.size());
    SCOPED_TRACE(rec.Name);
    ASSERT_TRUE(r.Found);
    EXPECT_EQ(r.North, rec.North);
    EXPECT_EQ(r.East, rec.East);
    EXPECT_EQ(r.Elev, rec.Elev);
    EXPECT_TRUE(r.HasElev);
  }
}

// ---- Point type map -----------------------------------------------------------------

TEST(PointTypeByNameMap, PutOverwritesWithoutRegardToCase) {
  // Names match without regard to case, so "PT1" replaces the entry for "Pt1", taking both its
  // type and its deleted flag, and the map holds two names.
  TPointTypeByNameMap map;
  map.Put("Pt1", 6, false);
  map.Put("PT1", 15, true);
  map.Put("other", 3, false);
  EXPECT_EQ(map.Count(), 2u);
  int32_t type = -1;
  EXPECT_TRUE(map.TryGetPointType("pt1", type));
  EXPECT_EQ(type, 15);
  EXPECT_TRUE(map.IsDeleted("pT1"));
  EXPECT_FALSE(map.IsDeleted("OTHER"));
  EXPECT_FALSE(map.IsDeleted("missing"));
  // On a miss TryGetPointType returns false and leaves the output untouched, which the -1 sentinel
  // checks.
  type = -1;
  EXPECT_FALSE(map.TryGetPointType("missing", type));
  EXPECT_EQ(type, -1);
  EXPECT_EQ(map.Find("missing"), nullptr);
}

// ---- Database readers -----------------------------------------------------------------

TEST(LoadPointTypeMap, ReadsEveryNamedRowAndTheLastOfAName) {
  TempDir dir;
  const fs::path file = dir.path() / "surveydata.db";
  {
    TTestDatabase db(file);
    // The row with a NULL name is skipped. Row "a" comes after "A" and overwrites it with type 15
    // and a clear mark. Rows without a blob still enter the map, giving four names: A, B, NoBlob
    // and Huge. Huge's mark, 4294967296, is 2^32, whose low 32 bits are zero, so it counts as
    // deleted only when read as a 64-bit value.
    db.Add({
        PointRow("A", 650001, 240001, 101, 6),
        PointRow("B", 650002, 240002, 102, 3, std::monostate{}, 1),
        TPointRow{std::monostate{}, std::monostate{}, int64_t{9}, int64_t{0}, std::monostate{}},
        PointRow("a", 650003, 240003, 103, 15),
        TPointRow{std::string("NoBlob"), std::monostate{}, int64_t{2}, int64_t{0}, std::monostate{}},
        TPointRow{std::string("Huge"), std::monostate{}, int64_t{1}, int64_t{4294967296}, std::monostate{}},
    });
  }
  const TPointTypeByNameMap map = LoadPointTypeMap(file.string());
  EXPECT_EQ(map.Count(), 4u);
  int32_t type = 0;
  ASSERT_TRUE(map.TryGetPointType("A", type));
  EXPECT_EQ(type, 15);
  ASSERT_TRUE(map.TryGetPointType("b", type));
  EXPECT_EQ(type, 3);
  EXPECT_TRUE(map.IsDeleted("B"));
  EXPECT_FALSE(map.IsDeleted("A"));
  ASSERT_TRUE(map.TryGetPointType("NoBlob", type));
  EXPECT_EQ(type, 2);
  EXPECT_TRUE(map.IsDeleted("Huge"));  // any non-zero mark counts
}

TEST(LoadPointTypeMap, FollowsIdOrderNotInsertOrder) {
  TempDir dir;
  const fs::path file = dir.path() / "surveydata.db";
  {
    TTestDatabase db(file);
    // IDs are inserted in reverse. ID 20 goes in first, yet rows are applied by ascending ID, so
    // "X" (ID 20) overwrites "x" (ID 10) and the name ends with type 2 and a set mark.
    const char* insert = "INSERT INTO CoordinatePointTable (ID, Name, PointType, DeleteSign) VALUES (?,?,?,?)";
    db.AddValues(insert, {int64_t{20}, std::string("X"), int64_t{2}, int64_t{1}});
    db.AddValues(insert, {int64_t{10}, std::string("x"), int64_t{1}, int64_t{0}});
  }
  const TPointTypeByNameMap map = LoadPointTypeMap(file.string());
  int32_t type = 0;
  ASSERT_TRUE(map.TryGetPointType("X", type));
  EXPECT_EQ(type, 2);
  EXPECT_TRUE(map.IsDeleted("x"));
}

TEST(LoadDatabasePoints, ReadsCodesTypesAndCoordinates) {
  TempDir dir;
  const fs::path file = dir.path() / "surveydata.db";
  // NE keeps the default record's north and east (652314.125, 241987.5), and only its elevation of
  // 20 falls outside the range. It therefore loads with HasElev false and Elev 0.
  TPointRecord noElev;
  noElev.Name = "NE";
  noElev.Elev = 20;  // below the elevation range
  {
    TTestDatabase db(file);
    // Dropped from the result are DEL (delete mark 1), NOBLOB (no blob), NOCOORD (300 zero bytes
    // hold no plausible pair) and the row with a NULL name. The rest come back in row order.
    db.Add({
        PointRow("C12", 650001.5, 240001.25, 101.5, 4, std::string(" 12 ")),
        PointRow("K12", 650002, 240002, 102, 0, std::string("K12")),
        PointRow("NULLCODE", 650003, 240003, 103),
        PointRow("BLANK", 650004, 240004, 104, 0, std::string("  \t ")),
        PointRow("BIG", 650005, 240005, 105, 0, std::string("99999999999")),
        PointRow("NEG", 650006, 240006, 106, 0, std::string("-7")),
        PointRow("INTCODE", 650007, 240007, 107, 0, int64_t{33}),
        PointRow("DEL", 650008, 240008, 108, 0, std::monostate{}, 1),
        TPointRow{std::string("NOBLOB"), std::monostate{}, int64_t{0}, int64_t{0}, std::monostate{}},
        TPointRow{std::string("NOCOORD"), std::monostate{}, int64_t{0}, int64_t{0}, TBytes(300, 0x00)},
        TPointRow{std::monostate{}, std::monostate{}, int64_t{0}, int64_t{0}, MakePointData(TPointRecord{})},
        TPointRow{std::string("NE"), std::string("K 1"), int64_t{7}, int64_t{0}, MakePointData(noElev)},
    });
  }
  const TComputedPointArray points = LoadDatabasePoints(file.string());
  struct Expected {
    const char* name;
    int32_t code;
    const char* codeText;
    int32_t pointType;
    double north, east, elev;
    bool hasElev;
  };
  // A text code that parses as a whole integer after trimming (" 12 ", "-7"), or an integer column
  // value, goes into Code with CodeText empty. Text that does not parse or overflows 32 bits
  // ("K12", "99999999999", "K 1") stays in CodeText with Code 0. NULL and whitespace-only codes
  // give 0 and "".
  const Expected expected[] = {
      {"C12", 12, "", 4, 650001.5, 240001.25, 101.5, true},    {"K12", 0, "K12", 0, 650002, 240002, 102, true},
      {"NULLCODE", 0, "", 0, 650003, 240003, 103, true},       {"BLANK", 0, "", 0, 650004, 240004, 104, true},
      {"BIG", 0, "99999999999", 0, 650005, 240005, 105, true}, {"NEG", -7, "", 0, 650006, 240006, 106, true},
      {"INTCODE", 33, "", 0, 650007, 240007, 107, true},       {"NE", 0, "K 1", 7, 652314.125, 241987.5, 0, false},
  };
  // ASSERT stops the test before the loop indexes past a short result.
  ASSERT_EQ(points.size(), std::size(expected));
  for (size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(points[i].Name, expected[i].name);
    EXPECT_EQ(points[i].Code, expected[i].code);
    EXPECT_EQ(points[i].CodeText, expected[i].codeText);
    EXPECT_EQ(points[i].PointType, expected[i].pointType);
    EXPECT_EQ(points[i].North, expected[i].north);
    EXPECT_EQ(points[i].East, expected[i].east);
    EXPECT_EQ(points[i].Elev, expected[i].elev);
    EXPECT_EQ(points[i].HasElev, expected[i].hasElev);
  }
}

// A deleted row is left out of the points but is still recorded, with its mark, in the type map.
TEST(LoadDatabasePoints, DeletedRowIsInTheTypeMapOnly) {
  TempDir dir;
  const fs::path file = dir.path() / "surveydata.db";
  {
    TTestDatabase db(file);
    db.Add({PointRow("KEEP", 650001, 240001, 101), PointRow("GONE", 650002, 240002, 102, 5, std::monostate{}, 1)});
  }
  const TComputedPointArray points = LoadDatabasePoints(file.string());
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].Name, "KEEP");
  EXPECT_TRUE(LoadPointTypeMap(file.string()).IsDeleted("GONE"));
}

// ---- Damaged and foreign files -------------------------------------------------------------

struct TForeignCase {
  const char* what;
  const char* schema;  // nullptr: raw bytes
  std::string bytes;   // used when schema is nullptr
  // Each inner vector is bound in order to the placeholders of `insert`.
  std::vector<std::vector<TDbValue>> rows;
  const char* insert;
  size_t typeCount;   // expected size of the type map
  size_t pointCount;  // expected number of database points
};

// Every case writes a fresh file and runs both readers. Each must return the expected counts
// rather than fail, and leave the folder unchanged.
TEST(ProjectDatabaseReaders, DamagedOrForeignFilesGiveEmptyResults) {
  // A well-formed point blob, reused wherever a row needs real coordinates.
  const TBytes real = MakePointData(TPointRecord{});
  std::string truncated;
  {
    TempDir dir;
    const fs::path file = dir.path() / "full.db";
    {
      TTestDatabase db(file);
      std::vector<TPointRow> rows;
      for (int i = 0; i < 200; ++i) rows.push_back(PointRow("P" + std::to_string(i), 650000 + i, 240000 + i, 100));
      db.Add(rows);
    }
    // A real 200-row database cut just past its first 4096 bytes, so the start of the file is
    // intact but later data is missing.
    truncated = test::FileBytes(file).substr(0, 4096 + 100);
  }
  std::string noise(5000, '\0');
  std::mt19937 rng(3);
  for (char& c : noise) c = static_cast<char>(rng());
  // The 16-byte SQLite magic string followed by random bytes, so the file claims to be a database
  // but has no valid structure behind the header.
  const std::string header = std::string("SQLite format 3\0", 16) + noise.substr(16);

  // Both readers need CoordinatePointTable with ID and DeleteSign columns; without either, nothing
  // is read even when rows exist. In "NULLs everywhere" the two named rows reach the type map, but
  // none becomes a point. In "odd storage classes" values of unexpected types must not abort the
  // read: all four rows reach the map and two give points.
  const TForeignCase cases[] = {
      {"empty file", nullptr, "", {}, nullptr, 0, 0},
      {"text file", nullptr, "Name,Code\nP1,12\n", {}, nullptr, 0, 0},
      {"random bytes", nullptr, noise, {}, nullptr, 0, 0},
      {"random bytes after the magic", nullptr, header, {}, nullptr, 0, 0},
      {"truncated database", nullptr, truncated, {}, nullptr, 0, 0},
      {"no table", "CREATE TABLE Something (ID INTEGER PRIMARY KEY, Name TEXT)", "", {}, nullptr, 0, 0},
      {"no DeleteSign column",
       "CREATE TABLE CoordinatePointTable (ID INTEGER PRIMARY KEY, Name, PointType, PointData)",
       "",
       {{std::string("A"), int64_t{1}, real}},
       "INSERT INTO CoordinatePointTable (Name, PointType, PointData) VALUES (?,?,?)",
       0,
       0},
      {"no ID column",
       "CREATE TABLE CoordinatePointTable (Name, Code, PointType, DeleteSign, PointData)",
       "",
       {{std::string("A"), std::monostate{}, int64_t{1}, int64_t{0}, real}},
       "INSERT INTO CoordinatePointTable VALUES (?,?,?,?,?)",
       0,
       0},
      {"NULLs everywhere",
       "CREATE TABLE CoordinatePointTable (ID, Name, Code, PointType, DeleteSign, PointData)",
       "",
       {{std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{}},
        {std::monostate{}, std::string("N"), std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{}},
        {std::monostate{}, std::string("Z"), std::monostate{}, std::monostate{}, int64_t{0}, std::monostate{}}},
       "INSERT INTO CoordinatePointTable VALUES (?,?,?,?,?,?)",
       2,
       0},
      {"odd storage classes",
       "CREATE TABLE CoordinatePointTable (ID, Name, Code, PointType, DeleteSign, PointData)",
       "",
       {{int64_t{1}, int64_t{17}, 1.5, std::string("six"), std::string("0"), real},
        {int64_t{2}, TBytes{'B', 0, 'x'}, TBytes{0xFF}, 1e300, 0.0, std::string("text")},
        {int64_t{3}, std::string("INF"), kInf, -kInf, int64_t{0}, real},
        {int64_t{4}, std::string("NAN"), kNaN, kNaN, int64_t{0}, real}},
       "INSERT INTO CoordinatePointTable VALUES (?,?,?,?,?,?)",
       4,
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path file = dir.path() / "surveydata.db";
    if (c.schema == nullptr) {
      test::WriteBytes(file, c.bytes);
    } else {
      TTestDatabase db(file, c.schema);
      for (const auto& row : c.rows) db.AddValues(c.insert, row);
    }
    // The snapshot is taken after the file is written, so only what the readers themselves add or
    // alter shows up in the comparison.
    const auto before = test::SnapshotFolder(dir.path());
    EXPECT_EQ(LoadPointTypeMap(file.string()).Count(), c.typeCount);
    EXPECT_EQ(LoadDatabasePoints(file.string()).size(), c.pointCount);
    EXPECT_EQ(test::FolderChanges(before, test::SnapshotFolder(dir.path())), "");
  }
}

// Three hundred named rows carry random blobs of lengths 0 to 299, covering every length below and
// around the 16 or 24 bytes a pair or triple needs. All of them reach the type map. Any row that
// yields a point must have coordinates strictly inside the plausible window, whatever bytes
// produced them.
TEST(ProjectDatabaseReaders, BlobsOfAnyLengthAreSafe) {
  TempDir dir;
  const fs::path file = dir.path() / "surveydata.db";
  std::mt19937 rng(11);
  {
    TTestDatabase db(file);
    std::vector<TPointRow> rows;
    for (size_t length = 0; length < 300; ++length) {
      TBytes blob(length);
      for (auto& b : blob) b = static_cast<uint8_t>(rng());
      rows.push_back({std::string("L") + std::to_string(length), std::monostate{}, int64_t{0}, int64_t{0}, blob});
    }
    db.Add(rows);
  }
  EXPECT_EQ(LoadPointTypeMap(file.string()).Count(), 300u);
  for (const auto& p : LoadDatabasePoints(file.string())) {
    EXPECT_GT(p.North, 1000);
    EXPECT_LT(p.North, 1000000);
    EXPECT_GT(p.East, 1000);
    EXPECT_LT(p.East, 1000000);
  }
}

// Reading a missing file must give empty results and must not create the file, which the
// empty-folder check confirms.
TEST(ProjectDatabaseReaders, MissingFileGivesEmptyResults) {
  TempDir dir;
  const std::string file = (dir.path() / "surveydata.db").string();
  EXPECT_EQ(LoadPointTypeMap(file).Count(), 0u);
  EXPECT_TRUE(LoadDatabasePoints(file).empty());
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace velmaro
