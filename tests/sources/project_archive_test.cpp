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
#include "sources/network_test_support.hpp"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using test::Sim;

struct ZipEntry {
  std::string Name;
  uint16_t Method = 0;
  std::string Content;
};

std::vector<ZipEntry> ReadZip(const fs::path& file) {
  std::vector<ZipEntry> out;
  int err = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  EXPECT_NE(z, nullptr) << file << " error " << err;
  if (z == nullptr) return out;
  const zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    ZipEntry e;
    e.Name = st.name;
    e.Method = st.comp_method;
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

std::vector<std::string> SortedNames(const std::vector<ZipEntry>& entries) {
  std::vector<std::string> names;
  for (const ZipEntry& e : entries) names.push_back(e.Name);
  std::sort(names.begin(), names.end());
  return names;
}

const std::vector<std::string> kSite1Entries = {
    "site1/Data/notes.txt", "site1/Data/site1.raw",     "site1/Data/site1.rw5",
    "site1/Images/a.png",   "site1/Images/sub/b.png",   "site1/surveydata.db",
};

class ProjectArchive : public ::testing::Test {
 protected:
  void SetUp() override { test::MakeControllerRoot(root_); }

  TProjectInfo LocalProject(const std::string& displayName) const {
    TProjectInfo p = InitProjectInfo((root_ / "Project" / displayName).string());
    p.DisplayName = displayName;
    return p;
  }
  static TProjectInfo RemoteProject(const std::string& name, const std::string& displayName) {
    TProjectInfo p;
    p.Name = name;
    p.DisplayName = displayName;
    p.HasRawFile = true;
    return p;
  }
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
  const TFileSource source = MakeLocalSource(root_.string());
  const TProjectInfo site1 = LocalProject("site1");
  EXPECT_EQ(PrepareFullProjectCopy(source, site1), site1.Path);

  const fs::path zip = export_ / "site1.zip";
  fs::create_directories(export_);
  test::WriteTestFile(zip, "an older file that is not even an archive");
  ASSERT_TRUE(ExportProjectZip(source, site1, zip.string()));
  const std::vector<ZipEntry> entries = ReadZip(zip);
  EXPECT_EQ(SortedNames(entries), kSite1Entries);
  for (const ZipEntry& e : entries) {
    SCOPED_TRACE(e.Name);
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
    const std::string folder = e.Name.substr(0, e.Name.rfind('/'));
    if (folders.empty() || folders.back() != folder) {
      EXPECT_EQ(std::find(folders.begin(), folders.end(), folder), folders.end()) << e.Name;
      folders.push_back(folder);
    }
  }
}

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
  EXPECT_TRUE(PrepareFullProjectCopy(MakeLocalSource(root_.string()), p).empty());
  EXPECT_FALSE(ExportProjectZip(MakeLocalSource(root_.string()), p, zip.string()));
  EXPECT_FALSE(ExportProjectImages(MakeLocalSource(root_.string()), p, export_.string()));
  EXPECT_FALSE(fs::exists(zip));
}

TEST_F(ProjectArchive, UnwritableArchiveIsAnError) {
  test::WriteTestFile(export_ / "file");
  EXPECT_THROW(ExportProjectZip(MakeLocalSource(root_.string()), LocalProject("site1"),
                                (export_ / "file" / "site1.zip").string()),
               TFileError);
}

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
    while (pos <= e.Name.size()) {
      size_t end = e.Name.find('/', pos);
      if (end == std::string::npos) end = e.Name.size();
      const std::string segment = e.Name.substr(pos, end - pos);
      EXPECT_TRUE(segment != ".." && segment != "." && !segment.empty()) << segment;
      pos = end + 1;
    }
  }
}

TEST_F(ProjectArchive, LocalImages) {
  const TFileSource source = MakeLocalSource(root_.string());
  ASSERT_TRUE(ExportProjectImages(source, LocalProject("site1"), export_.string()));
  const fs::path images = export_ / "site1_Images";
  EXPECT_EQ(test::FilesBelow(images), (std::vector<std::string>{"a.png", "sub/b.png"}));
  EXPECT_EQ(test::ReadTestFile(images / "a.png"), std::string(5000, 'a'));
  // The copies carry the time they were made, not the source's.
  EXPECT_NE(test::MtimeOf(images / "a.png"), test::kSite1ImageTime);

  // A second run into the same folder fails for every file already there and
  // overwrites nothing.
  test::WriteTestFile(images / "a.png", "changed by the user");
  EXPECT_FALSE(ExportProjectImages(source, LocalProject("site1"), export_.string()));
  EXPECT_EQ(test::ReadTestFile(images / "a.png"), "changed by the user");

  // Only the files that are missing are copied again; the result still counts
  // the ones that were there.
  fs::remove(images / "sub" / "b.png");
  EXPECT_FALSE(ExportProjectImages(source, LocalProject("site1"), export_.string()));
  EXPECT_TRUE(fs::exists(images / "sub" / "b.png"));
}

TEST_F(ProjectArchive, NoImagesFolderIsNothingToDo) {
  fs::remove_all(root_ / "Project" / "site1" / "Images");
  EXPECT_TRUE(ExportProjectImages(MakeLocalSource(root_.string()), LocalProject("site1"), export_.string()));
  EXPECT_FALSE(fs::exists(export_ / "site1_Images"));
}

// ---------------------------------------------------------------------------
// Companion sources

TEST_F(ProjectArchive, RemoteFullCopyKeepsThePhonesTimes) {
  Sim sim(root_);
  ASSERT_TRUE(sim.started());
  const TProjectInfo site1 = RemoteProject("site1", "site1");
  EXPECT_EQ(FullCopyFolder(site1), (Work() / "site1_full").string());

  const TDateTime newest = CopyRemoteTree(sim.endpoint(), "Project/site1", FullCopyFolder(site1));
  EXPECT_EQ(newest, DateTimeFromUnixLocal(test::kSite1ImageTime));
  const fs::path full = Work() / "site1_full";
  EXPECT_EQ(test::FilesBelow(full), (std::vector<std::string>{"Data/notes.txt", "Data/site1.raw", "Data/site1.rw5",
                                                              "Images/a.png", "Images/sub/b.png", "surveydata.db"}));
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

  // A file left from an earlier copy stays, and goes into the archive.
  test::WriteTestFile(Work() / "site1_full" / "Data" / "deleted_on_phone.raw", "old");
  EXPECT_EQ(PrepareFullProjectCopy(source, site1), (Work() / "site1_full").string());

  const fs::path zip = export_ / "site1.zip";
  fs::create_directories(export_);
  ASSERT_TRUE(ExportProjectZip(source, site1, zip.string()));
  std::vector<std::string> expected = kSite1Entries;
  expected.push_back("site1/Data/deleted_on_phone.raw");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(SortedNames(ReadZip(zip)), expected);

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

TEST_F(ProjectArchive, RemoteFailuresAreLeftOut) {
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
    if (route == "/list")
      return test::Reply(200, R"([{"name":"d","isDir":true},{"name":"../../up","isDir":true},)"
                              R"({"name":"..\\..\\x.raw"},{"name":"f.raw","mtime":1600000000000}])");
    if (route == "/file") return test::Reply(200, "f", "application/octet-stream");
    return std::nullopt;
  });
  ASSERT_TRUE(sim.started());
  const fs::path target = Work() / "endless_full";
  const TDateTime newest = CopyRemoteTree(sim.endpoint(), "Project/endless", target.string());
  EXPECT_EQ(newest, DateTimeFromUnixLocal(1600000000));
  const std::vector<std::string> files = test::FilesBelow(target);
  EXPECT_EQ(files.size(), static_cast<size_t>(kMaxRemoteTreeDepth));
  for (const std::string& f : files) {
    EXPECT_EQ(f.find(".."), std::string::npos) << f;
    EXPECT_EQ(f.substr(f.size() - 5), "f.raw") << f;
  }
  for (const std::string& f : test::FilesBelow(dir_.path()))
    EXPECT_TRUE(f.rfind("temp/Velmaro_Survey_Report/endless_full/", 0) == 0 || f.rfind("phone/", 0) == 0) << f;
}

}  // namespace
}  // namespace velmaro
