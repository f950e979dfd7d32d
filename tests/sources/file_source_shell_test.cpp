// The device cases of the file source, run through GIO on a folder laid out
// like a phone: a storage, the application's root folder, its projects.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sources/file_source.hpp"
#include "sources/project_archive.hpp"
#include "sources/shell_tree_copy.hpp"
#include "support/fake_shell_item.hpp"
#include "support/temp_dir.hpp"
#include "sources/phone_layout.hpp"

// Over folders reached through GIO; the Shell items of Windows have their own
// cases in shell_item_test.cpp.
#ifndef _WIN32
namespace velmaro {
namespace {

namespace fs = std::filesystem;
using test::ItemAt;
using test::ReadTestFile;
using test::WriteTestFile;

// Keeps the array's own order, so comparing the result also checks how the projects were ordered.
std::vector<std::string> DisplayNames(const TProjectInfoArray& projects) {
  std::vector<std::string> names;
  for (const TProjectInfo& project : projects) names.push_back(project.DisplayName);
  return names;
}

// Takes the vector by value and sorts the copy, for cases where the walk order is not fixed.
std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Every file below `folder`, relative, sorted.
std::vector<std::string> FilesBelow(const fs::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).string());
  std::sort(files.begin(), files.end());
  return files;
}

// Fixture for device sources laid out as a phone under a temporary folder. The code table cache is
// cleared on both construction and destruction because FetchCodeTable keeps its first result
// across calls, as TheFirstTableFetchedServesEveryLaterDevice shows. Without the clearing, one
// test's table would leak into the next and the result would depend on test order.
class ShellSourceTest : public ::testing::Test {
 protected:
  ShellSourceTest() { ClearCodeTableCache(); }
  ~ShellSourceTest() override { ClearCodeTableCache(); }

  // The application's root folder on the stand-in phone.
  fs::path Root() const { return temp_.path() / "phone" / "Internal storage" / "SingularPad"; }
  // Matches the folder WorkFolder builds once env_ points the temporary folder at temp_/tmp.
  fs::path Work() const { return temp_.path() / "tmp" / "Velmaro_Survey_Report"; }
  // The display name is only a label that is kept as given; the root item is what listing and
  // fetching walk.
  TFileSource Source() const { return MakeShellSource("Pixel 7 / SingularPad", ItemAt(Root())); }

  // Shapes exercised below. site1 holds raw files in two letter cases, an rw5 file, a txt file
  // that must not be taken, and a folder named sub.raw that must not count as a raw file.
  // 2024/site2 sits one grouping folder deeper and has raw files only. dbonly has only the
  // database. empty has nothing but an Images folder and is never listed as a project.
  void MakeProjects() {
    WriteTestFile(Root() / "Project" / "site1" / "Data" / "a.raw", "raw a");
    WriteTestFile(Root() / "Project" / "site1" / "Data" / "B.RAW", "raw b");
    WriteTestFile(Root() / "Project" / "site1" / "Data" / "s.rw5", "rw5");
    WriteTestFile(Root() / "Project" / "site1" / "Data" / "notes.txt", "skip");
    fs::create_directories(Root() / "Project" / "site1" / "Data" / "sub.raw");
    WriteTestFile(Root() / "Project" / "site1" / "surveydata.db", "db 1");
    WriteTestFile(Root() / "Project" / "2024" / "site2" / "Data" / "x.raw", "raw x");
    WriteTestFile(Root() / "Project" / "dbonly" / "surveydata.db", "db 3");
    fs::create_directories(Root() / "Project" / "empty" / "Images");
  }

  // Members are built in declaration order, so temp_ must come before env_, whose initializer
  // reads temp_.path().
  test::TempDir temp_;
  test::TWorkFolderEnv env_{temp_.path() / "tmp"};
};

TEST_F(ShellSourceTest, MakeShellSourceKeepsTheRootItem) {
  fs::create_directories(Root());
  const TFileSource source = Source();
  EXPECT_EQ(source.Kind, TFileSourceKind::Shell);
  EXPECT_EQ(source.DisplayName, "Pixel 7 / SingularPad");
  // A Shell source is reached through ShellRoot; LocalPath is used only by local sources and stays
  // empty here.
  EXPECT_EQ(GetItemFileSysPath(source.ShellRoot), Root().string());
  EXPECT_TRUE(source.LocalPath.empty());
}

// The third column of the project list file supplies Modified; for SITE2 that is 08:30. Names
// match case-insensitively, so SITE2 finds site2. The entry "missing" has no folder and is not
// listed. Projects sort newest first, so site2 (June) comes before site1 (May), and dbonly, which
// has no entry, comes last.
TEST_F(ShellSourceTest, ProjectsAreListedWithTheTimesOfTheProjectListFile) {
  MakeProjects();
  WriteTestFile(Root() / "Config" / "projectInfo.ini",
                "site1,x,2024-05-01 10:00:00,2024-05-01 09:00:00\r\n"
                "SITE2,x,2024-06-01 08:30:00,2024-06-01 08:00:00\r\n"
                "missing,x,2025-01-01 00:00:00,2025-01-01 00:00:00\r\n");

  const TProjectInfoArray projects = ListProjects(Source());
  ASSERT_EQ(projects.size(), 3u);
  // DisplayName is the path below Project; Name is only its last segment.
  EXPECT_EQ(projects[0].DisplayName, "2024/site2");
  EXPECT_EQ(projects[0].Name, "site2");
  EXPECT_EQ(projects[1].DisplayName, "site1");
  EXPECT_EQ(projects[2].DisplayName, "dbonly");
  TDateTime expected = 0;
  ASSERT_TRUE(ParseProjectTime("2024-06-01 08:30:00", expected));
  EXPECT_DOUBLE_EQ(projects[0].Modified, expected);
  // A project with no line in the list file keeps a Modified of 0.
  EXPECT_EQ(projects[2].Modified, 0);
  for (const TProjectInfo& project : projects) {
    SCOPED_TRACE(project.DisplayName);
    // Listing a device does not look inside the projects, so every one is marked as having a raw
    // file, dbonly included. Path and RawFile stay empty until FetchProjectFiles copies the files.
    EXPECT_TRUE(project.HasRawFile);
    EXPECT_TRUE(project.Path.empty());
    EXPECT_TRUE(project.RawFile.empty());
  }
  // The list file is also copied into the work folder; its first five bytes show the content
  // arrived.
  EXPECT_EQ(ReadTestFile(Work() / "projectInfo.ini").substr(0, 5), "site1");
}

// Without times the order is whatever the walk gives, which is not fixed, so the names are
// compared sorted.
TEST_F(ShellSourceTest, WithoutAProjectListFileTheWalkOrderStays) {
  MakeProjects();
  const TProjectInfoArray projects = ListProjects(Source());
  EXPECT_EQ(Sorted(DisplayNames(projects)), (std::vector<std::string>{"2024/site2", "dbonly", "site1"}));
  for (const TProjectInfo& project : projects) EXPECT_EQ(project.Modified, 0);
}

// A root with no Project folder and a null root item both give an empty list rather than an error.
TEST_F(ShellSourceTest, RootWithoutProjectsListsNothing) {
  fs::create_directories(Root() / "Config");
  EXPECT_TRUE(ListProjects(Source()).empty());
  EXPECT_TRUE(ListProjects(MakeShellSource("x", nullptr)).empty());
}

// Below Project, deep is the sixth folder level and is found. a6/deeper is at the seventh level
// and is not found.
TEST_F(ShellSourceTest, ProjectsLieAtMostSixLevelsDeep) {
  const fs::path five = Root() / "Project" / "a1" / "a2" / "a3" / "a4" / "a5";
  WriteTestFile(five / "deep" / "surveydata.db", "db");
  WriteTestFile(five / "a6" / "deeper" / "surveydata.db", "db");
  const TProjectInfoArray projects = ListProjects(Source());
  EXPECT_EQ(DisplayNames(projects), std::vector<std::string>{"a1/a2/a3/a4/a5/deep"});
}

// Only the raw, rw5 and database files are copied, and the Data subfolder is kept. notes.txt and
// the folder sub.raw stay behind. The extension match ignores case, so B.RAW is taken.
TEST_F(ShellSourceTest, FetchCopiesRawFilesAndDatabaseIntoTheWorkFolder) {
  MakeProjects();
  TProjectInfo project;
  project.Name = "site1";
  project.DisplayName = "site1";
  ASSERT_TRUE(FetchProjectFiles(Source(), project));

  const fs::path local = Work() / "site1";
  EXPECT_EQ(FilesBelow(local), (std::vector<std::string>{"Data/B.RAW", "Data/a.raw", "Data/s.rw5", "surveydata.db"}));
  // Of several raw files the one enumerated last is named.
  std::string lastRaw;
  // Which raw file wins depends on the enumeration order, so the expected name comes from that
  // same enumeration instead of being fixed.
  for (const TShellNode& node : ListShellChildren(ItemAt(Root() / "Project" / "site1" / "Data")))
    if (!node.IsFolder && (node.Name == "a.raw" || node.Name == "B.RAW")) lastRaw = node.Name;
  EXPECT_EQ(project.RawFile, (local / "Data" / lastRaw).string());
  EXPECT_EQ(project.Rw5File, (local / "Data" / "s.rw5").string());
  EXPECT_EQ(project.DbFile, (local / "surveydata.db").string());
  EXPECT_TRUE(project.HasRawFile);
  EXPECT_EQ(ReadTestFile(local / "surveydata.db"), "db 1");
}

// The local copy mirrors the display name, grouping folder included. site2 has no database, so
// DbFile stays empty, yet the call returns true because a raw file exists.
TEST_F(ShellSourceTest, NestedProjectKeepsItsGroupingFolder) {
  MakeProjects();
  TProjectInfo project;
  project.DisplayName = "2024/site2";
  ASSERT_TRUE(FetchProjectFiles(Source(), project));
  EXPECT_EQ(project.RawFile, (Work() / "2024" / "site2" / "Data" / "x.raw").string());
  EXPECT_EQ(ReadTestFile(project.RawFile), "raw x");
  EXPECT_TRUE(project.DbFile.empty());
}

// The result is false because there is no raw file, but the database is still copied and DbFile is
// set.
TEST_F(ShellSourceTest, ProjectWithoutRawFilesGivesItsDatabaseAndFalse) {
  MakeProjects();
  TProjectInfo project;
  project.DisplayName = "dbonly";
  EXPECT_FALSE(FetchProjectFiles(Source(), project));
  EXPECT_EQ(project.DbFile, (Work() / "dbonly" / "surveydata.db").string());
  EXPECT_FALSE(project.HasRawFile);
}

TEST_F(ShellSourceTest, UnknownProjectChangesNothing) {
  MakeProjects();
  // Each of these is rejected, including site1/../site1, which would normalize to a real project.
  // On rejection no field is touched and no folder is made.
  const struct { const char* DisplayName; } cases[] = {{"nope"}, {""}, {"../../phone"}, {"site1/../site1"}, {"/site1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.DisplayName);
    TProjectInfo project;
    project.DisplayName = c.DisplayName;
    // A preset value shows that a failed fetch leaves the fields as they were.
    project.RawFile = "before";
    EXPECT_FALSE(FetchProjectFiles(Source(), project));
    EXPECT_EQ(project.RawFile, "before");
  }
  EXPECT_FALSE(fs::exists(Work() / "nope"));
}

// Names on the device are outside input; whatever they hold, copies land
// below the work folder.
TEST_F(ShellSourceTest, DeviceNamesNeverLeadOutOfTheWorkFolder) {
  // The in-memory tree is built with test::FakeFolder and test::Add. Add returns the child it
  // added, so the chained calls build Project/p.
  const test::TFakeRef root = test::FakeFolder("SingularPad");
  const test::TFakeRef project = test::Add(test::Add(root, test::FakeFolder("Project")), test::FakeFolder("p"));
  const test::TFakeRef data = test::Add(project, test::FakeFolder("Data"));
  test::Add(data, test::FakeFile("../../escape.raw", "1"));
  test::Add(data, test::FakeFile("..", "2"));
  test::Add(data, test::FakeFile("x\\..\\..\\y.rw5", "3"));
  test::Add(project, test::FakeFile("surveydata.db", "db"));

  TProjectInfo info;
  info.DisplayName = "p";
  ASSERT_TRUE(FetchProjectFiles(MakeShellSource("fake", root), info));
  EXPECT_EQ(info.RawFile, (Work() / "p" / "Data" / ".._.._escape.raw").string());
  EXPECT_EQ(info.Rw5File, (Work() / "p" / "Data" / "x_.._.._y.rw5").string());
  // Listing all of tmp, not only the project folder, shows that nothing was written outside the
  // work folder.
  EXPECT_EQ(FilesBelow(temp_.path() / "tmp"), (std::vector<std::string>{"Velmaro_Survey_Report/p/Data/.._.._escape.raw",
                                                                        "Velmaro_Survey_Report/p/Data/x_.._.._y.rw5",
                                                                        "Velmaro_Survey_Report/p/surveydata.db"}));
}

TEST_F(ShellSourceTest, FailedCopyLeavesTheFieldAsItWas) {
  const test::TFakeRef root = test::FakeFolder("SingularPad");
  const test::TFakeRef project = test::Add(test::Add(root, test::FakeFolder("Project")), test::FakeFolder("p"));
  const test::TFakeRef data = test::Add(project, test::FakeFolder("Data"));
  test::Add(data, test::FakeFile("good.raw", "ok"));
  // bad.raw fails partway through reading, and the database cannot be read at all.
  test::Add(data, test::FakeFile("bad.raw", "broken"))->FailReadAfter = 2;
  test::Add(project, test::FakeFile("surveydata.db"))->Unreadable = true;

  TProjectInfo info;
  info.DisplayName = "p";
  // The call still returns true because good.raw was copied. FilesBelow shows that no partial
  // bad.raw is left behind, and DbFile stays empty because its copy failed.
  EXPECT_TRUE(FetchProjectFiles(MakeShellSource("fake", root), info));
  EXPECT_EQ(info.RawFile, (Work() / "p" / "Data" / "good.raw").string());
  EXPECT_TRUE(info.DbFile.empty());
  EXPECT_EQ(FilesBelow(Work()), std::vector<std::string>{"p/Data/good.raw"});
}

// An "@" with either separator stands for the root, and matching ignores case and outer spaces. An
// empty path, a bare "@/", a leading slash or double slash (each an empty segment), "..", or a
// segment that does not exist all give nullptr. This follows the segments that SplitSourcePath
// yields.
TEST(ResolveShellPathTest, SegmentsAreFoundWithoutCase) {
  test::TempDir temp;
  fs::create_directories(temp.path() / "root" / "Config" / "CodeLib");
  WriteTestFile(temp.path() / "root" / "Config" / "CodeLib" / "kod.CDB", "x");
  const TShellItemRef root = ItemAt(temp.path() / "root");

  const struct {
    const char* Path;
    bool Found;
  } cases[] = {
      {"@/Config/CodeLib/kod.CDB", true},
      {"config\\codelib\\KOD.cdb", true},
      {"@\\Config", true},
      {"  Config/CodeLib  ", true},
      {"", false},
      {"@/", false},
      {"/Config", false},
      {"Config//CodeLib", false},
      {"Config/../Config", false},
      {"Config/Nothing", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(ResolveShellPath(root, c.Path) != nullptr, c.Found);
  }
  // A null root resolves nothing.
  EXPECT_FALSE(ResolveShellPath(nullptr, "Config"));
}

// Same setup as ShellSourceTest, under its own name for the code table cases.
class ShellCodeTableTest : public ShellSourceTest {};

// The first library in the settings file is resolved from "@/" and copied to the fixed name
// codelib.cdb in the work folder. The text table in Import is ignored once the library is found.
// The settings file is copied as well, and the result becomes the cached table.
TEST_F(ShellCodeTableTest, FirstLibraryOfTheSettingsFile) {
  WriteTestFile(Root() / "Config" / "ConfigCodeLibrary.ini",
                "[CodeLibraryCount]=1\r\n[CodeLibraryName1]=Alap\r\n[CodeLibraryPath1]=@/Config/CodeLib/kod.CDB\r\n");
  WriteTestFile(Root() / "Config" / "CodeLib" / "kod.CDB", "binary table");
  WriteTestFile(Root() / "Import" / "lumetra_kod_v33.txt", "not this one");

  const std::string path = FetchCodeTable(Source());
  EXPECT_EQ(path, (Work() / "codelib.cdb").string());
  EXPECT_EQ(ReadTestFile(path), "binary table");
  EXPECT_EQ(ReadTestFile(Work() / "ConfigCodeLibrary.ini").substr(0, 18), "[CodeLibraryCount]");
  EXPECT_EQ(CachedCodeTable(), path);
}

// Fallbacks, in order. A settings file pointing at a library that is missing falls through to
// Import. In Import a binary table beats a text one, with names matched without case; the copy
// gets the lower-case name, so LUMETRA_KOD_V33.cdb lands as lumetra_kod_v33.cdb. A text table in
// the root is used, but a binary table there is not.
TEST_F(ShellCodeTableTest, FallsBackToTheImportFolderThenTheRoot) {
  const struct {
    const char* Name;
    std::vector<const char*> Files;
    const char* Expected;
  } cases[] = {
      {"library missing on the device",
       {"Config/ConfigCodeLibrary.ini", "Import/lumetra_kod_v33.txt"},
       "lumetra_kod_v33.txt"},
      {"binary table first", {"Import/lumetra_kod_v33.TXT", "Import/LUMETRA_KOD_V33.cdb"}, "lumetra_kod_v33.cdb"},
      {"root text table", {"lumetra_kod_v33.txt"}, "lumetra_kod_v33.txt"},
      {"binary table only in the root does not count", {"lumetra_kod_v33.cdb"}, ""},
      {"nothing", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from an empty cache and a fresh root so that an earlier hit cannot carry
    // over.
    ClearCodeTableCache();
    fs::remove_all(Root());
    fs::create_directories(Root());
    for (const char* file : c.Files) {
      const bool ini = std::string(file).find(".ini") != std::string::npos;
      // Settings files point at none.cdb, which never exists. Every other file holds its own
      // relative path as content.
      WriteTestFile(Root() / file, ini ? "[CodeLibraryCount]=1\r\n[CodeLibraryPath1]=@/Config/none.cdb\r\n" : file);
    }
    const std::string path = FetchCodeTable(Source());
    // An empty Expected means no table was found; the path is empty and the cached value is empty
    // too.
    EXPECT_EQ(path, *c.Expected ? (Work() / c.Expected).string() : std::string());
    EXPECT_EQ(CachedCodeTable(), path);
  }
}

// Once a table has been fetched, later calls return that same path even for another device or a
// null root. Nothing is copied again, so the content stays "first".
TEST_F(ShellCodeTableTest, TheFirstTableFetchedServesEveryLaterDevice) {
  WriteTestFile(Root() / "Import" / "lumetra_kod_v33.txt", "first");
  const std::string first = FetchCodeTable(Source());
  ASSERT_FALSE(first.empty());

  const fs::path other = temp_.path() / "other" / "NAVTRON";
  WriteTestFile(other / "lumetra_kod_v33.txt", "second");
  EXPECT_EQ(FetchCodeTable(MakeShellSource("Other / Navtron Flow", ItemAt(other))), first);
  EXPECT_EQ(FetchCodeTable(MakeShellSource("gone", nullptr)), first);
  EXPECT_EQ(ReadTestFile(first), "first");
}

// The whole tree is copied, empty folders included, and file times are kept down to nanoseconds.
// Each folder takes the time of the newest file below it: Data gets 1700000000 from a.raw, and the
// top folder gets 1710000000 from Images/p1.jpg two levels down. That newest time is also returned
// as a TDateTime.
TEST_F(ShellSourceTest, TreeCopyKeepsTimesAndDatesTheFolderByItsNewestFile) {
  const fs::path project = Root() / "Project" / "site1";
  WriteTestFile(project / "Data" / "a.raw", "a");
  WriteTestFile(project / "Images" / "p1.jpg", "jpeg");
  WriteTestFile(project / "surveydata.db", "db");
  fs::create_directories(project / "Empty");
  test::SetTestMtime(project / "Data" / "a.raw", 1700000000);
  test::SetTestMtime(project / "Images" / "p1.jpg", 1710000000, 500000000);
  test::SetTestMtime(project / "surveydata.db", 1705000000);

  const fs::path target = temp_.path() / "copy" / "site1_full";
  const TDateTime newest = CopyShellTree(ItemAt(project), target.string());
  // The time is converted through the local time zone, so it is compared with a tolerance.
  EXPECT_NEAR(newest, LocalDateTimeOf({1710000000, 500000000}), 1e-9);
  EXPECT_EQ(FilesBelow(target), (std::vector<std::string>{"Data/a.raw", "Images/p1.jpg", "surveydata.db"}));
  EXPECT_TRUE(fs::is_directory(target / "Empty"));
  EXPECT_EQ(test::TestMtime(target).tv_sec, 1710000000);
  EXPECT_EQ(test::TestMtime(target / "Data").tv_sec, 1700000000);
  EXPECT_EQ(test::TestMtime(target / "Images" / "p1.jpg").tv_nsec, 500000000);

  // Copied again over the first copy: files are replaced, nothing removed.
  WriteTestFile(target / "old.txt", "kept");
  // Removing a file on the device and adding one to the target shows that a second copy neither
  // deletes old.txt nor drops the earlier surveydata.db.
  fs::remove(project / "surveydata.db");
  CopyShellTree(ItemAt(project), target.string());
  EXPECT_EQ(FilesBelow(target), (std::vector<std::string>{"Data/a.raw", "Images/p1.jpg", "old.txt", "surveydata.db"}));
}

// The target folder is created even when there is nothing to copy, and the returned time is 0.
TEST_F(ShellSourceTest, TreeCopyOfAnEmptyOrUnreachableFolder) {
  fs::create_directories(Root() / "Empty");
  EXPECT_EQ(CopyShellTree(ItemAt(Root() / "Empty"), (temp_.path() / "c1").string()), 0);
  EXPECT_TRUE(fs::is_directory(temp_.path() / "c1"));
  EXPECT_EQ(CopyShellTree(nullptr, (temp_.path() / "c2").string()), 0);
  EXPECT_TRUE(fs::is_directory(temp_.path() / "c2"));
}

// The name .. becomes _, and separators inside names become _, for folder names too. The
// unreadable file is skipped without stopping the copy. The newest time, 1650000000, comes from
// the file inside the renamed folder and beats the 1600000000 of "..".
TEST_F(ShellSourceTest, TreeCopyKeepsDeviceNamesInsideItsFolder) {
  const test::TFakeRef folder = test::FakeFolder("p");
  test::Add(folder, test::FakeFile("..", "1", TShellTime{1600000000, 0}));
  test::Add(folder, test::FakeFile("../../x", "3"));
  const test::TFakeRef up = test::Add(folder, test::FakeFolder("../up"));
  test::Add(up, test::FakeFile("evil", "4", TShellTime{1650000000, 0}));
  test::Add(folder, test::FakeFile("broken", "5"))->Unreadable = true;

  const fs::path target = temp_.path() / "box" / "copy";
  const TDateTime newest = CopyShellTree(folder, target.string());
  EXPECT_NEAR(newest, LocalDateTimeOf({1650000000, 0}), 1e-9);
  // Listing box, the copy's parent, shows that nothing landed beside the copy.
  EXPECT_EQ(FilesBelow(temp_.path() / "box"), (std::vector<std::string>{"copy/.._.._x", "copy/.._up/evil", "copy/_"}));
  EXPECT_EQ(ReadTestFile(target / "_"), "1");
}

// A device folder seen through the desktop's file access may hold links and
// pipes (a folder given as file://): what they lead to is no part of the
// project, and a pipe would never end. Neither is copied nor looked up.
TEST_F(ShellSourceTest, TreeCopyLeavesOutLinksAndPipes) {
  // Setup: links to a file, to a process file, and to folders, including one pointing at its own
  // parent, plus a FIFO. The database and the rw5 file are themselves links.
  const fs::path outside = temp_.path() / "outside";
  WriteTestFile(outside / "shadow", "root:secret");
  WriteTestFile(outside / "more" / "secret.png", "secret");
  const fs::path project = Root() / "Project" / "p";
  WriteTestFile(project / "Data" / "p.raw", "raw");
  WriteTestFile(project / "Images" / "a.png", "png");
  fs::create_symlink(outside / "shadow", project / "Images" / "shadow.jpg");
  fs::create_symlink("/proc/self/environ", project / "Images" / "x.png");
  fs::create_symlink(outside / "shadow", project / "notes.txt");
  fs::create_directory_symlink(outside / "more", project / "Images" / "more");
  fs::create_directory_symlink("..", project / "Images" / "up");
  ASSERT_EQ(::mkfifo((project / "Images" / "pipe.jpg").c_str(), 0600), 0);
  fs::create_symlink(outside / "shadow", project / "surveydata.db");
  fs::create_symlink(outside / "shadow", project / "Data" / "q.rw5");

  const fs::path target = temp_.path() / "copy";
  CopyShellTree(ItemAt(project), target.string());
  // Only the two real files survive the copy.
  EXPECT_EQ(FilesBelow(target), (std::vector<std::string>{"Data/p.raw", "Images/a.png"}));

  // Fetching for a report takes no link either.
  TProjectInfo info;
  info.Name = "p";
  info.DisplayName = "p";
  // The raw file is a real file and is fetched. The rw5 and database are links, so their fields
  // stay empty.
  ASSERT_TRUE(FetchShellProjectFiles(Source(), info));
  EXPECT_EQ(fs::path(info.RawFile).filename(), "p.raw");
  EXPECT_EQ(info.Rw5File, "");
  EXPECT_EQ(info.DbFile, "");

  // An Images folder that is a link is not one.
  fs::remove_all(project / "Images");
  fs::create_directory_symlink(outside / "more", project / "Images");
  // Lookup by name does not follow a directory link, so the project has no Images folder as far as
  // the copy is concerned.
  EXPECT_FALSE(FindShellChild(ItemAt(project), "Images").has_value());
  fs::remove_all(target);
  CopyShellTree(ItemAt(project), target.string());
  EXPECT_EQ(FilesBelow(target), (std::vector<std::string>{"Data/p.raw"}));
}

// A chain of kMaxShellTreeDepth + 5 folders puts the only file past the limit. The copy returns 0,
// and no file appears, though some folders may.
TEST_F(ShellSourceTest, TreeCopyStopsAtItsDepthLimit) {
  const test::TFakeRef top = test::FakeFolder("p");
  test::TFakeRef level = top;
  for (int i = 0; i < kMaxShellTreeDepth + 5; ++i) level = test::Add(level, test::FakeFolder("d"));
  test::Add(level, test::FakeFile("bottom.txt", "x"));
  const fs::path target = temp_.path() / "deep";
  EXPECT_EQ(CopyShellTree(top, target.string()), 0);
  EXPECT_TRUE(FilesBelow(target).empty());
}

// The whole project is copied to a folder named after the project plus _full, kept under its
// grouping folder. site2 has no database, so only Data and Images come across. An unknown display
// name gives an empty path. For the zip export the test creates the parent folder first.
TEST_F(ShellSourceTest, FullProjectCopyFromADevice) {
  MakeProjects();
  WriteTestFile(Root() / "Project" / "2024" / "site2" / "Images" / "p1.jpg", "jpeg");
  TProjectInfo project;
  project.Name = "site2";
  project.DisplayName = "2024/site2";

  const std::string folder = PrepareFullProjectCopy(Source(), project);
  EXPECT_EQ(folder, (Work() / "2024" / "site2_full").string());
  EXPECT_EQ(FilesBelow(folder), (std::vector<std::string>{"Data/x.raw", "Images/p1.jpg"}));

  project.DisplayName = "missing";
  EXPECT_EQ(PrepareFullProjectCopy(Source(), project), "");

  const fs::path zip = temp_.path() / "out" / "site2.zip";
  fs::create_directories(zip.parent_path());
  project.DisplayName = "2024/site2";
  EXPECT_TRUE(ExportProjectZip(Source(), project, zip.string()));
  EXPECT_TRUE(fs::exists(zip));
}

}  // namespace
}  // namespace velmaro
#endif
