/*
 * Tests the sample-workspace generator. The read-only checks share one workspace of 40 points and
 * seed 1, which the fixture generates once per suite in SetUpTestSuite and frees in
 * TearDownTestSuite, so no test of that suite may change files below ws_->Root. The other tests
 * generate their own workspaces or projects in fresh temporary directories. Those tests compare
 * whole trees byte for byte to check that output depends only on the options and seed, check a
 * large multi-day project and tiny projects, check that bad options are rejected before anything
 * is written, and check that each supported software folder names the root.
 */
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
#include "sample/sample_workspace_fixture.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using sampletest::GridRecords;
using sampletest::Lines;
using sampletest::SqliteReader;
using sampletest::StartsWith;

// The suite passes its own class as the template argument, so the static dir_ and ws_ belong to
// this suite alone, and every TEST_F below reads the same generated workspace.
class SampleWorkspaceTest : public sampletest::DefaultWorkspaceTest<SampleWorkspaceTest> {};

TEST_F(SampleWorkspaceTest, WritesTheControllerLayout) {
  EXPECT_EQ(ws_->Root, dir_->path() / "SingularPad");
  for (const char* rel : {"Config/projectInfo.ini", "Config/ConfigCodeLibrary.ini", "Import/lumetra_kod_v33.txt",
                          "Import/lumetra_kod_v33.cdb"}) {
    SCOPED_TRACE(rel);
    EXPECT_TRUE(FileExists(ws_->Root / rel));
  }
  ASSERT_EQ(ws_->Projects.size(), 3u);

  // One row per project index: Raw and Rw5 say which data files the project kind has, and Grouped
  // says whether its display name carries a year folder such as "2024/name".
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
    // A '/' appears in DisplayName exactly when the project is grouped, so a grouped project's
    // Folder lies one level deeper below Project.
    EXPECT_EQ(p.DisplayName.find('/') != std::string::npos, expect[i].Grouped);
    EXPECT_TRUE(std::regex_match(p.DisplayName,
                                 std::regex(expect[i].Grouped ? R"(20\d\d/[A-Za-z0-9_]+)" : R"([A-Za-z0-9_]+)")));
    EXPECT_EQ(FileExists(p.Folder / "Data" / (p.Name + ".raw")), expect[i].Raw);
    EXPECT_EQ(FileExists(p.Folder / "Data" / (p.Name + ".rw5")), expect[i].Rw5);
    // The Data folder exists only when a .raw file is expected, so the database-only project has
    // no Data folder at all, not even an empty one.
    EXPECT_EQ(DirectoryExists(p.Folder / "Data"), expect[i].Raw);
    EXPECT_EQ(p.RawFile.empty(), !expect[i].Raw);
    EXPECT_EQ(p.Rw5File.empty(), !expect[i].Rw5);
    EXPECT_TRUE(FileExists(p.DbFile));
    EXPECT_EQ(p.DbFile, p.Folder / "surveydata.db");
    // Every entry in Images must be named IMG_<8 digits>_<6 digits>.png, and the count must match
    // p.Images and be at least one.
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

// projectInfo.ini holds one line per project, in the same order as Projects, followed by one extra
// line for a project whose folder no longer exists. Each line reads name, EOV, last change,
// creation.
TEST_F(SampleWorkspaceTest, ProjectListAndCodeLibraryIni) {
  const auto info = Lines(ws_->Root / "Config" / "projectInfo.ini");
  const std::regex line(R"(^([A-Za-z0-9_]+),EOV,(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d),(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)$)");
  ASSERT_EQ(info.size(), ws_->Projects.size() + 1);  // plus a project deleted since
  for (size_t i = 0; i < info.size(); ++i) {
    SCOPED_TRACE(info[i]);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(info[i], m, line));
    // A plain string comparison is enough because both stamps use the fixed-width yyyy-mm-dd
    // hh:mm:ss form, which sorts like time; equal stamps would fail.
    EXPECT_GT(m[2].str(), m[3].str());  // last change after creation
    if (i < ws_->Projects.size()) {
      EXPECT_EQ(m[1].str(), ws_->Projects[i].Name);
      EXPECT_EQ(m[2].str(), FormatDateTime(ws_->Projects[i].Modified));
      EXPECT_EQ(m[3].str(), FormatDateTime(ws_->Projects[i].Created));
    } else {
      // The trailing line names a project with no folder under Project.
      EXPECT_FALSE(DirectoryExists(ws_->Root / "Project" / m[1].str()));
    }
  }
  const auto lib = Lines(ws_->Root / "Config" / "ConfigCodeLibrary.ini");
  ASSERT_EQ(lib.size(), 3u);
  EXPECT_EQ(lib[0], "[CodeLibraryCount]=1");
  EXPECT_TRUE(StartsWith(lib[1], "[CodeLibraryName1]="));
  // The library path starts with "@", which keeps it relative to the workspace root, and it points
  // at the .cdb file checked in the first test.
  EXPECT_EQ(lib[2], "[CodeLibraryPath1]=@/Import/lumetra_kod_v33.cdb");
}

// Two generations with seed 7 into different folders must be identical file by file. A generation
// with seed 8 must produce a .raw file that matches none of the .raw files made with seed 7.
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
  // Equal sizes together with every path of a being found in b mean that both trees hold the same
  // set of relative paths.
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

// Generating over an existing workspace must replace its files and database rather than append to
// them or leave stale content, so the result must equal a fresh generation.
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

// 3000 points spread over several jobs: each JB record carries its own date, each EP,TM record has
// an hour inside 07 to 16, and with these options the CAD and GIS counts come to 300 and 30.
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
      // The hour is the two characters right after "EP,TM", at offsets 5 and 6.
      const int hour = std::stoi(line.substr(5, 2));
      EXPECT_GE(hour, 7);
      EXPECT_LE(hour, 16);
    }
    // The bool from StartsWith adds 0 or 1.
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
  // COUNT(*) yields one row with one column as text, so it is compared with the decimal string of
  // DatabaseRows.
  const auto count = db.Rows("SELECT COUNT(*) FROM CoordinatePointTable");
  ASSERT_EQ(count.size(), 1u);
  EXPECT_EQ(count[0][0], std::to_string(p.DatabaseRows));
}

// Even with 1, 2, 3 or 5 points, GridRecords must find exactly that many GS records, and it adds a
// failure for any GS line that breaks the format. With Name left at its default, the project name
// is expected to come from the folder, "Kicsi".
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
  // A folder with a parent step is not among the supported software folders.
  cases.back().Options.SoftwareFolder = "../SingularPad";
  cases.push_back({"no folder", base});
  cases.back().Options.OutDir.clear();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_THROW(GenerateSampleWorkspace(c.Options), std::invalid_argument);
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));

  TSampleProjectOptions po;
  // A single project is refused as well when its name would climb out of its folder.
  po.Name = "../kint";
  EXPECT_THROW(GenerateSampleProject(dir.path() / "p", po), std::invalid_argument);
}

// Each name from SampleSoftwareFolders becomes the root folder. One project of 5 points keeps each
// run small.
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

}  // namespace
}  // namespace velmaro
