#include "sample/sample_workspace.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/date_time.hpp"
#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "sample/sample_test_support.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using sampletest::F64BE;
using sampletest::Lines;
using sampletest::PrintableRuns;
using sampletest::SqliteReader;
using sampletest::StartsWith;
using sampletest::U32BE;

// One default workspace for the read-only checks of this file.
class SampleWorkspaceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    TSampleOptions o;
    o.OutDir = dir_->path();
    ws_ = new TSampleWorkspace(GenerateSampleWorkspace(o));
  }
  static void TearDownTestSuite() {
    delete ws_;
    delete dir_;
    ws_ = nullptr;
    dir_ = nullptr;
  }
  static const TSampleProject& Full() { return ws_->Projects.at(0); }

  static test::TempDir* dir_;
  static TSampleWorkspace* ws_;
};
test::TempDir* SampleWorkspaceTest::dir_ = nullptr;
TSampleWorkspace* SampleWorkspaceTest::ws_ = nullptr;

struct GridRecord {
  std::string Name;
  double North = 0, East = 0, Elev = 0;
  std::string Code;
};

std::vector<GridRecord> GridRecords(const fs::path& raw) {
  static const std::regex gs(R"(^GS,PN([^,]+),N (\d+\.\d{3}),E (\d+\.\d{3}),EL (\d+\.\d{3}),--(\d+)$)");
  std::vector<GridRecord> out;
  for (const std::string& line : Lines(raw)) {
    std::smatch m;
    if (!StartsWith(line, "GS,")) continue;
    if (!std::regex_match(line, m, gs)) {
      ADD_FAILURE() << "bad point record: " << line;
      continue;
    }
    GridRecord r;
    r.Name = m[1];
    TryParseFloat(m[2].str(), r.North);
    TryParseFloat(m[3].str(), r.East);
    TryParseFloat(m[4].str(), r.Elev);
    r.Code = m[5];
    out.push_back(r);
  }
  return out;
}

TEST_F(SampleWorkspaceTest, WritesTheControllerLayout) {
  EXPECT_EQ(ws_->Root, dir_->path() / "SingularPad");
  for (const char* rel : {"Config/projectInfo.ini", "Config/ConfigCodeLibrary.ini", "Import/lumetra_kod_v33.txt",
                          "Import/lumetra_kod_v33.cdb"}) {
    SCOPED_TRACE(rel);
    EXPECT_TRUE(FileExists(ws_->Root / rel));
  }
  ASSERT_EQ(ws_->Projects.size(), 3u);

  struct Expect {
    TSampleProjectKind Kind;
    bool Raw, Rw5;
    bool Grouped;
  };
  const Expect expect[] = {{TSampleProjectKind::Full, true, true, false},
                           {TSampleProjectKind::NoRw5, true, false, true},
                           {TSampleProjectKind::DatabaseOnly, false, false, false}};
  std::set<std::string> names;
  for (size_t i = 0; i < 3; ++i) {
    const TSampleProject& p = ws_->Projects[i];
    SCOPED_TRACE(p.DisplayName);
    names.insert(p.Name);
    EXPECT_EQ(p.Kind, expect[i].Kind);
    EXPECT_EQ(p.Folder, ws_->Root / "Project" / p.DisplayName);
    EXPECT_EQ(p.DisplayName.find('/') != std::string::npos, expect[i].Grouped);
    EXPECT_TRUE(std::regex_match(p.DisplayName, std::regex(expect[i].Grouped ? R"(20\d\d/[A-Za-z0-9_]+)" : R"([A-Za-z0-9_]+)")));
    EXPECT_EQ(FileExists(p.Folder / "Data" / (p.Name + ".raw")), expect[i].Raw);
    EXPECT_EQ(FileExists(p.Folder / "Data" / (p.Name + ".rw5")), expect[i].Rw5);
    EXPECT_EQ(DirectoryExists(p.Folder / "Data"), expect[i].Raw);
    EXPECT_EQ(p.RawFile.empty(), !expect[i].Raw);
    EXPECT_EQ(p.Rw5File.empty(), !expect[i].Rw5);
    EXPECT_TRUE(FileExists(p.DbFile));
    EXPECT_EQ(p.DbFile, p.Folder / "surveydata.db");
    int images = 0;
    for (const auto& e : fs::directory_iterator(p.Folder / "Images")) {
      EXPECT_TRUE(std::regex_match(e.path().filename().string(), std::regex(R"(IMG_\d{8}_\d{6}\.png)")));
      ++images;
    }
    EXPECT_EQ(images, p.Images);
    EXPECT_GT(images, 0);
    // Nothing half-written is left behind.
    for (const auto& e : fs::recursive_directory_iterator(p.Folder))
      EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
  }
  EXPECT_EQ(names.size(), 3u);
}

TEST_F(SampleWorkspaceTest, ProjectListAndCodeLibraryIni) {
  const auto info = Lines(ws_->Root / "Config" / "projectInfo.ini");
  const std::regex line(R"(^([A-Za-z0-9_]+),EOV,(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d),(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)$)");
  ASSERT_EQ(info.size(), ws_->Projects.size() + 1);  // plus a project deleted since
  for (size_t i = 0; i < info.size(); ++i) {
    SCOPED_TRACE(info[i]);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(info[i], m, line));
    EXPECT_GT(m[2].str(), m[3].str());  // last change after creation
    if (i < ws_->Projects.size()) {
      EXPECT_EQ(m[1].str(), ws_->Projects[i].Name);
      EXPECT_EQ(m[2].str(), FormatDateTime(ws_->Projects[i].Modified));
      EXPECT_EQ(m[3].str(), FormatDateTime(ws_->Projects[i].Created));
    } else {
      EXPECT_FALSE(DirectoryExists(ws_->Root / "Project" / m[1].str()));
    }
  }
  const auto lib = Lines(ws_->Root / "Config" / "ConfigCodeLibrary.ini");
  ASSERT_EQ(lib.size(), 3u);
  EXPECT_EQ(lib[0], "[CodeLibraryCount]=1");
  EXPECT_TRUE(StartsWith(lib[1], "[CodeLibraryName1]="));
  EXPECT_EQ(lib[2], "[CodeLibraryPath1]=@/Import/lumetra_kod_v33.cdb");
}

// The binary table decoded by hand: records after a 128-byte header, each
// length, name length, name, code length, code, rest; length 0 ends it.
std::vector<std::pair<std::string, std::string>> DecodeCdb(std::string_view b) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t pos = 128;
  while (pos + 8 <= b.size()) {
    const uint32_t len = U32BE(b, pos);
    if (len == 0) break;
    const uint32_t n = U32BE(b, pos + 4);
    const uint32_t m = U32BE(b, pos + 8 + n);
    out.emplace_back(std::string(b.substr(pos + 8, n)), std::string(b.substr(pos + 12 + n, m)));
    pos += 4 + len;
  }
  return out;
}

TEST_F(SampleWorkspaceTest, CodeTablesHoldTheSameEntriesInBothFormats) {
  const auto text = Lines(ws_->Root / "Import" / "lumetra_kod_v33.txt");
  const std::string cdb = ReadFileBytes(ws_->Root / "Import" / "lumetra_kod_v33.cdb");
  EXPECT_EQ(ReadFileBytes(ws_->Root / "Import" / "lumetra_kod_v33.txt"), SampleCodeTableText());
  EXPECT_EQ(cdb, SampleCodeTableBinary());
  const auto records = DecodeCdb(cdb);
  ASSERT_EQ(records.size(), text.size());
  ASSERT_EQ(U32BE(cdb, cdb.size() - 4), 0u);
  bool check = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto fields = SplitCommaFields(text[i]);
    ASSERT_EQ(fields.size(), 2u) << text[i];
    EXPECT_EQ(fields[0], records[i].first);
    EXPECT_EQ(fields[1], records[i].second);
    if (fields[0] == "ellenorzes") check = fields[1] == std::to_string(kSampleCheckCode);
  }
  EXPECT_TRUE(check);
  EXPECT_NE(ReadFileBytes(ws_->Root / "Import" / "lumetra_kod_v33.txt").find("\"Csatorna, esővíz akna\",301"),
            std::string::npos);
}

TEST_F(SampleWorkspaceTest, RawFileLinesHaveTheControllerFormats) {
  const TSampleProject& p = Full();
  struct Kind {
    const char* Prefix;
    std::regex Shape;
  };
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
      bases.insert(line.substr(5, 14));
    }
    if (StartsWith(line, "JB,")) ++jobs;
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

TEST_F(SampleWorkspaceTest, RawFileExercisesRepeatsAndCheckPoints) {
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
    for (size_t k = 1; k < gs.size(); ++k)
      if (gs[k].Name == gs[k - 1].Name) repeatedInFile.insert(gs[k].Name);
    EXPECT_EQ(repeatedInFile, std::set<std::string>(p.RepeatedNames.begin(), p.RepeatedNames.end()));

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

TEST_F(SampleWorkspaceTest, Rw5BlocksFollowThePoints) {
  const TSampleProject& p = Full();
  int gps = 0, stations = 0;
  std::string current;
  std::set<std::string> withAverages;
  for (const std::string& line : Lines(p.Rw5File)) {
    if (StartsWith(line, "GPS,PN")) {
      ++gps;
      current = line.substr(6, line.find(',', 6) - 6);
    } else if (StartsWith(line, "BP,PN")) {
      ++stations;
      current.clear();
    } else if (StartsWith(line, "--PDOP Avg: ") && !current.empty()) {
      EXPECT_TRUE(std::regex_match(line, std::regex(R"(--PDOP Avg: \d\.\d\d Min: \d\.\d\d Max: \d\.\d\d)"))) << line;
      withAverages.insert(current);
    } else if (StartsWith(line, "--Number of Satellites Avg: ") && !current.empty()) {
      EXPECT_TRUE(std::regex_match(line, std::regex(R"(--Number of Satellites Avg: \d+\.\d Min: \d+ Max: \d+)"))) << line;
    }
  }
  EXPECT_EQ(gps, p.RawRecords);
  EXPECT_EQ(stations, 2);  // the first station and the change
  EXPECT_FALSE(withAverages.empty());
}

TEST_F(SampleWorkspaceTest, DatabaseHoldsPointsWithTheirRecords) {
  const TSampleProject& p = Full();
  SqliteReader db(p.DbFile);
  ASSERT_TRUE(db.Ok());
  const auto rows = db.Rows("SELECT Name, Code, PointType, DeleteSign, PointData FROM CoordinatePointTable ORDER BY ID");
  ASSERT_EQ(static_cast<int>(rows.size()), p.DatabaseRows);

  std::map<std::string, GridRecord> lastInRaw;
  for (const GridRecord& r : GridRecords(p.RawFile)) lastInRaw[r.Name] = r;
  std::map<std::string, std::vector<std::string>> byName;
  for (const auto& r : rows) byName[r[0]] = r;

  for (const std::string& n : p.RepeatedNames) EXPECT_EQ(byName.at(n)[2], "15") << n;
  for (const std::string& n : p.TiltNames) EXPECT_EQ(byName.at(n)[2], "6") << n;
  for (const std::string& n : p.CheckPointNames) EXPECT_EQ(byName.at(n)[2], "9") << n;
  for (const std::string& n : p.DatabaseOnlyNames) EXPECT_EQ(byName.at(n)[2], "1") << n;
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
    if (r[4] == "<null>") {
      ++withoutRecord;
      continue;
    }
    const std::string& blob = r[4];
    ASSERT_GE(blob.size(), 200u);
    // The coordinates are the last plausible pair, followed by the elevation.
    const long at = LastPlausibleCoordinatePair(blob);
    ASSERT_GE(at, 0);
    const double n = F64BE(blob, static_cast<size_t>(at));
    const double e = F64BE(blob, static_cast<size_t>(at) + 8);
    const double h = F64BE(blob, static_cast<size_t>(at) + 16);
    EXPECT_GT(h, 50.0);
    EXPECT_LT(h, 3000.0);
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
    for (size_t i = runs.size() - 3; i < runs.size(); ++i) serialAtEnd |= runs[i] == p.ReceiverSerial;
    EXPECT_TRUE(serialAtEnd);
    bool tag = false;
    for (const std::string& run : runs) tag |= std::regex_match(run, std::regex(R"(\$PT_[\d.]+_[\d.]+_[\d.]+_[\d.]+)"));
    EXPECT_TRUE(tag);
  }
  EXPECT_EQ(withoutRecord, 1);
}

TEST_F(SampleWorkspaceTest, DrawingEntitiesUseEveryBlobLayout) {
  SqliteReader db(Full().DbFile);
  const auto layers = db.Rows("SELECT ID, LayerName, LayerColor FROM CadLayerTable");
  EXPECT_GE(layers.size(), 5u);
  const auto rows = db.Rows("SELECT LayerID, EntityType, EntityColor, ValueDetails FROM CadEntityTable");
  ASSERT_EQ(static_cast<int>(rows.size()), Full().CadEntities);
  std::set<int> types;
  bool unknownLayer = false, layerColour = false;
  for (const auto& r : rows) {
    const int type = std::stoi(r[1]);
    const std::string& b = r[3];
    const size_t n = b.size();
    SCOPED_TRACE("type " + r[1]);
    types.insert(type);
    unknownLayer |= r[0] == "99";
    layerColour |= r[2] == "0";
    switch (type) {
      case 1:
      case 2:
      case 3: {
        const uint32_t c = U32BE(b, 8);
        EXPECT_GT(c, 0u);
        EXPECT_EQ(n, 12 + 24 * c + 12);
        break;
      }
      case 13: {
        const uint32_t c = U32BE(b, 8);
        EXPECT_GT(c, 0u);
        EXPECT_EQ(n, 16 + 32 * c + 12);
        break;
      }
      case 54: {
        const uint32_t c = U32BE(b, 12);
        EXPECT_GT(c, 0u);
        EXPECT_EQ(n, 16 + 28 * c + 12);
        EXPECT_NEAR(F64BE(b, 16), F64BE(b, 16 + 28 * (c - 1)), 0.001);  // closed ring
        break;
      }
      case 7:
        EXPECT_EQ(n, 52u);
        EXPECT_GT(F64BE(b, 32), 0.0);
        break;
      case 4: {
        const uint32_t len = U32BE(b, 0);
        EXPECT_EQ(n, 46 + len);
        EXPECT_GT(F64BE(b, 4 + len), 0.0);
        EXPECT_GT(F64BE(b, 20 + len), 1000.0);
        break;
      }
      default:
        EXPECT_EQ(type, 20);  // a kind the report does not draw
    }
  }
  EXPECT_EQ(types, (std::set<int>{1, 2, 3, 4, 7, 13, 20, 54}));
  EXPECT_TRUE(unknownLayer);
  EXPECT_TRUE(layerColour);
}

TEST_F(SampleWorkspaceTest, GisPolygonsFollowTheCoordinateLayout) {
  SqliteReader db(Full().DbFile);
  const auto rows = db.Rows("SELECT ID, Field_0, Field_1, Field_2, Field_3, Coordinates FROM GisPolygonEntityTable_1 ORDER BY ID");
  ASSERT_EQ(static_cast<int>(rows.size()), Full().GisPolygons);
  int clockwise = 0, counterClockwise = 0, nameless = 0, tooShort = 0;
  for (const auto& r : rows) {
    const std::string& b = r[5];
    SCOPED_TRACE(r[1]);
    ASSERT_GT(b.size(), 4u);
    ASSERT_EQ((b.size() - 4) % 28, 0u);
    const size_t c = (b.size() - 4) / 28;
    if (c < 3) {
      ++tooShort;
      continue;
    }
    nameless += r[1] == "<null>";
    double twiceArea = 0;
    for (size_t i = 0; i < c; ++i) {
      const size_t j = (i + 1) % c;
      const double n1 = F64BE(b, 8 + 28 * i), e1 = F64BE(b, 16 + 28 * i);
      const double n2 = F64BE(b, 8 + 28 * j), e2 = F64BE(b, 16 + 28 * j);
      EXPECT_GT(n1, 1000.0);
      EXPECT_LT(e1, 1000000.0);
      twiceArea += e1 * n2 - e2 * n1;
    }
    (twiceArea > 0 ? counterClockwise : clockwise)++;
    double perimeter = 0, area = 0;
    ASSERT_TRUE(TryParseFloat(r[3], perimeter));
    ASSERT_TRUE(TryParseFloat(r[4], area));
    EXPECT_NEAR(area, std::fabs(twiceArea) / 2, 0.01);
  }
  EXPECT_GT(clockwise, 0);
  EXPECT_GT(counterClockwise, 0);
  EXPECT_EQ(nameless, 1);
  EXPECT_EQ(tooShort, 1);
}

// PNG chunks: length, type, data, CRC over type and data.
TEST_F(SampleWorkspaceTest, ImagesAreValidPngFiles) {
  for (const auto& e : fs::directory_iterator(Full().Folder / "Images")) {
    const std::string png = ReadFileBytes(e.path());
    SCOPED_TRACE(e.path().filename().string());
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    size_t pos = 8;
    std::vector<std::string> chunks;
    while (pos + 12 <= png.size()) {
      const uint32_t len = U32BE(png, pos);
      ASSERT_LE(pos + 12 + len, png.size());
      const std::string type = png.substr(pos + 4, 4);
      uint32_t crc = 0xFFFFFFFFu;
      for (size_t i = pos + 4; i < pos + 8 + len; ++i) {
        crc ^= static_cast<unsigned char>(png[i]);
        for (int k = 0; k < 8; ++k) crc = (crc & 1u) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
      }
      EXPECT_EQ(~crc, U32BE(png, pos + 8 + len)) << type;
      if (type == "IHDR") {
        EXPECT_EQ(U32BE(png, pos + 8), 48u);
        EXPECT_EQ(U32BE(png, pos + 12), 32u);
      }
      chunks.push_back(type);
      pos += 12 + len;
    }
    EXPECT_EQ(pos, png.size());
    EXPECT_EQ(chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  }
}

TEST(SampleDeterminism, SameSeedSameBytesOtherSeedOtherData) {
  test::TempDir a, b, c;
  TSampleOptions o;
  o.Points = 60;
  o.Seed = 7;
  o.OutDir = a.path();
  GenerateSampleWorkspace(o);
  o.OutDir = b.path();
  GenerateSampleWorkspace(o);
  o.OutDir = c.path();
  o.Seed = 8;
  const TSampleWorkspace other = GenerateSampleWorkspace(o);

  const auto ta = sampletest::TreeBytes(a.path());
  const auto tb = sampletest::TreeBytes(b.path());
  ASSERT_FALSE(ta.empty());
  ASSERT_EQ(ta.size(), tb.size());
  for (const auto& [rel, bytes] : ta) {
    SCOPED_TRACE(rel);
    ASSERT_TRUE(tb.count(rel));
    EXPECT_TRUE(bytes == tb.at(rel));
  }
  const std::string rawC = ReadFileBytes(other.Projects[0].RawFile);
  bool sameRaw = false;
  for (const auto& [rel, bytes] : ta)
    if (rel.size() > 4 && rel.substr(rel.size() - 4) == ".raw") sameRaw |= bytes == rawC;
  EXPECT_FALSE(sameRaw);
}

TEST(SampleDeterminism, RegeneratingOverAnExistingWorkspaceGivesTheSameBytes) {
  test::TempDir a, b;
  TSampleOptions o;
  o.OutDir = a.path();
  GenerateSampleWorkspace(o);
  GenerateSampleWorkspace(o);  // over the first one: files and the database are replaced
  o.OutDir = b.path();
  GenerateSampleWorkspace(o);
  EXPECT_TRUE(sampletest::TreeBytes(a.path()) == sampletest::TreeBytes(b.path()));
}

TEST(SampleProjectGeneration, LargeProjectSpansFieldDaysAndKeepsItsShape) {
  test::TempDir dir;
  TSampleProjectOptions o;
  o.Name = "Nagy_projekt";
  o.Points = 3000;
  o.Seed = 3;
  o.Site = 4;
  o.Images = 0;
  const TSampleProject p = GenerateSampleProject(dir.path() / "Nagy_projekt", o);
  EXPECT_EQ(p.RawRecords, 3000);
  EXPECT_FALSE(DirectoryExists(dir.path() / "Nagy_projekt" / "Images"));
  int jobs = 0, points = 0;
  std::set<std::string> days;
  for (const std::string& line : Lines(p.RawFile)) {
    if (StartsWith(line, "JB,")) {
      ++jobs;
      days.insert(line.substr(line.find(",DT") + 3, 10));
    }
    if (StartsWith(line, "EP,TM")) {
      const int hour = std::stoi(line.substr(5, 2));
      EXPECT_GE(hour, 7);
      EXPECT_LE(hour, 16);
    }
    points += StartsWith(line, "GS,");
  }
  EXPECT_EQ(points, 3000);
  EXPECT_GT(jobs, 1);
  EXPECT_EQ(static_cast<int>(days.size()), jobs);
  EXPECT_EQ(p.CadEntities, 300);
  EXPECT_EQ(p.GisPolygons, 30);
  EXPECT_GT(p.RepeatedNames.size(), 100u);
  EXPECT_GT(p.CheckPointNames.size(), 100u);
  SqliteReader db(p.DbFile);
  const auto count = db.Rows("SELECT COUNT(*) FROM CoordinatePointTable");
  ASSERT_EQ(count.size(), 1u);
  EXPECT_EQ(count[0][0], std::to_string(p.DatabaseRows));
}

TEST(SampleProjectGeneration, TinyProjectsStayConsistent) {
  for (int points : {1, 2, 3, 5}) {
    SCOPED_TRACE(points);
    test::TempDir dir;
    TSampleProjectOptions o;
    o.Points = points;
    const TSampleProject p = GenerateSampleProject(dir.path() / "Kicsi", o);
    EXPECT_EQ(p.Name, "Kicsi");
    EXPECT_EQ(static_cast<int>(GridRecords(p.RawFile).size()), points);
    EXPECT_GE(p.DatabaseRows, 1);
  }
}

TEST(SampleProjectGeneration, RejectsOptionsOutOfRange) {
  test::TempDir dir;
  struct Case {
    const char* What;
    TSampleOptions Options;
  };
  std::vector<Case> cases;
  TSampleOptions base;
  base.OutDir = dir.path();
  cases.push_back({"no projects", base});
  cases.back().Options.Projects = 0;
  cases.push_back({"no points", base});
  cases.back().Options.Points = 0;
  cases.push_back({"too many projects", base});
  cases.back().Options.Projects = kSampleMaxProjects + 1;
  cases.push_back({"unknown software", base});
  cases.back().Options.SoftwareFolder = "../SingularPad";
  cases.push_back({"no folder", base});
  cases.back().Options.OutDir.clear();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_THROW(GenerateSampleWorkspace(c.Options), std::invalid_argument);
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));

  TSampleProjectOptions po;
  po.Name = "../kint";
  EXPECT_THROW(GenerateSampleProject(dir.path() / "p", po), std::invalid_argument);
}

TEST(SampleProjectGeneration, EverySupportedSoftwareNamesTheRoot) {
  for (const std::string& folder : SampleSoftwareFolders()) {
    SCOPED_TRACE(folder);
    test::TempDir dir;
    TSampleOptions o;
    o.OutDir = dir.path();
    o.Projects = 1;
    o.Points = 5;
    o.SoftwareFolder = folder;
    const TSampleWorkspace ws = GenerateSampleWorkspace(o);
    EXPECT_EQ(ws.Root.filename().string(), folder);
    EXPECT_TRUE(FileExists(ws.Root / "Config" / "projectInfo.ini"));
  }
}

TEST(SamplePointData, CoordinatesAreTheLastPlausiblePair) {
  const std::string blob =
      SamplePointData(1, "101", "101", 240123.456, 650987.654, 123.4, 47.5, 19.05, 167.3, "LG7240001");
  EXPECT_GE(blob.size(), 200u);
  const long at = LastPlausibleCoordinatePair(blob);
  ASSERT_GE(at, 0);
  EXPECT_EQ(F64BE(blob, static_cast<size_t>(at)), 240123.456);
  EXPECT_EQ(F64BE(blob, static_cast<size_t>(at) + 8), 650987.654);
  EXPECT_EQ(F64BE(blob, static_cast<size_t>(at) + 16), 123.4);
  const auto runs = PrintableRuns(blob);
  ASSERT_GE(runs.size(), 2u);
  EXPECT_EQ(runs[runs.size() - 2], "LG7240001");

  EXPECT_EQ(LastPlausibleCoordinatePair(std::string(15, '\0')), -1);
  EXPECT_EQ(LastPlausibleCoordinatePair(std::string(64, '\0')), -1);
}

}  // namespace
}  // namespace velmaro
