/*
 * Tests for the project scanner, from the pieces up to the full walk. They cover fixed-position
 * time parsing, projectInfo.ini lines, name-ordered sorting and merging, the markers that make a
 * folder a project, and the search for raw files. The last groups cover the walk below "Project"
 * with depth, hidden folders, exclusion, links, devices, pipes and unreadable folders, and the
 * walk merged with projectInfo.ini. Each test builds a tree in a fresh temporary folder with the
 * helpers below, runs the scanner on it and compares display names, paths and times.
 */
#include "sources/project_scanner.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "common/date_time.hpp"
#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "common/text.hpp"
#include "platform/file_times.hpp"
#include "platform/private_folder.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

namespace fs = std::filesystem;

// Adds the encoded date and the encoded time. Both start at 0, and a failed encoding is reported
// as a test failure rather than ending the test.
TDateTime Dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  TDateTime date = 0, time = 0;
  EXPECT_TRUE(TryEncodeDate(y, mo, d, date));
  EXPECT_TRUE(TryEncodeTime(h, mi, s, 0, time));
  return date + time;
}

// Parent folders are created first, so a file at any depth takes one call. The default empty
// content is enough for tests that only look at names.
void WriteFile(const fs::path& path, const std::string& bytes = std::string()) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A project folder with a Data folder.
fs::path MakeProject(const fs::path& folder) {
  // create_directories also makes the folder and any missing parents. The folder is returned so
  // calls can be extended into deeper paths.
  fs::create_directories(folder / "Data");
  return folder;
}

void SetFolderTime(const fs::path& path, std::time_t seconds) {
  // Seconds are Unix seconds with no fraction. ASSERT in a void helper returns only from the
  // helper, so the calling test goes on after a failure here.
  ASSERT_FALSE(SetModifiedTime(path, TFileTime{static_cast<int64_t>(seconds), 0})) << path;
}

// The scanner takes and returns UTF-8 text, so every expected path goes through this conversion
// and is spelled the same way.
std::string S(const fs::path& p) { return PathToUtf8(p); }

// The order of the input is kept, so tests that sort the result compare sets and tests that do not
// compare order.
std::vector<std::string> DisplayNames(const TProjectInfoArray& projects) {
  std::vector<std::string> names;
  for (const auto& p : projects) names.push_back(p.DisplayName);
  return names;
}

// ---------------------------------------------------------------------------
// Times of projectInfo.ini

TEST(ParseProjectTime, FixedPositions) {
  // The table shows the fixed positions: year 0-3, month 5-6, day 8-9, hour 11-12, minute 14-15,
  // second 17-18. Input shorter than 19 characters is refused. Date pieces that are not integers
  // or out of range reject the whole text, while time pieces that are not integers or are negative
  // become 0. "1899-12-30 00:00:00" maps to 0.0.
  const TDateTime kLeap = Dt(2024, 2, 29, 23, 59, 59);
  const TDateTime kMay = Dt(2024, 5, 6, 7, 8, 9);
  struct Case {
    const char* text;
    bool accepted;
    TDateTime expected;
  } cases[] = {
      {"2024-05-06 07:08:09", true, kMay},
      {"2024/05/06T07:08:09", true, kMay},  // the separators play no part
      {"2024-05-06 07:08:09.750 trailing", true, kMay},
      {"2024年05月06日07時08分09", true, kMay},  // positions count characters, not bytes
      {"2024-02-29 23:59:59", true, kLeap},
      {" 24 -05-06 07:08:09", true, Dt(24, 5, 6, 7, 8, 9)},  // pieces are trimmed
      {"2024-05-06 07:08:9x", true, Dt(2024, 5, 6, 7, 8, 0)},
      {"2024-05-06 xx:yy:zz", true, Dt(2024, 5, 6)},
      {"2024-05-06 -1:-5:-9", true, Dt(2024, 5, 6)},  // negatives become 0
      {"2024-+5-06 07:08:09", true, kMay},
      {"1899-12-30 00:00:00", true, 0.0},
      {"2024-05-06 7:08:09", false, 0},  // 18 characters
      {"", false, 0},
      {"2024-05-06", false, 0},
      {"2024-02-30 07:08:09", false, 0},
      {"2023-02-29 07:08:09", false, 0},
      {"2024-13-01 00:00:00", false, 0},
      {"2024-00-01 00:00:00", false, 0},
      {"2024-05-32 00:00:00", false, 0},
      {"2024-05-00 00:00:00", false, 0},
      {"2024-0x-06 07:08:09", false, 0},
      {"abcd-05-06 07:08:09", false, 0},
      {"-001-05-06 07:08:09", false, 0},
      {"0000-05-06 07:08:09", false, 0},  // there is no year 0
      {"2024-05-06 24:00:00", false, 0},
      {"2024-05-06 12:60:00", false, 0},
      {"2024-05-06 12:00:60", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // t starts at 12345 so the rejected cases, which expect 0, show that a refusal writes 0
    // instead of leaving the output alone.
    TDateTime t = 12345;
    EXPECT_EQ(ParseProjectTime(c.text, t), c.accepted);
    EXPECT_DOUBLE_EQ(t, c.expected);
  }
}

TEST(ParseProjectTime, HexPiecesAreNotIntegers) {
  // "0x" in the hour: not a decimal integer, so -1, so midnight.
  TDateTime t = 0;
  EXPECT_TRUE(ParseProjectTime("2024-05-06 0x:08:09", t));
  EXPECT_DOUBLE_EQ(t, Dt(2024, 5, 6, 0, 8, 9));
}

// ---------------------------------------------------------------------------
// Lines of projectInfo.ini

struct ExpectedEntry {
  // name is field 1 of a line, modified comes from field 3 and second from field 4.
  std::string name;
  TDateTime modified;
  TDateTime second;
};

void ExpectEntries(const TProjectInfoEntryArray& got, const std::vector<ExpectedEntry>& want) {
  // The size is asserted first so the indexed loop never reads past got. SCOPED_TRACE(i) tags each
  // failure with the entry index.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].Name, want[i].name);
    EXPECT_DOUBLE_EQ(got[i].Modified, want[i].modified);
    EXPECT_DOUBLE_EQ(got[i].SecondTime, want[i].second);
  }
}

// A line holds comma-separated fields with quotes and doubled quotes as escapes. Field 2 plays no
// part. Fewer than four fields or an empty trimmed name skips the line, and a bad time keeps the
// line with 0. A leading UTF-8 byte-order mark is dropped.
TEST(ParseProjectInfoText, LineFormat) {
  const TDateTime a = Dt(2024, 5, 6, 7, 8, 9), b = Dt(2024, 5, 1, 10, 0, 0);
  struct Case {
    const char* label;
    std::string text;
    std::vector<ExpectedEntry> expected;
  } cases[] = {
      {"plain", "site1,x,2024-05-06 07:08:09,2024-05-01 10:00:00", {{"site1", a, b}}},
      {"fields trimmed, white space inside kept",
       "  my site  , x ,  2024-05-06 07:08:09 ,\t2024-05-01 10:00:00  ",
       {{"my site", a, b}}},
      {"quoted name with comma and doubled quote",
       "\"a,\"\"b\"\"\",x,2024-05-06 07:08:09,2024-05-01 10:00:00",
       {{"a,\"b\"", a, b}}},
      {"quoted times", "s,\"x,y\",\"2024-05-06 07:08:09\",\"2024-05-01 10:00:00\"", {{"s", a, b}}},
      {"more fields ignored", "s,x,2024-05-06 07:08:09,2024-05-01 10:00:00,7,8,9", {{"s", a, b}}},
      {"empty fourth field", "s,x,2024-05-06 07:08:09,", {{"s", a, 0}}},
      {"bad times give 0", "site1,x,2024-02-30 07:08:09,y", {{"site1", 0, 0}}},
      {"three fields skipped", "s,x,2024-05-06 07:08:09", {}},
      {"empty first field skipped", "   ,x,2024-05-06 07:08:09,2024-05-01 10:00:00", {}},
      {"quoted empty first field skipped", "\"\",x,2024-05-06 07:08:09,2024-05-01 10:00:00", {}},
      {"blank lines", "\r\n   \n\t\r\n", {}},
      {"byte-order mark", "\xEF\xBB\xBFs,x,2024-05-06 07:08:09,2024-05-01 10:00:00", {{"s", a, b}}},
      {"empty text", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ExpectEntries(ParseProjectInfoText(c.text), c.expected);
  }
}

TEST(ParseProjectInfoText, LineEndsAndOrder) {
  // CR LF, LF and CR line ends; newest field-3 time first, file order kept for
  // equal times (the two without a time stay in file order at the end).
  const std::string text =
      "old,x,2020-01-01 00:00:00,2020-01-01 00:00:00\r\n"
      "none1,x,-,-\n"
      "new,x,2024-01-01 00:00:00,2019-01-01 00:00:00\r"
      "same2,x,2022-01-01 00:00:00,\n"
      "none2,x,,\r\n"
      "same1,x,2022-01-01 00:00:00,2021-01-01 00:00:00";
  TProjectInfoEntryArray entries = ParseProjectInfoText(text);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.Name);
  // Traced: new (2024) comes first, then same2 and same1 (both 2022, file order), then old (2020).
  // none1 and none2 come last because "-" and an empty field both give 0.
  EXPECT_EQ(names, (std::vector<std::string>{"new", "same2", "same1", "old", "none1", "none2"}));
}

TEST(ParseProjectInfoText, GarbageNeverBreaksTheInvariants) {
  // The fixed seed makes every round reproducible, so a failing round number in the trace can be
  // rerun.
  std::mt19937 rng(12345);
  // The lengths are explicit because the literals hold NUL bytes, which would otherwise end the
  // strings early.
  const std::string alphabet = std::string("0123456789-: ,\"\r\n\t/xX", 22) + std::string("\0\xff\xc3\xa9", 4);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const size_t length = rng() % 200;
    for (size_t i = 0; i < length; ++i) text += alphabet[rng() % alphabet.size()];
    SCOPED_TRACE(round);
    const TProjectInfoEntryArray entries = ParseProjectInfoText(text);
    for (size_t i = 0; i < entries.size(); ++i) {
      // These are the invariants for any input: no empty name, no untrimmed name, and Modified
      // never rising along the array.
      EXPECT_FALSE(entries[i].Name.empty());
      EXPECT_EQ(entries[i].Name, Trim(entries[i].Name));
      if (i > 0) {
        EXPECT_GE(entries[i - 1].Modified, entries[i].Modified);
      }
    }
  }
}

TEST(ReadProjectInfo, MissingFileIsAFileError) {
  test::TempDir dir;
  // A missing file throws TFileError, and so does a folder given in its place.
  EXPECT_THROW(ReadProjectInfo(S(dir.path() / "projectInfo.ini")), TFileError);
  EXPECT_THROW(ReadProjectInfo(S(dir.path())), TFileError);  // a folder is not a file
}

// ---------------------------------------------------------------------------
// Sorting and merging

TEST(SortProjectsByModified, NewestFirstEqualTimesByName) {
  // The ties at equal times are not in plain byte order. "2024/b" sorts before "2024 a", "zeta"
  // before "Zsolt", "_x" after the letters and "Ádám" last.
  const std::pair<const char*, TDateTime> items[] = {{"zeta", 0},   {"Ádám", 0},  {"b", 5},      {"alfa", 0},
                                                     {"2024 a", 5}, {"árpád", 3}, {"2024/b", 5}, {"ÁRPÁD", 3},
                                                     {"_x", 0},     {"Zsolt", 0}};
  const std::vector<std::string> expected = {"2024/b", "2024 a", "b",     "ÁRPÁD", "árpád",
                                             "alfa",   "zeta",   "Zsolt", "_x",    "Ádám"};
  TProjectInfoArray projects;
  for (const auto& [name, time] : items) {
    TProjectInfo p;
    p.DisplayName = name;
    p.Modified = time;
    projects.push_back(p);
  }
  // Whatever order the projects come in, the list is the same.
  std::mt19937 random(7);
  // Shuffling with a seeded engine and sorting again shows the result depends only on time and
  // name, never on the order the projects came in.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    SortProjectsByModified(projects);
    EXPECT_EQ(DisplayNames(projects), expected);
    std::shuffle(projects.begin(), projects.end(), random);
  }
}

TEST(MergeProjectInfo, FirstEntryByNameWins) {
  TProjectInfoArray projects;
  // Projects are matched to entries by Name without regard to case. Each project takes the times
  // of the first matching entry: "Site1", the newer, wins over "site1".
  const std::pair<const char*, TDateTime> items[] = {{"g1/site1", 1}, {"other", 2}, {"g2/SITE1", 3}, {"zero", 4}};
  for (const auto& [display, time] : items) {
    TProjectInfo p;
    p.DisplayName = display;
    // Name is the text after the last '/'. For "other", rfind returns npos and npos + 1 wraps to
    // 0, so the whole text is kept.
    p.Name = std::string(display).substr(std::string(display).rfind('/') + 1);
    p.Modified = time;
    projects.push_back(p);
  }
  // As ParseProjectInfoText returns them: newest first.
  const TProjectInfoEntryArray entries = {{"Site1", 100, 50}, {"site1", 90, 40}, {"ghost", 80, 0}, {"zero", 0, 0}};
  MergeProjectInfo(projects, entries);
  ASSERT_EQ(projects.size(), 4u);  // the file never adds projects
  struct Want {
    const char* display;
    TDateTime modified, second;
  } want[] = {{"g1/site1", 100, 50}, {"g2/SITE1", 100, 50}, {"other", 2, 0}, {"zero", 0, 0}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(want[i].display);
    EXPECT_EQ(projects[i].DisplayName, want[i].display);
    EXPECT_DOUBLE_EQ(projects[i].Modified, want[i].modified);
    EXPECT_DOUBLE_EQ(projects[i].SecondTime, want[i].second);
  }
}

// ---------------------------------------------------------------------------
// Project folders

TEST(IsProjectFolder, Markers) {
  // A folder is a project when it directly holds a Data folder or a surveydata.db file, matched
  // without regard to case. A marker of the wrong kind, one a level deeper, or a missing folder
  // gives false.
  test::TempDir dir;
  const fs::path root = dir.path();
  fs::create_directories(root / "withData" / "Data");
  fs::create_directories(root / "withDataUpper" / "DATA");
  WriteFile(root / "withDb" / "surveydata.db");
  WriteFile(root / "withDbMixed" / "SurveyData.DB");
  WriteFile(root / "dataIsFile" / "Data");
  fs::create_directories(root / "dbIsFolder" / "surveydata.db");
  fs::create_directories(root / "empty");
  fs::create_directories(root / "deeper" / "x" / "Data");
  struct Case {
    const char* folder;
    bool expected;
  } cases[] = {{"withData", true},    {"withDataUpper", true}, {"withDb", true},
               {"withDbMixed", true}, {"dataIsFile", false},   {"dbIsFolder", false},
               {"empty", false},      {"deeper", false},       {"missing", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(IsProjectFolder(S(root / c.folder)), c.expected);
  }
}

TEST(InitProjectInfo, FromFolder) {
  test::TempDir dir;
  const fs::path site = MakeProject(dir.path() / "site1");
  WriteFile(site / "Data" / "a.raw");
  WriteFile(site / "Data" / "a.rw5");
  // Trailing slashes, one or several, must all give the same Path without them and the same
  // last-segment name.
  for (const std::string& given : {S(site), S(site) + "/", S(site) + "///"}) {
    SCOPED_TRACE(given);
    const TProjectInfo info = InitProjectInfo(given);
    EXPECT_EQ(info.Path, S(site));
    EXPECT_EQ(info.Name, "site1");
    EXPECT_EQ(info.DisplayName, "site1");
    EXPECT_DOUBLE_EQ(info.Modified, 0.0);
    EXPECT_DOUBLE_EQ(info.SecondTime, 0.0);
    EXPECT_TRUE(info.HasRawFile);
    EXPECT_EQ(info.RawFile, S(site / "Data" / "a.raw"));
    EXPECT_EQ(info.Rw5File, S(site / "Data" / "a.rw5"));
    // DbFile is the folder joined with surveydata.db whether or not that file exists.
    EXPECT_EQ(info.DbFile, S(site / "surveydata.db"));  // set although the file is missing
  }
}

TEST(FillProjectFiles, RawFileSearch) {
  test::TempDir dir;
  const fs::path base = dir.path();
  // Only the database: no raw file.
  WriteFile(base / "dbOnly" / "surveydata.db");
  // Case-insensitive names throughout.
  WriteFile(base / "mixed" / "DATA" / "Obs.RAW");
  WriteFile(base / "mixed" / "DATA" / "Obs.Rw5");
  WriteFile(base / "mixed" / "SurveyData.DB");
  // Dot files count; a folder named like a raw file does not.
  fs::create_directories(base / "odd" / "Data" / "folder.raw");
  WriteFile(base / "odd" / "Data" / ".hidden.rw5");
  WriteFile(base / "odd" / "Data" / "notes.raw.txt");
  // Only an rw5 file.
  WriteFile(base / "rw5only" / "Data" / "x.rw5");

  // Expected paths are relative to base, "" meaning none. HasRawFile is true for an rw5 file
  // alone, so it covers both kinds. A folder named folder.raw and the file notes.raw.txt do not
  // count, while the dot file .hidden.rw5 does.
  struct Case {
    const char* folder;
    std::string raw, rw5, db;
    bool has;
  } cases[] = {
      {"dbOnly", "", "", "dbOnly/surveydata.db", false},
      {"mixed", "mixed/DATA/Obs.RAW", "mixed/DATA/Obs.Rw5", "mixed/SurveyData.DB", true},
      {"odd", "", "odd/Data/.hidden.rw5", "odd/surveydata.db", true},
      {"rw5only", "", "rw5only/Data/x.rw5", "rw5only/surveydata.db", true},
  };
  // Empty expectations stay empty. make_preferred switches the separators to the platform's own,
  // matching the spelling the scanner returns.
  auto full = [&](const std::string& rel) { return rel.empty() ? rel : S((base / rel).make_preferred()); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    TProjectInfo info;
    info.Path = S(base / c.folder);
    // Both fields are seeded with "stale" so the cases expecting "" show that FillProjectFiles
    // clears them when nothing is found.
    info.RawFile = "stale";
    info.Rw5File = "stale";
    FillProjectFiles(info);
    EXPECT_EQ(info.RawFile, full(c.raw));
    EXPECT_EQ(info.Rw5File, full(c.rw5));
    EXPECT_EQ(info.DbFile, full(c.db));
    EXPECT_EQ(info.HasRawFile, c.has);
  }
}

TEST(FillProjectFiles, FirstRawFileInNameOrder) {
  test::TempDir dir;
  const fs::path data = dir.path() / "site" / "Data";
  // Traced: a.raw sorts before b.raw, C.RAW and _a.raw, and Y.rw5 before z.rw5 and é.rw5. Case
  // plays no part, '_' comes after letters and non-ASCII comes after both.
  for (const char* name : {"b.raw", "C.RAW", "_a.raw", "a.raw", "z.rw5", "Y.rw5", "é.rw5"}) WriteFile(data / name);
  const TProjectInfo info = InitProjectInfo(S(dir.path() / "site"));
  EXPECT_EQ(info.RawFile, S(data / "a.raw"));
  EXPECT_EQ(info.Rw5File, S(data / "Y.rw5"));
}

// ---------------------------------------------------------------------------
// The walk below "Project"

TEST(ScanProjectFolder, NestedProjectsAndDepthLimit) {
  test::TempDir dir;
  const fs::path project = dir.path() / "Project";
  // The display name is the path below "Project" joined with '/'.
  MakeProject(project / "2024" / "05" / "site1");
  WriteFile(project / "dbonly" / "surveydata.db");
  // Six levels below "Project" is the deepest place a project is found.
  MakeProject(project / "l1" / "l2" / "l3" / "l4" / "l5" / "six");
  // "six" is the sixth level below "Project" and is found. "seven" is the seventh and is not.
  MakeProject(project / "m1" / "m2" / "m3" / "m4" / "m5" / "m6" / "seven");
  // A project inside a project is not looked for.
  MakeProject(project / "outer");
  // The walk stops at a project, so neither "inner" nor anything inside its Data folder is listed.
  MakeProject(project / "outer" / "inner");
  MakeProject(project / "outer" / "Data" / "insideData");
  // Dot folders are hidden.
  MakeProject(project / ".trash" / "old");
  MakeProject(project / ".hiddenproject");
  // Files at any level are not projects.
  WriteFile(project / "readme.txt");

  TProjectInfoArray projects = ScanProjectFolder(S(dir.path()));
  std::vector<std::string> names = DisplayNames(projects);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"2024/05/site1", "dbonly", "l1/l2/l3/l4/l5/six", "outer"}));

  for (const TProjectInfo& p : projects) {
    if (p.DisplayName != "2024/05/site1") continue;
    EXPECT_EQ(p.Name, "site1");
    EXPECT_EQ(p.Path, S(project / "2024" / "05" / "site1"));
    // DbFile is set although MakeProject writes no database, and HasRawFile is false because Data
    // is empty.
    EXPECT_EQ(p.DbFile, S(project / "2024" / "05" / "site1" / "surveydata.db"));
    EXPECT_FALSE(p.HasRawFile);
  }
}

TEST(ScanProjectFolder, CaseInsensitiveLayoutNames) {
  test::TempDir dir;
  // "PROJECT" and "data" match the layout names without regard to case, while returned paths keep
  // the spelling found on disk.
  const fs::path site = dir.path() / "PROJECT" / "Site";
  WriteFile(site / "data" / "obs.Raw");
  const TProjectInfoArray projects = ScanProjectFolder(S(dir.path()));
  ASSERT_EQ(projects.size(), 1u);
  EXPECT_EQ(projects[0].Name, "Site");
#ifdef _WIN32
  // One folder whatever the letter case; the path may name it either way.
  EXPECT_TRUE(fs::equivalent(PathFromUtf8(projects[0].RawFile), site / "data" / "obs.Raw"));
#else
  EXPECT_EQ(projects[0].RawFile, S(site / "data" / "obs.Raw"));
#endif
}

TEST(ScanProjectFolder, NoProjectFolder) {
  test::TempDir dir;
  // A missing root, an empty root string and a root without "Project" all give an empty list, with
  // no exception.
  EXPECT_TRUE(ScanProjectFolder(S(dir.path())).empty());
  EXPECT_TRUE(ScanProjectFolder(S(dir.path() / "missing")).empty());
  EXPECT_TRUE(ScanProjectFolder("").empty());
  WriteFile(dir.path() / "Project");  // a file, not a folder
  EXPECT_TRUE(ScanProjectFolder(S(dir.path())).empty());
}

TEST(ScanProjectFolder, NewestFolderFirstEqualTimesByName) {
  test::TempDir dir;
  const fs::path project = dir.path() / "Project";
  const char* names[] = {"site b", "p2", "Site", "p4", "Őz", "oz", "site a"};
  for (const char* name : names) MakeProject(project / PathFromUtf8(name));
  const std::time_t base = 1714972089;  // a fixed day in 2024
  for (const char* name : names) SetFolderTime(project / PathFromUtf8(name), base);
  // Only p2 and p4 get later times, so the other five tie and fall back to name order.
  SetFolderTime(project / "p2", base + 3600);
  SetFolderTime(project / "p4", base + 7200);

  const TProjectInfoArray projects = ScanProjectFolder(S(dir.path()));
  EXPECT_EQ(DisplayNames(projects), (std::vector<std::string>{"p4", "p2", "oz", "Site", "site a", "site b", "Őz"}));
  ASSERT_EQ(projects.size(), 7u);
  // Modified is the folder's modification time converted with DateTimeFromUnixLocal.
  EXPECT_DOUBLE_EQ(projects[0].Modified, DateTimeFromUnixLocal(base + 7200));
  EXPECT_DOUBLE_EQ(projects[6].Modified, DateTimeFromUnixLocal(base));
}

// The export folder put inside the source is no part of it, however its path
// is spelled.
TEST(ScanProjectFolder, ExcludedFolderIsLeftOut) {
  test::TempDir dir;
  const fs::path project = dir.path() / "Project";
  MakeProject(project / "site");
  MakeProject(project / "out" / "copy");
  MakeProject(project / "group" / "out2" / "copy2");
  // The first element is the excluded path. "" excludes nothing, and a missing path excludes
  // nothing either. Excluding "Project" itself leaves no project. The "." segment and trailing
  // slash show that the path is compared after normalising, and the last case reaches the same
  // folder by another spelling.
  std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {"group/out2/copy2", "out/copy", "site"}},
      {S(project / "out"), {"group/out2/copy2", "site"}},
      {S(project / "group" / "." / "out2") + "/", {"out/copy", "site"}},
      {S(dir.path() / "missing"), {"group/out2/copy2", "out/copy", "site"}},
      {S(project), {}},
#ifdef _WIN32
      {S(dir.path() / "PROJECT" / "OUT"), {"group/out2/copy2", "site"}},
#else
      {S(dir.path() / "link-to-out"), {"group/out2/copy2", "site"}},
#endif
  };
#ifndef _WIN32
  // The link lies beside "Project", not below it, so the walk itself never meets it. It only
  // serves as another spelling of the excluded folder.
  fs::create_directory_symlink(project / "out", dir.path() / "link-to-out");
#endif
  for (const auto& [excluded, expected] : cases) {
    SCOPED_TRACE(excluded);
    std::vector<std::string> names = DisplayNames(ScanProjects(S(dir.path()), excluded));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);
  }
}

#ifndef _WIN32  // links need rights of their own on Windows
TEST(ScanProjectFolder, SymlinkLoopsEnd) {
  test::TempDir dir;
  const fs::path project = dir.path() / "Project";
  MakeProject(project / "real");
  fs::create_directories(project / "group");
  // Following "up" or "self" would lead back into the walk without end, and "alias" would list
  // "real" twice.
  fs::create_directory_symlink("..", project / "group" / "up");          // back to Project
  fs::create_directory_symlink(".", project / "group" / "self");         // itself
  fs::create_directory_symlink("../real", project / "group" / "alias");  // a project already seen
  fs::create_directory_symlink("nowhere", project / "group" / "broken");
  MakeProject(dir.path() / "elsewhere" / "linked");
  fs::create_directory_symlink("../elsewhere/linked", project / "linked");

  // The walk ends, and links are not followed at all: "real" is listed once
  // under its own name, the project outside not at all.
  EXPECT_EQ(DisplayNames(ScanProjectFolder(S(dir.path()))), std::vector<std::string>{"real"});
}
#endif

#ifndef _WIN32  // links, devices and pipes of POSIX
// A project is a tree of plain folders and files inside its own folder; links
// (wherever they lead), devices and pipes are no part of it.
TEST(ScanProjectFolder, LinksDevicesAndPipesAreNotPartOfAProject) {
  struct Case {
    // What labels the case, Make builds the tree, and the remaining fields describe the first
    // project after sorting by display name.
    const char* What;
    // Builds below root/Project; `outside` is a folder beside the root.
    void (*Make)(const fs::path& project, const fs::path& outside);
    std::vector<std::string> Projects;  // display names, sorted
    std::string RawFile = {};           // file name of the first project's RawFile, "" for none
    bool DbFileEmpty = false;
  };
  const Case cases[] = {
      {"a folder link to the file-system root",
       [](const fs::path& project, const fs::path&) {
         MakeProject(project / "real");
         // A link to "/" would pull the whole file system into the walk if it were followed.
         fs::create_directory_symlink("/", project / "root");
       },
       {"real"}},
      {"a folder link to a project outside",
       [](const fs::path& project, const fs::path& outside) {
         WriteFile(outside / "proj" / "Data" / "secret.raw", "secret");
         fs::create_directories(project);
         fs::create_directory_symlink(outside / "proj", project / "linked");
       },
       {}},
      {"a grouping folder link to a folder outside",
       [](const fs::path& project, const fs::path& outside) {
         WriteFile(outside / "group" / "proj" / "Data" / "secret.raw", "secret");
         fs::create_directories(project);
         fs::create_directory_symlink(outside / "group", project / "group");
       },
       {}},
      {"a Data link to a folder outside",
       [](const fs::path& project, const fs::path& outside) {
         WriteFile(outside / "Data" / "secret.raw", "secret");
         WriteFile(project / "p" / "surveydata.db", "db");
         // "p" is still found through its real surveydata.db, but the linked Data folder is not
         // searched, so no raw file is reported.
         fs::create_directory_symlink(outside / "Data", project / "p" / "Data");
       },
       {"p"},
       ""},
      {"a raw file link to a file outside",
       [](const fs::path& project, const fs::path& outside) {
         WriteFile(outside / "secret.raw", "secret");
         MakeProject(project / "p");
         fs::create_symlink(outside / "secret.raw", project / "p" / "Data" / "p.raw");
       },
       {"p"},
       ""},
      {"a raw file link to the process environment",
       [](const fs::path& project, const fs::path&) {
         MakeProject(project / "p");
         // The link points at a file whose contents would leak into the raw file path if links
         // were taken as files.
         fs::create_symlink("/proc/self/environ", project / "p" / "Data" / "p.raw");
       },
       {"p"},
       ""},
      {"a pipe under a raw file's name",
       [](const fs::path& project, const fs::path&) {
         MakeProject(project / "p");
         // Opening a named pipe for reading blocks until a writer appears, so the pipe must not be
         // taken as a raw file. ASSERT here returns only from the lambda.
         ASSERT_EQ(::mkfifo((project / "p" / "Data" / "p.raw").c_str(), 0600), 0);
       },
       {"p"},
       ""},
      {"a database link is no project marker",
       [](const fs::path& project, const fs::path& outside) {
         WriteFile(outside / "other.db", "db");
         fs::create_directories(project / "p");
         // A linked database alone does not make "p" a project, so nothing is listed.
         fs::create_symlink(outside / "other.db", project / "p" / "surveydata.db");
       },
       {}},
      {"a database link beside a Data folder is not read",
       [](const fs::path& project, const fs::path& outside) {
         WriteFile(outside / "other.db", "db");
         WriteFile(project / "p" / "Data" / "p.raw", "raw");
         // "p" is a project through its Data folder, yet DbFile is empty because the database is a
         // link.
         fs::create_symlink(outside / "other.db", project / "p" / "surveydata.db");
       },
       {"p"},
       "p.raw",
       true},
      {"a plain project beside a link loop",
       [](const fs::path& project, const fs::path&) {
         WriteFile(project / "p" / "Data" / "p.raw", "raw");
         fs::create_directories(project / "g");
         fs::create_directory_symlink("..", project / "g" / "up");
       },
       {"p"},
       "p.raw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    test::TempDir dir;
    const fs::path root = dir.path() / "root";
    // Each case builds in its own temporary folder so no case sees another's files. "outside" is
    // beside the scanned root, never below it.
    c.Make(root / "Project", dir.path() / "outside");
    TProjectInfoArray projects = ScanProjectFolder(S(root));
    std::sort(projects.begin(), projects.end(),
              [](const TProjectInfo& a, const TProjectInfo& b) { return a.DisplayName < b.DisplayName; });
    EXPECT_EQ(DisplayNames(projects), c.Projects);
    if (projects.empty()) continue;
    // The file name of an empty path is empty, which matches the "" of cases without a raw file.
    EXPECT_EQ(fs::path(projects[0].RawFile).filename().string(), c.RawFile);
    EXPECT_EQ(projects[0].HasRawFile, !c.RawFile.empty());
    EXPECT_EQ(projects[0].DbFile.empty(), c.DbFileEmpty);
    // No case makes an rw5 file, so Rw5File stays empty throughout.
    EXPECT_TRUE(projects[0].Rw5File.empty());
  }

  // The layout's own folders count only as plain folders: a "Project" link
  // leads nowhere.
  test::TempDir dir;
  MakeProject(dir.path() / "elsewhere" / "Project" / "p");
  fs::create_directories(dir.path() / "root");
  fs::create_directory_symlink(dir.path() / "elsewhere" / "Project", dir.path() / "root" / "Project");
  // Even the "Project" folder itself is ignored when it is a link.
  EXPECT_TRUE(ScanProjectFolder(S(dir.path() / "root")).empty());
}
#endif

#ifndef _WIN32  // POSIX permissions
TEST(ScanProjectFolder, UnreadableFoldersCountAsEmpty) {
  test::TempDir dir;
  const fs::path project = dir.path() / "Project";
  MakeProject(project / "visible");
  MakeProject(project / "locked" / "hidden");
  fs::permissions(project / "locked", fs::perms::none);
  const TProjectInfoArray projects = ScanProjectFolder(S(dir.path()));
  // Permissions are restored right after the scan so the temporary folder can be removed.
  fs::permissions(project / "locked", fs::perms::owner_all);
  std::vector<std::string> names = DisplayNames(projects);
  if (::geteuid() == 0) {
    EXPECT_EQ(names.size(), 2u);  // permissions do not bind the superuser
  } else {
    EXPECT_EQ(names, (std::vector<std::string>{"visible"}));
  }
}
#endif

// A fresh folder in memory when the system has one: removing thousands of
// folders from a disk mounted with discard takes seconds.
class RamDir {
 public:
  // Uses a unique private folder under /dev/shm when one can be made, taking path_ still being
  // empty as failure, and otherwise uses the fallback. fallback_ is declared before path_, so it
  // is built first and its path is available here.
  RamDir() {
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec)) {
      MakeUniquePrivateFolder("/dev/shm/velmaro-test-", path_);
    }
    if (path_.empty()) path_ = fallback_.path();
  }
  ~RamDir() {
    std::error_code ec;
    // Only the /dev/shm folder is removed here. The fallback removes its own folder in its own
    // destructor.
    if (path_ != fallback_.path()) fs::remove_all(path_, ec);
  }
  // Copying is deleted because two copies would both remove the same folder.
  RamDir(const RamDir&) = delete;
  RamDir& operator=(const RamDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  test::TempDir fallback_;
  fs::path path_;
};

TEST(ScanProjectFolder, ThousandsOfEmptyFolders) {
  RamDir dir;
  const fs::path project = dir.path() / "Project";
  // Three thousand empty folders, each looked at once.
  for (int i = 0; i < 50; ++i)
    for (int j = 0; j < 60; ++j) fs::create_directories(project / ("g" + std::to_string(i)) / std::to_string(j));
  // 50 groups of 60 empty folders make 3000, with one project two levels down inside them.
  MakeProject(project / "g7" / "13" / "site");
  const TProjectInfoArray projects = ScanProjectFolder(S(dir.path()));
  ASSERT_EQ(projects.size(), 1u);
  EXPECT_EQ(projects[0].DisplayName, "g7/13/site");
}

// ---------------------------------------------------------------------------
// The walk with projectInfo.ini

TEST(ScanProjects, MergesTimesOfProjectInfo) {
  test::TempDir dir;
  const fs::path root = dir.path();
  const fs::path project = root / "Project";
  MakeProject(project / "a" / "site1");
  MakeProject(project / "b" / "SITE1");
  MakeProject(project / "other");
  MakeProject(project / "badtime");
  MakeProject(project / "dup");
  // Every folder time is older than any line of the file, so a merged line always wins over the
  // folder time.
  const std::time_t base = 1609459200;  // early 2021, older than every line below
  for (const char* name : {"a/site1", "b/SITE1", "badtime", "dup"}) SetFolderTime(project / name, base);
  SetFolderTime(project / "other", base + 10);
  WriteFile(root / "config" / "PROJECTINFO.INI",  // case does not matter
            "site1,x,2024-05-06 07:08:09,2024-05-01 10:00:00\r\n"
            "badtime,x,2024-02-30 07:08:09,y\r\n"
            "dup,x,2020-01-01 00:00:00,2020-01-01 00:00:00\r\n"
            "dup,x,2023-01-01 00:00:00,2023-01-02 00:00:00\r\n"
            "ghost,x,2025-01-01 00:00:00,2025-01-01 00:00:00\r\n");

  // After the merge the projects are sorted again by the merged times. Traced: the site1 pair
  // (2024), dup (2023), other (2021 plus 10 seconds, from its folder) and badtime (0).
  const TProjectInfoArray projects = ScanProjects(S(root));
  ASSERT_EQ(projects.size(), 5u);
  const TDateTime site = Dt(2024, 5, 6, 7, 8, 9), second = Dt(2024, 5, 1, 10);
  // Both site1 folders take the same line; then dup (newest of its lines),
  // then other with its folder time; badtime's accepted line replaced its time by 0.
  EXPECT_EQ(projects[2].DisplayName, "dup");
  // The 2023 line of dup sorts before the 2020 line, so the first-entry rule picks it.
  EXPECT_DOUBLE_EQ(projects[2].Modified, Dt(2023, 1, 1));
  EXPECT_DOUBLE_EQ(projects[2].SecondTime, Dt(2023, 1, 2));
  for (int i : {0, 1}) {
    EXPECT_TRUE(projects[i].Name == "site1" || projects[i].Name == "SITE1") << projects[i].Name;
    EXPECT_DOUBLE_EQ(projects[i].Modified, site);
    EXPECT_DOUBLE_EQ(projects[i].SecondTime, second);
  }
  EXPECT_EQ(projects[3].DisplayName, "other");
  EXPECT_DOUBLE_EQ(projects[3].Modified, DateTimeFromUnixLocal(base + 10));
  EXPECT_DOUBLE_EQ(projects[3].SecondTime, 0);
  EXPECT_EQ(projects[4].DisplayName, "badtime");
  EXPECT_DOUBLE_EQ(projects[4].Modified, 0);
  EXPECT_DOUBLE_EQ(projects[4].SecondTime, 0);
}

TEST(ScanProjects, GarbageProjectInfoKeepsTheProjects) {
  test::TempDir dir;
  MakeProject(dir.path() / "Project" / "site");
  std::string garbage;
  std::mt19937 rng(7);
  // The 4096 random bytes may yield no entries or odd ones, but the folder walk still lists
  // "site".
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>(rng() & 0xFF);
  WriteFile(dir.path() / "Config" / "projectInfo.ini", garbage);
  const TProjectInfoArray projects = ScanProjects(S(dir.path()));
  ASSERT_EQ(projects.size(), 1u);
  EXPECT_EQ(projects[0].Name, "site");
}

#ifndef _WIN32  // POSIX permissions
TEST(ScanProjects, UnreadableProjectInfoReachesTheCaller) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  test::TempDir dir;
  MakeProject(dir.path() / "Project" / "site");
  const fs::path ini = dir.path() / "Config" / "projectInfo.ini";
  WriteFile(ini, "site,x,2024-05-06 07:08:09,2024-05-01 10:00:00\n");
  fs::permissions(ini, fs::perms::none);
  // A file that exists but cannot be read throws TFileError out of ScanProjects, unlike a missing
  // one.
  EXPECT_THROW(ScanProjects(S(dir.path())), TFileError);
}
#endif

TEST(ScanProjects, WithoutProjectInfoTheFolderTimesStay) {
  test::TempDir dir;
  MakeProject(dir.path() / "Project" / "site");
  SetFolderTime(dir.path() / "Project" / "site", 1714972089);
  // ReadProjectInfo throws for a folder, yet this scan succeeds. A folder under that name is
  // therefore treated as no file, and the folder time stays.
  fs::create_directories(dir.path() / "Config" / "projectInfo.ini");  // a folder, not the file
  const TProjectInfoArray projects = ScanProjects(S(dir.path()));
  ASSERT_EQ(projects.size(), 1u);
  EXPECT_DOUBLE_EQ(projects[0].Modified, DateTimeFromUnixLocal(1714972089));
}

}  // namespace
}  // namespace velmaro
