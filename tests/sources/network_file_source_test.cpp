// The companion app as a file source: project walk, project list file,
// fetching a project's files and the code table, against the simulator.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/date_time.hpp"
#include "common/errors.hpp"
#include "sources/file_source.hpp"
#include "sources/network_test_support.hpp"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using test::Sim;

// Each test gets a fresh temporary folder holding a controller root at phone/SingularPad, plus a
// temp folder that TEMP points at, so every download lands in Work() and nothing is shared between
// tests.
class NetworkSource : public ::testing::Test {
 protected:
  // Builds the sample root that most tests serve: site1 with raw, rw5 and database, the
  // database-only 2024/site2, the empty 2024/empty, Config and Import.
  void SetUp() override { test::MakeControllerRoot(root_); }

  // The folder the network source downloads into, below TEMP; fetched paths are compared against
  // it.
  fs::path Work() const { return temp_ / "Velmaro_Survey_Report"; }

  // Declaration order matters: members initialise in this order, root_ and temp_ read dir_.path(),
  // and env_ is built from temp_.
  test::TempDir dir_;
  fs::path root_ = dir_.path() / "phone" / "SingularPad";
  fs::path temp_ = dir_.path() / "temp";
  // env_ also empties the code-table cache when it is built and when it is destroyed, so a table
  // cached in one test never answers in another.
  test::WorkEnv env_{temp_};
};

// Adds the encoded date and the encoded time, as listing is expected to do with the
// projectInfo.ini columns; a failed encode counts as a non-fatal test failure.
TDateTime Dt(int y, int mo, int d, int h, int mi, int s) {
  TDateTime date = 0, time = 0;
  EXPECT_TRUE(TryEncodeDate(y, mo, d, date));
  EXPECT_TRUE(TryEncodeTime(h, mi, s, 0, time));
  return date + time;
}

// Keeps the list order, so one comparison checks both contents and ordering.
std::vector<std::string> DisplayNames(const TProjectInfoArray& projects) {
  std::vector<std::string> out;
  for (const TProjectInfo& p : projects) out.push_back(p.DisplayName);
  return out;
}

// A network source carries only the endpoint and a display name, with LocalPath left empty; a
// cleared source falls back to the default companion port.
TEST_F(NetworkSource, MakeNetworkSource) {
  const TFileSource s = MakeNetworkSource("10.0.0.171:8765 / SingularPad", {"10.0.0.171", 8765});
  EXPECT_EQ(s.Kind, TFileSourceKind::Network);
  EXPECT_EQ(s.Endpoint.Host, "10.0.0.171");
  EXPECT_EQ(s.Endpoint.Port, 8765);
  EXPECT_EQ(s.DisplayName, "10.0.0.171:8765 / SingularPad");
  EXPECT_TRUE(s.LocalPath.empty());
  EXPECT_EQ(ClearFileSource().Endpoint.Port, kDefaultCompanionPort);
}

// Listing over the network must give the same names, display names and both times, in the same
// order, as listing that folder on disk.
TEST_F(NetworkSource, ListsLikeTheSameFolderOnDisk) {
  Sim sim(root_);
  ASSERT_TRUE(sim.started());
  const TProjectInfoArray remote = ListProjects(sim.source());
  const TProjectInfoArray local = ListProjects(MakeLocalSource(root_.string()));
  // Only the two project folders count: 2024/empty holds no project files, and the "gone" line of
  // projectInfo.ini has no folder.
  ASSERT_EQ(remote.size(), 2u);
  ASSERT_EQ(local.size(), remote.size());
  for (size_t i = 0; i < remote.size(); ++i) {
    SCOPED_TRACE(remote[i].DisplayName);
    EXPECT_EQ(remote[i].Name, local[i].Name);
    EXPECT_EQ(remote[i].DisplayName, local[i].DisplayName);
    EXPECT_EQ(remote[i].Modified, local[i].Modified);
    EXPECT_EQ(remote[i].SecondTime, local[i].SecondTime);
    // Remote entries know nothing local yet; raw data is assumed until fetched.
    EXPECT_TRUE(remote[i].HasRawFile);
    EXPECT_TRUE(remote[i].Path.empty());
    EXPECT_TRUE(remote[i].RawFile.empty());
    EXPECT_TRUE(remote[i].DbFile.empty());
  }
  // Display names keep the grouping folder, so "2024/site2" sorts before "site1".
  EXPECT_EQ(DisplayNames(remote), (std::vector<std::string>{"2024/site2", "site1"}));
  // site2's Modified is the third column of its projectInfo.ini line, matched by the bare name
  // even though the project sits in 2024/; site1's SecondTime is the fourth column.
  EXPECT_EQ(remote[0].Modified, Dt(2024, 3, 4, 9, 20, 41));
  EXPECT_EQ(remote[1].SecondTime, Dt(2024, 2, 13, 7, 23, 0));
  // Listing also downloads the list file into the work folder byte for byte.
  EXPECT_EQ(test::ReadTestFile(Work() / "projectInfo.ini"), test::ReadTestFile(root_ / "Config" / "projectInfo.ini"));
}

TEST_F(NetworkSource, WithoutProjectListTheWalkOrderStays) {
  // With the list file gone, there are no times to fill in.
  fs::remove(root_ / "Config" / "projectInfo.ini");
  // A raw file under Data makes a_first a project; its name sorts between "2024/site2" and
  // "site1".
  test::WriteTestFile(root_ / "Project" / "a_first" / "Data" / "x.raw", "x");
  Sim sim(root_);
  ASSERT_TRUE(sim.started());
  const TProjectInfoArray projects = ListProjects(sim.source());
  // The simulator lists names in byte order; no time reorders them.
  EXPECT_EQ(DisplayNames(projects), (std::vector<std::string>{"2024/site2", "a_first", "site1"}));
  // Every time stays 0, the value an unfilled time keeps.
  for (const TProjectInfo& p : projects) EXPECT_EQ(p.Modified, 0);
}

// A 500 for the list file is not an error: the walk's projects still come back, only without
// times.
TEST_F(NetworkSource, ProjectListDownloadFailingKeepsTheWalk) {
  Sim sim(root_, [](const std::string& route, const std::string& path) -> std::optional<TSimReply> {
    // Only the list-file download fails; every other request falls through to the normal reply via
    // nullopt.
    if (route == "/file" && path == "Config/projectInfo.ini") return test::Reply(500, "");
    return std::nullopt;
  });
  ASSERT_TRUE(sim.started());
  const TProjectInfoArray projects = ListProjects(sim.source());
  EXPECT_EQ(DisplayNames(projects), (std::vector<std::string>{"2024/site2", "site1"}));
  for (const TProjectInfo& p : projects) EXPECT_EQ(p.Modified, 0);
}

TEST_F(NetworkSource, WalkDepthAndNesting) {
  // Depth 5 below "Project" is found, depth 6 is not; a project inside a
  // project is not listed.
  test::WriteTestFile(root_ / "Project" / "a" / "b" / "c" / "d" / "e" / "p5" / "surveydata.db", "x");
  // p6 sits one folder deeper than p5, past the walk's depth.
  test::WriteTestFile(root_ / "Project" / "a" / "b" / "c" / "d" / "e" / "f" / "p6" / "surveydata.db", "x");
  // inner lies inside site1, which is already a project, so the walk does not descend into it.
  test::WriteTestFile(root_ / "Project" / "site1" / "inner" / "surveydata.db", "x");
  // "DATA" as a file also marks a project.
  test::WriteTestFile(root_ / "Project" / "filemark" / "DATA", "x");
  Sim sim(root_);
  ASSERT_TRUE(sim.started());
  std::set<std::string> names;
  for (const TProjectInfo& p : ListProjects(sim.source())) names.insert(p.DisplayName);
  // A set, so only membership is checked here, not order.
  EXPECT_EQ(names, (std::set<std::string>{"2024/site2", "a/b/c/d/e/p5", "filemark", "site1"}));
}

// A listing larger than kMaxJsonReplyBytes must throw an error naming the folder, during the
// project walk or during a fetch, rather than being parsed as a shorter list.
TEST_F(NetworkSource, ListingsCutOffAtTheCapAreErrors) {
  struct Case {
    const char* tooLarge;  // the listing that passes the cap
    bool whileListing;     // else while fetching site1
    // Compared as a prefix, so text after it may vary; the first case also checks the stated cap
    // size.
    const char* message;
  } cases[] = {
      {"Project", true, "A telefon \"Project\" mappájának listája túl nagy (több mint 16 MiB)"},
      {"Project/2024", true, "A telefon \"Project/2024\" mappájának listája túl nagy"},
      {"Project/site1/Data", false, "A telefon \"Project/site1/Data\" mappájának listája túl nagy"},
      {"Project/site1", false, "A telefon \"Project/site1\" mappájának listája túl nagy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tooLarge);
    const std::string target = c.tooLarge;
    // While listing, Project/site1 is only asked for during the walk; while
    // fetching, the walk is done first with the honest phone.
    Sim honest(root_);
    ASSERT_TRUE(honest.started());
    // The override pads only the one listing of the case to kMaxJsonReplyBytes + 1 bytes, one byte
    // over the cap; all other requests get normal replies.
    Sim sim(root_, [&](const std::string& route, const std::string& path) -> std::optional<TSimReply> {
      if (route == "/list" && path == target)
        return test::Reply(200, "", "application/json", {}, kMaxJsonReplyBytes + 1);
      return std::nullopt;
    });
    ASSERT_TRUE(sim.started());
    if (c.whileListing) {
      try {
        ListProjects(sim.source());
        ADD_FAILURE() << "a shorter list was taken for the whole";
      } catch (const TAppError& e) {
        // rfind(message, 0) == 0 holds only when the error text starts with the expected message.
        EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
      }
    } else {
      TProjectInfoArray projects = ListProjects(honest.source());
      ASSERT_FALSE(projects.empty());
      // site1 is found by display name, not by index, so the case does not depend on list order.
      TProjectInfo site1;
      for (const TProjectInfo& p : projects)
        if (p.DisplayName == "site1") site1 = p;
      ASSERT_EQ(site1.DisplayName, "site1");
      try {
        FetchProjectFiles(sim.source(), site1);
        ADD_FAILURE() << "a listing cut off was taken for the whole";
      } catch (const TAppError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
      }
    }
  }
}

// The second argument caps how many folders below Project are listed; going over it throws instead
// of returning a partial project list.
TEST_F(NetworkSource, WalkOverItsListingCapIsAnError) {
  Sim sim(root_);
  ASSERT_TRUE(sim.started());
  // The fixture needs four listings below "Project": site1, 2024, 2024/site2, 2024/empty.
  EXPECT_NO_THROW(ListNetworkProjects(sim.source(), 4));
  try {
    ListNetworkProjects(sim.source(), 2);
    ADD_FAILURE() << "a walk cut short was taken for the whole";
  } catch (const TAppError& e) {
    EXPECT_EQ(std::string(e.what()),
              "A telefon Project mappájában túl sok mappa van (több mint 2), ezért a projektlista nem lenne teljes.");
  }
}

// A loopback port with nothing listening gives empty results rather than exceptions: no projects,
// false from the fetch, an empty code table, and nothing cached.
TEST_F(NetworkSource, UnreachableAppListsNothing) {
  const TFileSource dead = MakeNetworkSource("x", {"127.0.0.1", 1});
  EXPECT_TRUE(ListProjects(dead).empty());
  TProjectInfo p;
  p.Name = p.DisplayName = "site1";
  EXPECT_FALSE(FetchProjectFiles(dead, p));
  EXPECT_TRUE(FetchCodeTable(dead).empty());
  EXPECT_TRUE(CachedCodeTable().empty());
}

// Fetching mirrors the phone layout below Work()/<project path> and replaces the empty path fields
// with local ones.
TEST_F(NetworkSource, FetchProjectFiles) {
  Sim sim(root_);
  ASSERT_TRUE(sim.started());
  const TProjectInfoArray projects = ListProjects(sim.source());
  ASSERT_EQ(projects.size(), 2u);

  // Index 1 is site1, given the order checked in the listing test.
  TProjectInfo site1 = projects[1];
  ASSERT_EQ(site1.Name, "site1");
  EXPECT_TRUE(FetchProjectFiles(sim.source(), site1));
  EXPECT_EQ(site1.RawFile, (Work() / "site1" / "Data" / "site1.raw").string());
  EXPECT_EQ(site1.Rw5File, (Work() / "site1" / "Data" / "site1.rw5").string());
  EXPECT_EQ(site1.DbFile, (Work() / "site1" / "surveydata.db").string());
  EXPECT_TRUE(site1.HasRawFile);
  EXPECT_EQ(test::ReadTestFile(site1.RawFile), "raw bytes of site1\n");
  EXPECT_EQ(test::ReadTestFile(site1.DbFile), test::ReadTestFile(root_ / "Project" / "site1" / "surveydata.db"));
  // The phone's modification time is carried over to the downloaded raw file.
  EXPECT_EQ(test::MtimeOf(site1.RawFile), test::kSite1RawTime);
  // Only what a report needs.
  EXPECT_EQ(test::FilesBelow(Work() / "site1"),
            (std::vector<std::string>{"Data/site1.raw", "Data/site1.rw5", "surveydata.db"}));

  // A database-only project in a grouping folder: the database arrives, the
  // result is false.
  TProjectInfo site2 = projects[0];
  // site2 has no raw data, so the result is false although its database was downloaded; the local
  // path keeps the 2024 grouping folder.
  EXPECT_FALSE(FetchProjectFiles(sim.source(), site2));
  EXPECT_FALSE(site2.HasRawFile);
  EXPECT_EQ(site2.DbFile, (Work() / "2024" / "site2" / "surveydata.db").string());
  EXPECT_TRUE(fs::exists(site2.DbFile));
}

TEST_F(NetworkSource, FetchPicksRawFilesByExtension) {
  const fs::path data = root_ / "Project" / "site1" / "Data";
  // With site1.raw gone, A.RAW and b.raw are the only raw candidates; the upper-case one shows the
  // extension match ignores case.
  fs::remove(data / "site1.raw");
  test::WriteTestFile(data / "A.RAW", "upper");
  test::WriteTestFile(data / "b.raw", "second");
  Sim sim(root_);
  ASSERT_TRUE(sim.started());
  TProjectInfo p;
  p.Name = p.DisplayName = "site1";
  EXPECT_TRUE(FetchProjectFiles(sim.source(), p));
  // Both are fetched; the field names the last one in listing order.
  EXPECT_TRUE(fs::exists(Work() / "site1" / "Data" / "A.RAW"));
  // "A.RAW" sorts before "b.raw" ('A' is 0x41, 'b' is 0x62), so b.raw comes last and is the one
  // named.
  EXPECT_EQ(p.RawFile, (Work() / "site1" / "Data" / "b.raw").string());
}

// Every download under Data/ fails with 500, while the database, outside Data/, still arrives.
TEST_F(NetworkSource, FailedDownloadsLeaveNoFieldPointingAtNothing) {
  Sim sim(root_, [](const std::string& route, const std::string& path) -> std::optional<TSimReply> {
    if (route == "/file" && path.find("Data/") != std::string::npos) return test::Reply(500, "");
    return std::nullopt;
  });
  ASSERT_TRUE(sim.started());
  TProjectInfo p;
  p.Name = p.DisplayName = "site1";
  // False because no raw data arrived; no field keeps the path of a file that never came.
  EXPECT_FALSE(FetchProjectFiles(sim.source(), p));
  EXPECT_TRUE(p.RawFile.empty());
  EXPECT_TRUE(p.Rw5File.empty());
  EXPECT_FALSE(p.HasRawFile);
  EXPECT_FALSE(fs::exists(Work() / "site1" / "Data" / "site1.raw"));
  EXPECT_TRUE(fs::exists(p.DbFile));
}

// The search goes from the library named in ConfigCodeLibrary.ini, to Import, to the root. A
// library is saved as "codelib" plus its lower-cased extension; a table found in Import or the
// root keeps its own name.
TEST_F(NetworkSource, CodeTableSteps) {
  const std::string binaryTable = "binary table";
  struct Case {
    const char* name;
    std::function<void(const fs::path& root)> arrange;
    std::string expectedFile;  // below the work folder; empty: none found
    std::string expectedContent;
  } cases[] = {
      {"library named in the settings", [](const fs::path&) {}, "codelib.txt", "1,Épület\r\n2,Kerítés\r\n"},
      {"library path with backslashes and upper case",
       [&](const fs::path& root) {
         // Backslashes and an upper-case .CDB still lead to the file; the local copy is
         // codelib.cdb.
         test::WriteTestFile(root / "Config" / "ConfigCodeLibrary.ini",
                             "[CodeLibraryCount]=1\r\n[CodeLibraryPath1]=@\\Config\\CodeLib\\kod.CDB\r\n");
         test::WriteTestFile(root / "Config" / "CodeLib" / "kod.CDB", binaryTable);
       },
       "codelib.cdb", binaryTable},
      {"settings naming a missing file fall back to Import",
       [](const fs::path& root) {
         // The named library is missing, so the search moves on to Import and finds the fixture's
         // text table.
         test::WriteTestFile(root / "Config" / "ConfigCodeLibrary.ini",
                             "[CodeLibraryCount]=1\r\n[CodeLibraryPath1]=@/Import/none.cdb\r\n");
       },
       "lumetra_kod_v33.txt", "1,Épület\r\n2,Kerítés\r\n"},
      {"settings without libraries; Import prefers the binary table",
       [&](const fs::path& root) {
         // No libraries in the settings; with both .cdb and .txt in Import, the .cdb wins.
         test::WriteTestFile(root / "Config" / "ConfigCodeLibrary.ini", "[CodeLibraryCount]=0\r\n");
         test::WriteTestFile(root / "Import" / "lumetra_kod_v33.cdb", binaryTable);
       },
       "lumetra_kod_v33.cdb", binaryTable},
      {"only the root table",
       [](const fs::path& root) {
         // Without settings and Import, only the table in the root itself remains.
         fs::remove(root / "Config" / "ConfigCodeLibrary.ini");
         fs::remove_all(root / "Import");
         test::WriteTestFile(root / "lumetra_kod_v33.txt", "root table");
       },
       "lumetra_kod_v33.txt", "root table"},
      {"nothing at all",
       [](const fs::path& root) {
         // Nothing to find: the result is empty and nothing is cached.
         fs::remove(root / "Config" / "ConfigCodeLibrary.ini");
         fs::remove_all(root / "Import");
       },
       "", ""},
      {"an extension that is not a plain one",
       [&](const fs::path& root) {
         // An extension containing a space is dropped, leaving the bare name "codelib".
         test::WriteTestFile(root / "Config" / "ConfigCodeLibrary.ini",
                             "[CodeLibraryCount]=1\r\n[CodeLibraryPath1]=@/Import/t.a b\r\n");
         test::WriteTestFile(root / "Import" / "t.a b", "odd");
       },
       "codelib", "odd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A separate root per case, so one case's arrange step never reaches the next; the work folder
    // is still the fixture's.
    test::TempDir caseDir;
    const fs::path root = caseDir.path() / "SingularPad";
    test::MakeControllerRoot(root);
    c.arrange(root);
    // Needed before each case, since a cached table would be returned without any request to this
    // case's simulator.
    ClearCodeTableCache();
    Sim sim(root);
    ASSERT_TRUE(sim.started());
    const std::string got = FetchCodeTable(sim.source());
    if (c.expectedFile.empty()) {
      EXPECT_TRUE(got.empty());
      EXPECT_TRUE(CachedCodeTable().empty());
      continue;
    }
    EXPECT_EQ(got, (Work() / c.expectedFile).string());
    EXPECT_EQ(test::ReadTestFile(got), c.expectedContent);
    // A successful network fetch stores the local path as the cached table.
    EXPECT_EQ(CachedCodeTable(), got);
  }
}

// The first table fetched over the network answers every later network fetch in the process,
// whatever the endpoint, without sending a request.
TEST_F(NetworkSource, CodeTableIsFetchedOncePerProcess) {
  std::string first;
  {
    Sim sim(root_);
    ASSERT_TRUE(sim.started());
    first = FetchCodeTable(sim.source());
    ASSERT_FALSE(first.empty());
  }
  // Another app, even one that is gone, gets the first table without a request.
  test::TempDir other;
  test::MakeControllerRoot(other.path());
  Sim second(other.path());
  ASSERT_TRUE(second.started());
  EXPECT_EQ(FetchCodeTable(second.source()), first);
  // Requests() records what the simulator received, so an empty list means the cache answered.
  EXPECT_TRUE(second.sim().Requests().empty());
  EXPECT_EQ(FetchCodeTable(MakeNetworkSource("gone", {"127.0.0.1", 1})), first);

  // A local source looks at its own folder and leaves the cache alone.
  const std::string local = FetchCodeTable(MakeLocalSource(other.path().string()));
  // A local source reads Import straight from its folder, and the network cache is neither used
  // nor replaced.
  EXPECT_EQ(local, (other.path() / "Import" / "lumetra_kod_v33.txt").string());
  EXPECT_EQ(CachedCodeTable(), first);
}

// A phone that answers with names meant to climb out of the work folder.
TEST_F(NetworkSource, HostileNamesNeverReachALocalPath) {
  // Of these directory names only "site" is a single plain segment.
  const std::string evilDirs =
      R"([{"name":"../../evil","isDir":true},{"name":"..","isDir":true},{"name":".","isDir":true},)"
      R"({"name":"a/b","isDir":true},{"name":"site","isDir":true}])";
  // Of these file names only "ok.raw" is a single plain name.
  const std::string evilFiles = R"([{"name":"../../../../pwn.raw"},{"name":"..\\pwn.rw5"},{"name":"/tmp/pwn.raw"},)"
                                R"({"name":"x\u0000.raw"},{"name":"ok.raw"}])";
  Sim sim(root_, [&](const std::string& route, const std::string& path) -> std::optional<TSimReply> {
    if (route == "/list") {
      if (path == "Project") return test::Reply(200, evilDirs);
      if (path == "Project/site") return test::Reply(200, R"([{"name":"Data","isDir":true},{"name":"surveydata.db"}])");
      if (path == "Project/site/Data") return test::Reply(200, evilFiles);
      if (path == "Config") return test::Reply(200, R"([{"name":"projectInfo.ini"}])");
      // Any other listing gets the same directory names, so any folder the walk tried to enter
      // would answer.
      return test::Reply(200, evilDirs);
    }
    // Every download gets the same bytes, so only name handling decides where files go.
    if (route == "/file") return test::Reply(200, "payload", "application/octet-stream");
    return std::nullopt;
  });
  ASSERT_TRUE(sim.started());
  const TProjectInfoArray projects = ListProjects(sim.source());
  // Every odd directory name is dropped; "site" alone is listed.
  ASSERT_EQ(DisplayNames(projects), std::vector<std::string>{"site"});
  TProjectInfo p = projects[0];
  EXPECT_TRUE(FetchProjectFiles(sim.source(), p));
  // ok.raw is the only raw name accepted; the rw5 candidate carries a backslash, so Rw5File stays
  // empty.
  EXPECT_EQ(p.RawFile, (Work() / "site" / "Data" / "ok.raw").string());
  EXPECT_TRUE(p.Rw5File.empty());

  // No request path the simulator received contains "..".
  for (const std::string& request : sim.sim().Requests()) EXPECT_EQ(request.find(".."), std::string::npos) << request;
  // Nothing landed anywhere but the work folder, and nothing named "pwn".
  for (const std::string& file : test::FilesBelow(dir_.path())) {
    EXPECT_EQ(file.find("pwn"), std::string::npos) << file;
    // Each file below the test folder lies in the work folder or in the served phone folder.
    EXPECT_TRUE(file.rfind("temp/Velmaro_Survey_Report/", 0) == 0 || file.rfind("phone/", 0) == 0) << file;
  }
}

}  // namespace
}  // namespace velmaro
