/*
 * Checks how a project is packed into a ZIP archive and how its photos are copied out, for a local
 * folder, a simulated companion app (Sim) and a Shell device source. Each test runs in the
 * ProjectArchive fixture, which builds a sample controller root in a private temporary folder and
 * points the temporary-folder variables at temp_, so full copies land in Work(). The export
 * functions are called, and then ReadZip reopens the result with libzip so that entry names,
 * compression methods and contents can be compared with the files on disk or with kSite1Entries.
 * Tests cover entry order, excluded folders, long paths and names, links and special files, remote
 * failures and hostile remote listings.
 */
#include "sources/project_archive.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "sources/network_test_support.hpp"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using test::Sim;

// One entry as read back from a written archive: its stored name, its compression method and its
// uncompressed bytes.
struct ZipEntry {
  std::string Name;
  uint16_t Method = 0;
  std::string Content;
};

// Reads every entry in the order the archive stores them, so tests can check order as well as
// content. If the archive cannot be opened, this records a test failure and returns an empty list.
std::vector<ZipEntry> ReadZip(const fs::path& file) {
  std::vector<ZipEntry> out;
  int err = 0;
  // ZIP_CHECKCONS makes libzip run its consistency checks on open, so a structurally damaged
  // archive fails here and does not read back partly.
  zip_t* z = zip_open(PathToUtf8(file).c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  EXPECT_NE(z, nullptr) << file << " error " << err;
  if (z == nullptr) return out;
  const zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    ZipEntry e;
    e.Name = st.name;
    e.Method = st.comp_method;
    // The buffer is sized to the entry's uncompressed size before reading, and the read must fill
    // it exactly, so a short or failed inflate shows up as a mismatch.
    e.Content.resize(st.size);
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    EXPECT_NE(f, nullptr);
    if (f != nullptr) {
      EXPECT_EQ(zip_fread(f, e.Content.data(), st.size), static_cast<zip_int64_t>(st.size));
      zip_fclose(f);
    }
    out.push_back(std::move(e));
  }
  zip_close(z);
  return out;
}

// Strips order from the comparison for tests that only care which entries exist, not the walk
// order.
std::vector<std::string> SortedNames(const std::vector<ZipEntry>& entries) {
  std::vector<std::string> names;
  for (const ZipEntry& e : entries) names.push_back(e.Name);
  std::sort(names.begin(), names.end());
  return names;
}

// Already in byte order ('D' < 'I' < 's'), so it matches SortedNames output. It also matches the
// walk order of site1, which EntriesInNameOrder relies on.
const std::vector<std::string> kSite1Entries = {
    "site1/Data/notes.txt", "site1/Data/site1.raw",   "site1/Data/site1.rw5",
    "site1/Images/a.png",   "site1/Images/sub/b.png", "site1/surveydata.db",
};

// Members are initialized in declaration order: dir_ first, then the paths derived from it, and
// env_ last, because it needs temp_ to exist as a value. env_ puts the variables back when the
// fixture is destroyed.
class ProjectArchive : public ::testing::Test {
 protected:
  void SetUp() override { test::MakeControllerRoot(root_); }

  // Builds the info from the project's folder on disk, as a local source sees it, then sets the
  // shown name explicitly.
  TProjectInfo LocalProject(const std::string& displayName) const {
    TProjectInfo p = InitProjectInfo((root_ / "Project" / displayName).string());
    p.DisplayName = displayName;
    return p;
  }
  // A project known only by name, as a remote listing gives it. It has no local Path, and
  // HasRawFile is set so it counts as a real project.
  static TProjectInfo RemoteProject(const std::string& name, const std::string& displayName) {
    TProjectInfo p;
    p.Name = name;
    p.DisplayName = displayName;
    p.HasRawFile = true;
    return p;
  }
  // The work folder is expected inside whatever TEMP names, which env_ has pointed at temp_.
  fs::path Work() const { return temp_ / "Velmaro_Survey_Report"; }

  test::TempDir dir_;
  fs::path root_ = dir_.path() / "phone" / "SingularPad";
  fs::path temp_ = dir_.path() / "temp";
  fs::path export_ = dir_.path() / "export";
  test::WorkEnv env_{temp_};
};

// ---------------------------------------------------------------------------
// Local sources

TEST_F(ProjectArchive, LocalZipIsMadeInPlace) {
  // For a local source, the "full copy" is the project folder itself: the path returned is
  // site1.Path.
  const TFileSource source = MakeLocalSource(root_.string());
  const TProjectInfo site1 = LocalProject("site1");
  EXPECT_EQ(PrepareFullProjectCopy(source, site1), site1.Path);

  const fs::path zip = export_ / "site1.zip";
  fs::create_directories(export_);
  // A stale, non-archive file at the target must be replaced, not opened and appended to, or the
  // archive would fail to read back.
  test::WriteTestFile(zip, "an older file that is not even an archive");
  ASSERT_TRUE(ExportProjectZip(source, site1, zip.string()));
  const std::vector<ZipEntry> entries = ReadZip(zip);
  EXPECT_EQ(SortedNames(entries), kSite1Entries);
  for (const ZipEntry& e : entries) {
    SCOPED_TRACE(e.Name);
    // Every entry is expected to be deflated, none stored.
    EXPECT_EQ(e.Method, ZIP_CM_DEFLATE);
    EXPECT_EQ(e.Content, test::ReadTestFile(root_ / "Project" / e.Name));
  }
  EXPECT_FALSE(fs::exists(Work() / "site1_full"));  // nothing copied for a local source

  // Info-ZIP's tester agrees, where it is installed.
  if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
    const std::string cmd = "unzip -tqq '" + zip.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
}

// The lambda keeps the archive's path and creation out of the checks below, which only see the
// entries.
TEST_F(ProjectArchive, EntriesFollowTheDepthFirstWalk) {
  const std::vector<ZipEntry> entries = [&] {
    const fs::path zip = export_ / "walk.zip";
    fs::create_directories(export_);
    EXPECT_TRUE(WriteFolderZip((root_ / "Project" / "site1").string(), "site1", zip.string()));
    return ReadZip(zip);
  }();
  // Every folder's files stay together: once the walk has left a folder it
  // never comes back to it.
  std::vector<std::string> folders;
  for (const ZipEntry& e : entries) {
    // The folder of an entry is its name up to the last '/', for example "site1/Images/sub" for
    // "site1/Images/sub/b.png".
    const std::string folder = e.Name.substr(0, e.Name.rfind('/'));
    // A new folder run begins only when the folder changes. If that folder was already seen, the
    // walk came back to it: for "a/x", "b/y", "a/z", folder "a" is found again and the check
    // fails.
    if (folders.empty() || folders.back() != folder) {
      EXPECT_EQ(std::find(folders.begin(), folders.end(), folder), folders.end()) << e.Name;
      folders.push_back(folder);
    }
  }
}

// Each folder's entries in the order a Windows folder lists them, whatever
// order the disk returns them in, so the archive is the same everywhere.
TEST_F(ProjectArchive, EntriesInNameOrder) {
  // A folder outside the controller root, with names that sort differently by byte, by case and by
  // character class.
  const fs::path folder = dir_.path() / "named";
  for (const char* name : {"b.txt", "_x.txt", "é.txt", "A.txt", "C/1.txt", "C/0.txt"})
    test::WriteTestFile(folder / PathFromUtf8(name), name);
  const fs::path zip = export_ / "named.zip";
  fs::create_directories(export_);
  ASSERT_TRUE(WriteFolderZip(PathToUtf8(folder), "p", PathToUtf8(zip)));
  std::vector<std::string> names;
  for (const ZipEntry& e : ReadZip(zip)) names.push_back(e.Name);
  // Names compare without regard to case, and folders sort among files by name, so "C/" falls
  // between "b.txt" and "_x.txt". '_' comes after the letters and the non-ASCII name comes last.
  // In a plain byte sort, "A" and "C" would come before "_" and "b".
  EXPECT_EQ(names, (std::vector<std::string>{"p/A.txt", "p/b.txt", "p/C/0.txt", "p/C/1.txt", "p/_x.txt", "p/é.txt"}));

  // site1 has no case or punctuation conflicts, so its walk order equals the sorted kSite1Entries.
  const fs::path site1Zip = export_ / "site1.zip";
  ASSERT_TRUE(WriteFolderZip((root_ / "Project" / "site1").string(), "site1", site1Zip.string()));
  names.clear();
  for (const ZipEntry& e : ReadZip(site1Zip)) names.push_back(e.Name);
  EXPECT_EQ(names, kSite1Entries);
}

// An export folder inside the project, or inside its photos, stays out of
// the archive and of the photo copy, however its path is spelled: a second
// run holds no more than the first.
TEST_F(ProjectArchive, ExportFolderInsideTheProjectIsLeftOut) {
  const fs::path site = root_ / "Project" / "site1";
  // Each case puts the export folder at a real path but spells ExcludedFolder differently: with a
  // "." segment, with a trailing separator or, on Windows, in another letter case.
  struct Case {
    const char* what;
    fs::path folder;
    std::string spelled;
  } cases[] = {
      {"beside the data", site / "export", PathToUtf8(site / "." / "export")},
      {"inside the photos", site / "Images" / "out", PathToUtf8(site / "Images" / "out") + "/"},
#ifdef _WIN32
      {"in other letter case", site / "export", PathToUtf8(site / "EXPORT")},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFileSource source = MakeLocalSource(root_.string());
    source.ExcludedFolder = c.spelled;
    // The second run finds the first run's archive and site1_Images inside the project. The checks
    // after the loop prove neither is packed or copied again.
    for (int run = 0; run < 2; ++run) {
      fs::create_directories(c.folder);
      ASSERT_TRUE(ExportProjectZip(source, LocalProject("site1"), PathToUtf8(c.folder / "site1.zip")));
      std::string failure;
      ASSERT_TRUE(ExportProjectImages(source, LocalProject("site1"), PathToUtf8(c.folder), {}, failure)) << failure;
    }
    EXPECT_EQ(SortedNames(ReadZip(c.folder / "site1.zip")), kSite1Entries);
    // Only the two source photos are copied, so the export folder under Images was not copied into
    // itself.
    EXPECT_EQ(test::FilesBelow(c.folder / "site1_Images"), (std::vector<std::string>{"a.png", "sub/b.png"}));
    fs::remove_all(c.folder);
  }
}

TEST_F(ProjectArchive, FoldersPastTheClassicPathLimit) {
  // A project whose files lie more than 260 characters deep: found with its raw
  // files, packed whole and its photos copied, as any other.
  std::string nested;
  // Each segment is 22 letters and spaces, a digit, 50 'x' and a '/', that is 74 bytes. Four of
  // them plus "deep" make a 300-byte display name, before the root's own prefix.
  for (int i = 0; i < 4; ++i) nested += "Nagyon hosszu utvonal " + std::to_string(i) + std::string(50, 'x') + "/";
  const std::string displayName = nested + "deep";
  const fs::path project = root_ / "Project" / PathFromUtf8(displayName);
  test::WriteTestFile(project / "Data" / "deep.raw", "raw");
  test::WriteTestFile(project / "Data" / "deep.rw5", "rw5");
  test::WriteTestFile(project / "Images" / "sub" / "p.png", "png");
  test::WriteTestFile(project / "surveydata.db", "db");
  // Guards that the path really is beyond the classic limit, so a pass means the long path was
  // handled.
  ASSERT_GT(PathToUtf8(project / "Images" / "sub" / "p.png").size(), 300u);

  const TProjectInfo deep = LocalProject(displayName);
  // InitProjectInfo must have found the raw and rw5 files under Data despite the depth.
  EXPECT_TRUE(deep.HasRawFile);
  EXPECT_EQ(PathFromUtf8(deep.RawFile).filename(), "deep.raw");
  EXPECT_EQ(PathFromUtf8(deep.Rw5File).filename(), "deep.rw5");

  const TFileSource source = MakeLocalSource(root_.string());
  fs::create_directories(export_);
  ASSERT_TRUE(ExportProjectZip(source, deep, (export_ / "deep.zip").string()));
  std::vector<std::string> names;
  for (const ZipEntry& e : ReadZip(export_ / "deep.zip")) names.push_back(e.Name);
  // Entry names begin at the project's last path component "deep", not the 300-byte display name,
  // and follow the walk order.
  EXPECT_EQ(names, (std::vector<std::string>{"deep/Data/deep.raw", "deep/Data/deep.rw5", "deep/Images/sub/p.png",
                                             "deep/surveydata.db"}));
  // The photo folder is named after the last component as well: deep_Images.
  EXPECT_TRUE(ExportProjectImages(source, deep, export_.string()));
  EXPECT_EQ(test::ReadTestFile(export_ / "deep_Images" / "sub" / "p.png"), "png");
}

TEST_F(ProjectArchive, EntryOrderDoesNotDependOnTheFileSystem) {
  // Made in an order that no file system lists back as sorted by name; the
  // archive is the same on every system: depth first, each folder's entries in
  // the order a Windows folder lists them.
  const fs::path project = root_ / "Project" / "order";
  // Creation order mixes case, folders and a non-ASCII name, so no listing order a file system
  // might use matches the expected one by chance.
  const char* const made[] = {
      "m.txt",      "Images/k.png", "b.txt", "Images/Sub/c.png", "Z.txt", "a.txt", "Images/A.png",
      "Data/y.raw", "Data/Y.rw5",   "é.txt", "Images/Sub/b.png", "c.txt"};
  for (const char* name : made) test::WriteTestFile(project / PathFromUtf8(name), name);
  const fs::path zip = export_ / "order.zip";
  fs::create_directories(export_);
  ASSERT_TRUE(WriteFolderZip(project.string(), "order", zip.string()));
  std::vector<std::string> names;
  for (const ZipEntry& e : ReadZip(zip)) names.push_back(e.Name);
  // Case-insensitive name order within each folder: "Data/y.raw" precedes "Data/Y.rw5" because 'a'
  // < 'w' after "y.r", and "Images/Sub" follows "k.png" because 's' > 'k'. The two-byte UTF-8 name
  // sorts after every ASCII one.
  const std::vector<std::string> expected = {
      "order/a.txt",
      "order/b.txt",
      "order/c.txt",
      "order/Data/y.raw",
      "order/Data/Y.rw5",
      "order/Images/A.png",
      "order/Images/k.png",
      "order/Images/Sub/b.png",
      "order/Images/Sub/c.png",
      "order/m.txt",
      "order/Z.txt",
      "order/\xC3\xA9.txt",
  };
  EXPECT_EQ(names, expected);
}

// Folders with no file anywhere below them make no archive: the call returns false and no file is
// created.
TEST_F(ProjectArchive, NoFilesNoArchive) {
  const fs::path empty = root_ / "Project" / "hollow";
  fs::create_directories(empty / "Data");
  fs::create_directories(empty / "Images" / "deeper");
  TProjectInfo p = InitProjectInfo(empty.string());
  const fs::path zip = export_ / "hollow.zip";
  fs::create_directories(export_);
  EXPECT_FALSE(ExportProjectZip(MakeLocalSource(root_.string()), p, zip.string()));
  EXPECT_FALSE(fs::exists(zip));

  // No source, or a project folder that is gone.
  EXPECT_FALSE(ExportProjectZip(ClearFileSource(), LocalProject("site1"), zip.string()));
  p.Path = (root_ / "Project" / "gone").string();
  // A missing project folder gives an empty path from PrepareFullProjectCopy, and false from both
  // exports, with nothing written.
  EXPECT_TRUE(PrepareFullProjectCopy(MakeLocalSource(root_.string()), p).empty());
  EXPECT_FALSE(ExportProjectZip(MakeLocalSource(root_.string()), p, zip.string()));
  EXPECT_FALSE(ExportProjectImages(MakeLocalSource(root_.string()), p, export_.string()));
  EXPECT_FALSE(fs::exists(zip));
}

// The archive's parent is a regular file, so the archive cannot be created. Unlike a project with
// nothing to pack, which returns false, this is expected to throw TFileError.
TEST_F(ProjectArchive, UnwritableArchiveIsAnError) {
  test::WriteTestFile(export_ / "file");
  EXPECT_THROW(ExportProjectZip(MakeLocalSource(root_.string()), LocalProject("site1"),
                                (export_ / "file" / "site1.zip").string()),
               TFileError);
}

// The prefix "../.." stands in for a project name that would climb out of the unpack folder. The
// entry count must still equal site1's, so nothing is dropped by the cleaning.
TEST_F(ProjectArchive, ZipEntryNamesStayBelowTheProject) {
  // A project Name that would climb out when unpacked.
  const fs::path zip = export_ / "odd.zip";
  fs::create_directories(export_);
  ASSERT_TRUE(WriteFolderZip((root_ / "Project" / "site1").string(), "../..", zip.string()));
  const std::vector<ZipEntry> entries = ReadZip(zip);
  EXPECT_EQ(entries.size(), kSite1Entries.size());
  for (const ZipEntry& e : entries) {
    SCOPED_TRACE(e.Name);
    EXPECT_NE(e.Name.front(), '/');
    EXPECT_EQ(e.Name.find('\\'), std::string::npos);
    size_t pos = 0;
    // Splits the name on '/'. When the last segment is taken, end equals size and pos becomes size
    // + 1, which ends the loop. A trailing '/' would yield an empty final segment, which the check
    // rejects.
    while (pos <= e.Name.size()) {
      size_t end = e.Name.find('/', pos);
      if (end == std::string::npos) end = e.Name.size();
      const std::string segment = e.Name.substr(pos, end - pos);
      EXPECT_TRUE(segment != ".." && segment != "." && !segment.empty()) << segment;
      pos = end + 1;
    }
  }
}

// The photos go to "<DisplayName>_Images" under the export folder, keeping their relative layout.
TEST_F(ProjectArchive, LocalImages) {
  const TFileSource source = MakeLocalSource(root_.string());
  ASSERT_TRUE(ExportProjectImages(source, LocalProject("site1"), export_.string()));
  const fs::path images = export_ / "site1_Images";
  EXPECT_EQ(test::FilesBelow(images), (std::vector<std::string>{"a.png", "sub/b.png"}));
  EXPECT_EQ(test::ReadTestFile(images / "a.png"), std::string(5000, 'a'));
  // The copies carry the time they were made, not the source's.
  EXPECT_NE(test::MtimeOf(images / "a.png"), test::kSite1ImageTime);

  // A second run into the same folder replaces the older copies and succeeds;
  // a missing copy is made again. No temporary file is left behind.
  test::WriteTestFile(images / "a.png", "an older copy");
  fs::remove(images / "sub" / "b.png");
  // Pre-filled so the check below proves a successful run clears the failure text.
  std::string failure = "not cleared";
  EXPECT_TRUE(ExportProjectImages(source, LocalProject("site1"), export_.string(), {}, failure));
  EXPECT_EQ(failure, "");
  EXPECT_EQ(test::ReadTestFile(images / "a.png"), std::string(5000, 'a'));
  EXPECT_EQ(test::ReadTestFile(images / "sub" / "b.png"), std::string(3000, 'b'));
  // Listing the whole export folder catches any temporary file left beside the copies.
  EXPECT_EQ(test::FilesBelow(export_), (std::vector<std::string>{"site1_Images/a.png", "site1_Images/sub/b.png"}));
}

#ifndef _WIN32  // POSIX permissions, links, devices and pipes
// Why a photo export failed, for the user: never just "not available" when the
// project folder is there.
TEST_F(ProjectArchive, PhotoFailuresSayWhy) {
  const TFileSource source = MakeLocalSource(root_.string());
  const fs::path images = export_ / "site1_Images";
  // Each case makes an obstacle at the photo folder's place and names the text the failure must
  // begin with. Captureless lambdas convert to the function pointer.
  struct Case {
    const char* What;
    void (*Make)(const fs::path& photos);
    std::string Reason;             // the failure text begins with it
    bool NeedsPermissions = false;  // the superuser is not bound by them
  };
  const Case cases[] = {
      {"a folder where a photo goes", [](const fs::path& photos) { fs::create_directories(photos / "a.png" / "x"); },
       "a célhelyen más áll ugyanezen a néven: " + (images / "a.png").string()},
      {"a file where the photo folder goes", [](const fs::path& photos) { test::WriteTestFile(photos, "a file"); },
       "a célhelyen más áll ugyanezen a néven: " + images.string()},
      {"a read-only photo folder",
       [](const fs::path& photos) {
         fs::create_directories(photos);
         fs::permissions(photos, fs::perms::owner_read | fs::perms::owner_exec);
       },
       "nincs írási jogosultság a célmappában: ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // The superuser can write to a read-only folder, so the permission case would not fail and is
    // skipped.
    if (c.NeedsPermissions && ::geteuid() == 0) continue;
    fs::remove_all(export_);
    c.Make(images);
    std::string failure;
    EXPECT_FALSE(ExportProjectImages(source, LocalProject("site1"), export_.string(), {}, failure));
    // rfind with position 0 returning 0 is a starts-with test: the reason may be followed by
    // further detail.
    EXPECT_EQ(failure.rfind(c.Reason, 0), 0u) << failure;
    // Gives write access back so the next case's remove_all, and the fixture's cleanup, can delete
    // the folder.
    fs::permissions(images, fs::perms::owner_all, fs::perm_options::add);
    // Nothing half-written is left beside the copies.
    for (const std::string& f : test::FilesBelow(export_)) EXPECT_EQ(f.find(".velmaro-"), std::string::npos) << f;
  }

  // A project folder that is gone gets its own fixed message, not a path-specific one.
  std::string failure;
  TProjectInfo gone = LocalProject("site1");
  gone.Path = (root_ / "Project" / "gone").string();
  EXPECT_FALSE(ExportProjectImages(source, gone, export_.string(), {}, failure));
  EXPECT_EQ(failure, "a projektmappa nem érhető el");
}
#endif

#ifndef _WIN32  // POSIX permissions, links, devices and pipes
// A copy is never more open to others than its original, whether it is new or
// replaces an older, wider copy.
TEST_F(ProjectArchive, PhotoCopiesNeverWidenPermissions) {
  // Narrows the originals: a.png to rw-r-----, sub to rwx------ and b.png to rw-------. The older
  // copy of a.png is left at 0777, to see that it is narrowed and not kept.
  const fs::path source = root_ / "Project" / "site1" / "Images";
  fs::permissions(source / "a.png", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::permissions(source / "sub", fs::perms::owner_all);
  fs::permissions(source / "sub" / "b.png", fs::perms::owner_read | fs::perms::owner_write);
  const fs::path images = export_ / "site1_Images";
  test::WriteTestFile(images / "a.png", "an older copy");
  fs::permissions(images / "a.png", fs::perms::all);

  ASSERT_TRUE(ExportProjectImages(MakeLocalSource(root_.string()), LocalProject("site1"), export_.string()));
  auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; };
  // Masking with the complement of the original's bits leaves only bits the copy has and the
  // original lacks. The result must be none.
  EXPECT_EQ(mode(images / "a.png") & ~mode(source / "a.png"), fs::perms::none);
  EXPECT_EQ(mode(images / "sub" / "b.png") & ~mode(source / "sub" / "b.png"), fs::perms::none);
  // The copied folder must give nothing to group or others, as its original sub does.
  EXPECT_EQ(mode(images / "sub") & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  EXPECT_EQ(test::ReadTestFile(images / "a.png"), std::string(5000, 'a'));
}
#endif

#ifndef _WIN32  // POSIX permissions, links, devices and pipes
// Nothing that a link leads to, and no device or pipe, goes into the archive or
// the photo copy: a project is its plain files and folders.
TEST_F(ProjectArchive, LinksDevicesAndPipesStayOutOfArchiveAndPhotos) {
  // Each case adds a link, a loop or a pipe to an otherwise normal site1. ImagesKept says whether
  // site1's own photos should still appear.
  struct Case {
    const char* What;
    void (*Make)(const fs::path& site1, const fs::path& outside);
    bool ImagesKept = true;  // false: the Images folder itself is replaced
  };
  const Case cases[] = {
      {"a photo link to a secret file",
       [](const fs::path& site1, const fs::path& outside) {
         fs::create_symlink(outside / "shadow", site1 / "Images" / "shadow.jpg");
       }},
      {"a photo link to the process environment",
       [](const fs::path& site1, const fs::path&) {
         fs::create_symlink("/proc/self/environ", site1 / "Images" / "x.png");
       }},
      {"a notes link to a secret file",
       [](const fs::path& site1, const fs::path& outside) {
         fs::create_symlink(outside / "shadow", site1 / "notes.txt");
       }},
      {"a folder link to a folder outside",
       [](const fs::path& site1, const fs::path& outside) {
         fs::create_directory_symlink(outside, site1 / "Images" / "more");
       }},
      {"an Images folder that is a link",
       [](const fs::path& site1, const fs::path& outside) {
         fs::remove_all(site1 / "Images");
         fs::create_directory_symlink(outside, site1 / "Images");
       },
       false},
      {"a link loop",
       [](const fs::path& site1, const fs::path&) { fs::create_directory_symlink("..", site1 / "Images" / "up"); }},
      {"a link that stays inside the project",
       [](const fs::path& site1, const fs::path&) { fs::create_symlink("a.png", site1 / "Images" / "alias.png"); }},
      {"a pipe among the photos",
       [](const fs::path& site1, const fs::path&) {
         ASSERT_EQ(::mkfifo((site1 / "Images" / "pipe.jpg").c_str(), 0600), 0);
       }},
      {"a link to a device among the photos",
       [](const fs::path& site1, const fs::path&) { fs::create_symlink("/dev/zero", site1 / "Images" / "zero.jpg"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // A fresh temporary tree per case, so one case's links cannot affect the next.
    test::TempDir dir;
    const fs::path root = dir.path() / "phone";
    const fs::path outside = dir.path() / "outside";
    const fs::path out = dir.path() / "export";
    test::MakeControllerRoot(root);
    // Files outside the project that a link might lead to. Their content is checked afterwards to
    // prove nothing wrote through a link.
    test::WriteTestFile(outside / "shadow", "root:secret");
    test::WriteTestFile(outside / "secret.png", "secret photo");
    const fs::path site1 = root / "Project" / "site1";
    c.Make(site1, outside);

    const TFileSource source = MakeLocalSource(root.string());
    const TProjectInfo project = InitProjectInfo(site1.string());
    const fs::path zip = out / "site1.zip";
    fs::create_directories(out);
    ASSERT_TRUE(ExportProjectZip(source, project, zip.string()));
    std::vector<std::string> expected;
    for (const std::string& name : kSite1Entries)
      if (c.ImagesKept || name.rfind("site1/Images/", 0) != 0) expected.push_back(name);
    EXPECT_EQ(SortedNames(ReadZip(zip)), expected);

    ASSERT_TRUE(ExportProjectImages(source, project, out.string()));
    // The archive is removed so the listing below shows only the photo copy.
    fs::remove(zip);
    const std::vector<std::string> photos =
        c.ImagesKept ? std::vector<std::string>{"site1_Images/a.png", "site1_Images/sub/b.png"}
                     : std::vector<std::string>{};
    EXPECT_EQ(test::FilesBelow(out), photos);
    EXPECT_EQ(test::ReadTestFile(outside / "shadow"), "root:secret");
  }
}
#endif

// A project without an Images folder counts as success with nothing to copy, and no empty photo
// folder is made.
TEST_F(ProjectArchive, NoImagesFolderIsNothingToDo) {
  fs::remove_all(root_ / "Project" / "site1" / "Images");
  EXPECT_TRUE(ExportProjectImages(MakeLocalSource(root_.string()), LocalProject("site1"), export_.string()));
  EXPECT_FALSE(fs::exists(export_ / "site1_Images"));
}

// ---------------------------------------------------------------------------
// Companion sources

TEST_F(ProjectArchive, RemoteFullCopyKeepsThePhonesTimes) {
  // Serves root_ as a companion app would. The test stops if the server could not start.
  Sim sim(root_);
  ASSERT_TRUE(sim.started());
  const TProjectInfo site1 = RemoteProject("site1", "site1");
  // The full copy of a remote project is "<Name>_full" inside the work folder.
  EXPECT_EQ(FullCopyFolder(site1), (Work() / "site1_full").string());

  // The returned time is the newest modification time among the copied files, here the photos'
  // time.
  const TDateTime newest = CopyRemoteTree(sim.endpoint(), "Project/site1", FullCopyFolder(site1));
  EXPECT_EQ(newest, DateTimeFromUnixLocal(test::kSite1ImageTime));
  const fs::path full = Work() / "site1_full";
  EXPECT_EQ(test::FilesBelow(full), (std::vector<std::string>{"Data/notes.txt", "Data/site1.raw", "Data/site1.rw5",
                                                              "Images/a.png", "Images/sub/b.png", "surveydata.db"}));
  // Copied files keep the phone's times. Each folder takes the newest time below it: Data gets the
  // raw file's, Images/sub gets b.png's (image time minus 10), and the root gets the newest of
  // all.
  EXPECT_EQ(test::MtimeOf(full / "Data" / "site1.raw"), test::kSite1RawTime);
  EXPECT_EQ(test::MtimeOf(full / "surveydata.db"), test::kSite1DbTime);
  // Folders take the newest time below them.
  EXPECT_EQ(test::MtimeOf(full / "Data"), test::kSite1RawTime);
  EXPECT_EQ(test::MtimeOf(full / "Images" / "sub"), test::kSite1ImageTime - 10);
  EXPECT_EQ(test::MtimeOf(full), test::kSite1ImageTime);
}

TEST_F(ProjectArchive, RemoteZipAndImages) {
  Sim sim(root_);
  ASSERT_TRUE(sim.started());
  const TFileSource source = sim.source();
  const TProjectInfo site1 = RemoteProject("site1", "site1");

  // For a remote source, the full copy lives in the work folder, not at the project's own path.
  EXPECT_EQ(PrepareFullProjectCopy(source, site1), (Work() / "site1_full").string());

  const fs::path zip = export_ / "site1.zip";
  fs::create_directories(export_);
  ASSERT_TRUE(ExportProjectZip(source, site1, zip.string()));
  EXPECT_EQ(SortedNames(ReadZip(zip)), kSite1Entries);

  ASSERT_TRUE(ExportProjectImages(source, site1, export_.string()));
  EXPECT_EQ(test::FilesBelow(export_ / "site1_Images"), (std::vector<std::string>{"a.png", "sub/b.png"}));

  // A project in a grouping folder is copied to its own grouping folder.
  const TProjectInfo site2 = RemoteProject("site2", "2024/site2");
  EXPECT_EQ(PrepareFullProjectCopy(source, site2), (Work() / "2024" / "site2_full").string());
  ASSERT_TRUE(ExportProjectZip(source, site2, (export_ / "site2.zip").string()));
  EXPECT_EQ(SortedNames(ReadZip(export_ / "site2.zip")), std::vector<std::string>{"site2/surveydata.db"});
  EXPECT_TRUE(ExportProjectImages(source, site2, export_.string()));  // no Images folder
  EXPECT_FALSE(fs::exists(export_ / "site2_Images"));
}

// Whatever an earlier run (or anyone since) left under the full copy's name is
// not trusted: each full copy starts empty, from a device as from the app.
TEST_F(ProjectArchive, EachFullCopyStartsEmpty) {
  Sim sim(root_);
  ASSERT_TRUE(sim.started());
  // The same checks run against the network simulation and a Shell source reading root_ as a
  // device would.
  const TFileSource sources[] = {sim.source(),
                                 MakeShellSource("Pixel / SingularPad", ShellItemFromLocalPath(PathToUtf8(root_)))};
  struct Case {
    const char* What;
    void (*Make)(const fs::path& full, const fs::path& outside);
  };
  // Each case leaves something under the full copy's name before the export: stale files, links
  // out of the work folder, or a file in the folder's place.
  const Case cases[] = {
      {"a file gone from the phone",
       [](const fs::path& full, const fs::path&) {
         test::WriteTestFile(full / "Data" / "deleted_on_phone.raw", "old");
         test::WriteTestFile(full / "Images" / "old.png", "old");
       }},
#ifndef _WIN32  // links need rights of their own on Windows
      {"an Images link to a folder outside",
       [](const fs::path& full, const fs::path& outside) {
         fs::create_directories(full);
         fs::create_directory_symlink(outside, full / "Images");
       }},
      {"the copy folder a link to a folder outside",
       [](const fs::path& full, const fs::path& outside) { fs::create_directory_symlink(outside, full); }},
#endif
      {"a file where the copy folder goes",
       [](const fs::path& full, const fs::path&) { test::WriteTestFile(full, "not a folder"); }},
  };
  const fs::path outside = dir_.path() / "outside";
  const TProjectInfo site1 = RemoteProject("site1", "site1");
  fs::create_directories(export_);
  for (const TFileSource& source : sources) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.What) + (source.Kind == TFileSourceKind::Shell ? " (device)" : " (app)"));
      const fs::path full = FullCopyFolder(site1);
      // Clears both folders so each case starts from the same state.
      fs::remove_all(full);
      fs::remove_all(outside);
      test::WriteTestFile(outside / "keep.txt", "keep");
      c.Make(full, outside);

      ASSERT_TRUE(ExportProjectZip(source, site1, (export_ / "site1.zip").string()));
      EXPECT_EQ(SortedNames(ReadZip(export_ / "site1.zip")), kSite1Entries);
      // The copy folder must end up a real folder holding exactly the phone's files. The folder
      // outside is left as it was, so nothing was deleted or written through a link.
      EXPECT_FALSE(fs::is_symlink(full));
      EXPECT_EQ(test::FilesBelow(full),
                (std::vector<std::string>{"Data/notes.txt", "Data/site1.raw", "Data/site1.rw5", "Images/a.png",
                                          "Images/sub/b.png", "surveydata.db"}));
      EXPECT_EQ(test::FilesBelow(outside), std::vector<std::string>{"keep.txt"});
      // An earlier copy moved aside is gone as well.
      for (const auto& entry : fs::directory_iterator(full.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".velmaro-"), std::string::npos) << entry.path();
    }
  }
}

// Names close to the file system's 255-byte limit: short temporary names, and
// derived names shortened in a stable, readable way.
TEST_F(ProjectArchive, NamesNearTheLengthLimit) {
  fs::create_directories(export_);
  // The archive's own name just fits; the ZIP library's temporary name would not.
  const fs::path zip = export_ / (std::string(251, 'z') + ".zip");
  ASSERT_TRUE(WriteFolderZip((root_ / "Project" / "site1").string(), "site1", zip.string()));
  EXPECT_EQ(SortedNames(ReadZip(zip)), kSite1Entries);
  // Only the archive remains: no temporary file beside it.
  EXPECT_EQ(test::FilesBelow(export_), std::vector<std::string>{zip.filename().string()});
  fs::remove(zip);

  // A project whose name fits but not with "_full" or "_Images" after it.
#ifdef _WIN32
  GTEST_SKIP() << "a copy folder of such a name in the work folder passes 260 characters, which the folder walks "
                  "only take with Windows' long-path setting (wine has none)";
#endif
  // 200 'p', one two-byte UTF-8 character and 50 'q' make 252 bytes. Adding "_full" (5) or
  // "_Images" (7) would pass 255.
  const std::string longName = std::string(200, 'p') + "\xc5\x91" + std::string(50, 'q');  // 252 bytes
  fs::copy(root_ / "Project" / "site1", root_ / "Project" / PathFromUtf8(longName), fs::copy_options::recursive);
  Sim sim(root_);
  ASSERT_TRUE(sim.started());
  const TProjectInfo remote = RemoteProject(longName, longName);
  const std::string full = FullCopyFolder(remote);
  // The shortened folder name fits the limit and still begins with the project's own name.
  EXPECT_LE(PathToUtf8(PathFromUtf8(full).filename()).size(), kMaxFileNameBytes);
  EXPECT_EQ(PathToUtf8(PathFromUtf8(full).filename()).substr(0, 10), std::string(10, 'p'));
  // Shortening must be deterministic, or a second export would not find the first copy.
  EXPECT_EQ(FullCopyFolder(remote), full) << "the same project always gets the same folder";
  EXPECT_EQ(PrepareFullProjectCopy(sim.source(), remote), full);
  ASSERT_TRUE(ExportProjectZip(sim.source(), remote, zip.string()));
  EXPECT_EQ(ReadZip(zip).size(), kSite1Entries.size());
  fs::remove(zip);

  const TProjectInfo local = InitProjectInfo(PathToUtf8(root_ / "Project" / PathFromUtf8(longName)));
  // The same local project info is exported through a local and a remote source, and both must
  // shorten the photo folder name.
  for (const TFileSource& source : {MakeLocalSource(root_.string()), sim.source()}) {
    std::string failure;
    ASSERT_TRUE(ExportProjectImages(source, local, export_.string(), {}, failure)) << failure;
    const std::vector<std::string> files = test::FilesBelow(export_);
    ASSERT_EQ(files.size(), 2u);
    // The folder name is taken from the first copied file's path. Exactly two files means one
    // folder holding both photos.
    const std::string folder = files[0].substr(0, files[0].find('/'));
    EXPECT_LE(folder.size(), kMaxFileNameBytes);
    EXPECT_EQ(folder.substr(0, 200), std::string(200, 'p'));
    EXPECT_EQ(folder.substr(folder.size() - 7), "_Images");
    // Removed so the next source's listing again holds exactly its two files.
    fs::remove_all(export_ / PathFromUtf8(folder));
  }
}

TEST_F(ProjectArchive, RemoteFailuresAreLeftOut) {
  // The handler overrides single requests. Returning nullopt falls back to the normal simulated
  // phone, so only a.png fails, with status 500.
  Sim sim(root_, [](const std::string& route, const std::string& path) -> std::optional<TSimReply> {
    if (route == "/file" && path == "Project/site1/Images/a.png") return test::Reply(500, "");
    return std::nullopt;
  });
  ASSERT_TRUE(sim.started());
  const TProjectInfo site1 = RemoteProject("site1", "site1");
  const fs::path zip = export_ / "site1.zip";
  fs::create_directories(export_);
  ASSERT_TRUE(ExportProjectZip(sim.source(), site1, zip.string()));
  const std::vector<std::string> names = SortedNames(ReadZip(zip));
  EXPECT_EQ(std::count(names.begin(), names.end(), "site1/Images/a.png"), 0);
  // The failed photo is left out, and the rest still make an archive, so the call succeeds.
  EXPECT_EQ(names.size(), kSite1Entries.size() - 1);

  // The phone gone: the copy folder exists but is empty, so there is no archive.
  const TFileSource dead = MakeNetworkSource("gone", {"127.0.0.1", 1});
  const TProjectInfo other = RemoteProject("other", "other");
  EXPECT_FALSE(ExportProjectZip(dead, other, (export_ / "other.zip").string()));
  EXPECT_FALSE(fs::exists(export_ / "other.zip"));
}

TEST_F(ProjectArchive, HostileTreeStaysInsideTheCopyFolder) {
  // Every folder holds a folder named "d" and a few hostile names: an endless
  // tree that must end at the depth bound.
  Sim sim(root_, [](const std::string& route, const std::string&) -> std::optional<TSimReply> {
    // Every listing holds a subfolder "d", a name with "../" segments, a name with backslash
    // parent steps and one file with its time in milliseconds. Following "d" would recurse without
    // end.
    if (route == "/list")
      return test::Reply(200, R"([{"name":"d","isDir":true},{"name":"../../up","isDir":true},)"
                              R"({"name":"..\\..\\x.raw"},{"name":"f.raw","mtime":1600000000000}])");
    if (route == "/file") return test::Reply(200, "f", "application/octet-stream");
    return std::nullopt;
  });
  ASSERT_TRUE(sim.started());
  const fs::path target = Work() / "endless_full";
  const TDateTime newest = CopyRemoteTree(sim.endpoint(), "Project/endless", target.string());
  // 1600000000000 ms in the listing is 1600000000 s, the newest time returned.
  EXPECT_EQ(newest, DateTimeFromUnixLocal(1600000000));
  const std::vector<std::string> files = test::FilesBelow(target);
  // One f.raw per level reached means the walk stopped at kMaxRemoteTreeDepth, and the hostile
  // names produced no files.
  EXPECT_EQ(files.size(), static_cast<size_t>(kMaxRemoteTreeDepth));
  for (const std::string& f : files) {
    EXPECT_EQ(f.find(".."), std::string::npos) << f;
    EXPECT_EQ(f.substr(f.size() - 5), "f.raw") << f;
  }
  // Every file under the test folder is either the phone's own or inside the copy folder, so no
  // hostile name reached anywhere else.
  for (const std::string& f : test::FilesBelow(dir_.path()))
    EXPECT_TRUE(f.rfind("temp/Velmaro_Survey_Report/endless_full/", 0) == 0 || f.rfind("phone/", 0) == 0) << f;
}

}  // namespace
}  // namespace velmaro
