/*
 * Tests the plain functions of the file source: its value constructors, the helpers that turn
 * display names into relative folders and split source paths, how the work folder is chosen and
 * checked, and listing, fetching and code table lookup for local folders. Tests that touch the
 * work folder use TempEnv, so the TEMP, TMP and TMPDIR they set are restored afterwards. The
 * permission and ownership cases run only where POSIX calls exist, and the ownership cases only as
 * root.
 */
#include "sources/file_source.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "support/environment.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders, then writes the bytes in binary mode; the default is an empty file.
void WriteFile(const fs::path& path, const std::string& bytes = std::string()) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Expected paths are compared as UTF-8, the form the functions under test return.
std::string S(const fs::path& p) { return PathToUtf8(p); }

// Sets the temporary-folder variables for one test and puts them back after.
class TempEnv {
 public:
  TempEnv() = default;
  TempEnv(const TempEnv&) = delete;
  TempEnv& operator=(const TempEnv&) = delete;
  void Set(const char* name, const fs::path& value) { test::SetEnv(name, PathToUtf8(value)); }

 private:
  // All three variables start unset, so only what a test sets through Set takes part in the
  // choice.
  test::TScopedEnv temp_{"TEMP", std::nullopt};
  test::TScopedEnv tmp_{"TMP", std::nullopt};
  test::TScopedEnv tmpdir_{"TMPDIR", std::nullopt};
};

#ifndef _WIN32
// lstat reads a link's own mode rather than its target's; the mask keeps the permission, setuid,
// setgid and sticky bits.
mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}
#endif

// ---------------------------------------------------------------------------
// Values

TEST(FileSource, Constructors) {
  const TFileSource none = ClearFileSource();
  EXPECT_EQ(none.Kind, TFileSourceKind::None);
  EXPECT_TRUE(none.LocalPath.empty());
  EXPECT_TRUE(none.DisplayName.empty());

  // Trailing separators are stripped, however many there are, except when the path is the root "/"
  // itself.
  struct Case {
    const char* given;
    const char* path;
  } cases[] = {{"/data/SingularPad", "/data/SingularPad"},
               {"/data/SingularPad/", "/data/SingularPad"},
               {"/data/SingularPad//", "/data/SingularPad"},
               {"/", "/"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    const TFileSource local = MakeLocalSource(c.given);
    EXPECT_EQ(local.Kind, TFileSourceKind::Local);
    EXPECT_EQ(local.LocalPath, c.path);
    EXPECT_EQ(local.DisplayName, c.path);
  }
}

TEST(LocalSubfolderName, AlwaysAPlainRelativePath) {
  struct Case {
    std::string display;
    std::string expected;
  } cases[] = {
      {"site1", "site1"},
      {"2024/site1", "2024/site1"},
      {"2024/05/site1", "2024/05/site1"},
      {"2024\\site1", "2024/site1"},
      {"/abs/site", "abs/site"},
      {"a//b/", "a/b"},
      {"./a/./b", "a/b"},
      {"../../etc/passwd", "_/_/etc/passwd"},
      {"a/../../b", "a/_/_/b"},
      {"..", "_"},
      {"...", "___"},
      {"2024:05/site?1", "2024_05/site_1"},
      {"CON/aux.x", "_CON/_aux.x"},
      {"site. /x ", "site__/x_"},
      {"..site", "..site"},
      {"", "_"},
      {"/", "_"},
      {std::string("a\0b", 3), "a_b"},
      {"Mérés 1", "Mérés 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display);
    std::string got = LocalSubfolderName(c.display);
    // Folders are joined with the system's own separator.
    std::replace(got.begin(), got.end(), kPathSeparator, '/');
    EXPECT_EQ(got, c.expected);
    // Whatever comes in, the result stays below the folder it is joined to.
    const fs::path joined = (fs::path("/work") / got).lexically_normal();
    EXPECT_EQ(joined.generic_string().rfind("/work/", 0), 0u) << joined;
  }
}

// Outer spaces are trimmed and a leading "@" plus separator is dropped. Both separators split, and
// empty segments are kept so that callers can reject them. "@" alone or "@x" is an ordinary
// segment, while "@/", "" and spaces give no segments.
TEST(SplitSourcePath, Segments) {
  using V = std::vector<std::string>;
  struct Case {
    const char* text;
    V expected;
  } cases[] = {
      {"@/Config/CodeLib/kod.CDB", V{"Config", "CodeLib", "kod.CDB"}},
      {"@\\Config\\CodeLib\\kod.txt", V{"Config", "CodeLib", "kod.txt"}},
      {"  @/Import/lumetra_kod_v33.txt  ", V{"Import", "lumetra_kod_v33.txt"}},
      {"Import/x.cdb", V{"Import", "x.cdb"}},
      {"/a/b", V{"", "a", "b"}},
      {"a//b", V{"a", "", "b"}},
      {"a/", V{"a", ""}},
      {"@", V{"@"}},
      {"@x/y", V{"@x", "y"}},
      {"@/", V{}},
      {"", V{}},
      {"   ", V{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SplitSourcePath(c.text), c.expected);
  }
}

// ---------------------------------------------------------------------------
// The work folder

TEST(WorkFolder, TempThenTmpThenSystem) {
  test::TempDir dir;
  TempEnv env;
#ifndef _WIN32  // the system's own temporary folder on Linux
  env.Set("TMPDIR", dir.path() / "sys");
  fs::create_directories(dir.path() / "sys");
  EXPECT_EQ(WorkFolder(), S(dir.path() / "sys" / "Velmaro_Survey_Report"));
#endif

  env.Set("TMP", dir.path() / "tmp");
  EXPECT_EQ(WorkFolder(), S(dir.path() / "tmp" / "Velmaro_Survey_Report"));

  env.Set("TEMP", dir.path() / "temp" / "not" / "there");  // parents are made too
  const std::string work = WorkFolder();
  EXPECT_EQ(work, S(dir.path() / "temp" / "not" / "there" / "Velmaro_Survey_Report"));
  EXPECT_TRUE(fs::is_directory(PathFromUtf8(work)));
#ifndef _WIN32
  EXPECT_EQ(ModeOf(work), 0700u);
#endif
  EXPECT_EQ(WorkFolder(), work);  // asking again finds the same folder
}

#ifndef _WIN32  // permissions, owners and the sticky shared /tmp
// An existing folder with mode 0755 is narrowed to 0700 and its contents are left in place.
TEST(WorkFolder, ExistingFolderIsMadePrivate) {
  test::TempDir dir;
  TempEnv env;
  env.Set("TEMP", dir.path());
  const fs::path work = dir.path() / "Velmaro_Survey_Report";
  fs::create_directory(work);
  WriteFile(work / "projectInfo.ini", "kept");
  ::chmod(work.c_str(), 0755);
  EXPECT_EQ(WorkFolder(), S(work));
  EXPECT_EQ(ModeOf(work), 0700u);
  EXPECT_TRUE(fs::exists(work / "projectInfo.ini"));  // nothing empties it
}

// A file in place of the folder, a symlink standing for it, and a parent that cannot be created
// each throw TFileError.
TEST(WorkFolder, RefusesWhatIsNotOurOwnFolder) {
  test::TempDir dir;
  TempEnv env;
  env.Set("TEMP", dir.path() / "file");
  WriteFile(dir.path() / "file" / "Velmaro_Survey_Report", "a file");
  EXPECT_THROW(WorkFolder(), TFileError);

  // A symlink could send fetched files anywhere.
  fs::create_directories(dir.path() / "link");
  fs::create_directories(dir.path() / "target");
  fs::create_directory_symlink(dir.path() / "target", dir.path() / "link" / "Velmaro_Survey_Report");
  env.Set("TEMP", dir.path() / "link");
  EXPECT_THROW(WorkFolder(), TFileError);

  // A parent that cannot be made.
  env.Set("TEMP", dir.path() / "file" / "Velmaro_Survey_Report" / "below");
  EXPECT_THROW(WorkFolder(), TFileError);
}

// In a sticky, world-writable temp folder (01777) the name gets the effective user id appended, so
// another user's folder of the plain name is ignored and left empty. As root, a temp folder owned
// by another uid counts as shared too. A temp folder of the user's own keeps the plain name.
TEST(WorkFolder, SharedTempFolderGetsOneFolderPerUser) {
  test::TempDir dir;
  TempEnv env;
  const std::string own = "Velmaro_Survey_Report_" + std::to_string(::geteuid());
  // Like /tmp: everyone may create names there, and someone already took the plain one.
  const fs::path shared = dir.path() / "shared";
  fs::create_directories(shared / "Velmaro_Survey_Report");
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  env.Set("TEMP", shared);
  EXPECT_EQ(WorkFolder(), S(shared / own));
  EXPECT_EQ(ModeOf(shared / own), 0700u);
  EXPECT_TRUE(fs::is_empty(shared / "Velmaro_Survey_Report")) << "the other user's folder is left alone";

  // A temporary folder that belongs to someone else counts as shared too.
  if (::geteuid() == 0) {
    const fs::path foreign = dir.path() / "foreign";
    fs::create_directories(foreign);
    ASSERT_EQ(::chown(foreign.c_str(), 4242, 4242), 0);
    env.Set("TEMP", foreign);
    EXPECT_EQ(WorkFolder(), S(foreign / own));
  }

  // The user's own folder keeps the plain name.
  env.Set("TEMP", dir.path() / "private");
  EXPECT_EQ(WorkFolder(), S(dir.path() / "private" / "Velmaro_Survey_Report"));
}

// Each refusal message must start with the fixed text, the reason and the work folder path
// followed by a period; rfind at position 0 checks the prefix. The other-owner case needs root to
// chown and is skipped otherwise.
TEST(WorkFolder, RefusalSaysWhatTheFolderIs) {
  test::TempDir dir;
  TempEnv env;
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* what;
  } cases[] = {
      {"symlink", [&](const fs::path& p) { fs::create_directory_symlink(dir.path(), p); }, "szimbolikus link"},
      {"file", [](const fs::path& p) { WriteFile(p, "x"); }, "nem mappa"},
      {"another user's",
       [](const fs::path& p) {
         fs::create_directory(p);
         EXPECT_EQ(::chown(p.c_str(), 4242, 4242), 0);
       },
       "egy másik felhasználó mappája"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "another user's" && ::geteuid() != 0) continue;  // only root can give it away
    const fs::path base = dir.path() / c.name;
    fs::create_directories(base);
    const fs::path work = base / "Velmaro_Survey_Report";
    c.make(work);
    env.Set("TEMP", base);
    try {
      WorkFolder();
      ADD_FAILURE() << "accepted";
    } catch (const TFileError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(
                    "A munkamappa nem használható, mert " + std::string(c.what) + ": " + S(work) + ".", 0),
                0u)
          << e.what();
    }
  }
}

#endif

// ---------------------------------------------------------------------------
// Local sources

TEST(ListLocalProjects, RootSingleProjectOrBareRoot) {
  test::TempDir dir;
  const fs::path base = dir.path();
  // A root with the project list file, which also happens to hold a Data folder.
  const fs::path root = base / "SingularPad";
  fs::create_directories(root / "Project" / "site1" / "Data");
  fs::create_directories(root / "Project" / "site2" / "Data");
  fs::create_directories(root / "Data");
  WriteFile(root / "Config" / "projectInfo.ini", "site2,x,2099-05-06 07:08:09,2024-05-01 10:00:00\n");
  // Single projects chosen directly.
  WriteFile(base / "single" / "Data" / "obs.raw");
  WriteFile(base / "dbonly" / "surveydata.db");
  // A root without the list file.
  fs::create_directories(base / "bare" / "Project" / "site3" / "Data");

  struct Case {
    std::string folder;
    std::vector<std::string> names;
  } cases[] = {
      {S(root), {"site2", "site1"}},  // site2's time from the list file is the newer one
      {S(base / "single"), {"single"}}, {S(base / "single") + "/", {"single"}},
      {S(base / "dbonly"), {"dbonly"}}, {S(base / "bare"), {"site3"}},
      {S(base / "empty"), {}},          {S(base / "missing"), {}},
  };
  fs::create_directories(base / "empty");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const TProjectInfoArray projects = ListLocalProjects(c.folder);
    std::vector<std::string> names;
    for (const auto& p : projects) names.push_back(p.DisplayName);
    EXPECT_EQ(names, c.names);
  }

  const TProjectInfoArray single = ListLocalProjects(S(base / "single"));
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].Name, "single");
  EXPECT_EQ(single[0].Path, S(base / "single"));
  EXPECT_DOUBLE_EQ(single[0].Modified, 0.0);  // shown as "-"
  // Local listing finds the raw file in place, so RawFile is already set without any fetch.
  EXPECT_EQ(single[0].RawFile, S(base / "single" / "Data" / "obs.raw"));

  const TProjectInfoArray dbonly = ListLocalProjects(S(base / "dbonly"));
  ASSERT_EQ(dbonly.size(), 1u);
  // Unlike a device listing, a local listing checks for raw files, so a database-only project is
  // marked as having none.
  EXPECT_FALSE(dbonly[0].HasRawFile);
}

// A None source lists nothing; a Local source lists its folder like ListLocalProjects.
TEST(FileSource, ListProjectsByKind) {
  test::TempDir dir;
  fs::create_directories(dir.path() / "Project" / "site" / "Data");
  EXPECT_TRUE(ListProjects(ClearFileSource()).empty());
  const TProjectInfoArray projects = ListProjects(MakeLocalSource(S(dir.path())));
  ASSERT_EQ(projects.size(), 1u);
  EXPECT_EQ(projects[0].Name, "site");
}

// For local projects the fetch only reports whether a raw file exists (an rw5 file alone counts,
// as withRaw shows) and changes no field. No work folder is created, so the unset temp path never
// appears. A None source returns false.
TEST(FileSource, FetchProjectFilesOfLocalSourceCopiesNothing) {
  test::TempDir dir;
  TempEnv env;
  env.Set("TEMP", dir.path() / "temp");
  WriteFile(dir.path() / "Project" / "withRaw" / "Data" / "a.rw5");
  fs::create_directories(dir.path() / "Project" / "noRaw" / "Data");
  const TFileSource source = MakeLocalSource(S(dir.path()));

  for (TProjectInfo project : ListProjects(source)) {
    SCOPED_TRACE(project.Name);
    const TProjectInfo before = project;
    EXPECT_EQ(FetchProjectFiles(source, project), project.Name == "withRaw");
    EXPECT_EQ(project.RawFile, before.RawFile);
    EXPECT_EQ(project.Rw5File, before.Rw5File);
    EXPECT_EQ(project.DbFile, before.DbFile);
    EXPECT_EQ(project.HasRawFile, before.HasRawFile);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "temp"));  // no work folder was needed

  TProjectInfo listed;
  listed.RawFile = "/somewhere/a.raw";
  EXPECT_FALSE(FetchProjectFiles(ClearFileSource(), listed));
}

// Local tables are returned in place and looked up again on each call, first in Import and then in
// the root, with no caching. After the file is removed the next call gives an empty path; a None
// source gives an empty path too.
TEST(FileSource, FetchCodeTableOfLocalSourceLooksAnewEachTime) {
  test::TempDir dir;
  const fs::path first = dir.path() / "first";
  const fs::path second = dir.path() / "second";
  fs::create_directories(first / "Project");
  fs::create_directories(second / "Project");
  WriteFile(first / "Import" / "lumetra_kod_v33.txt", "1,Pont\n");
  WriteFile(second / "lumetra_kod_v33.txt", "1,Pont\n");

  EXPECT_EQ(FetchCodeTable(MakeLocalSource(S(first))), S(first / "Import" / "lumetra_kod_v33.txt"));
  EXPECT_EQ(FetchCodeTable(MakeLocalSource(S(second))), S(second / "lumetra_kod_v33.txt"));
  fs::remove(first / "Import" / "lumetra_kod_v33.txt");
  EXPECT_EQ(FetchCodeTable(MakeLocalSource(S(first))), "");
  EXPECT_EQ(FetchCodeTable(ClearFileSource()), "");
}

}  // namespace
}  // namespace velmaro
