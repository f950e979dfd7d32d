// The read-only database conventions: paths, damaged files, WAL databases and
// left-over journals, and that the user's files are never touched.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "reference/point_assembly.hpp"
#include "reference/project_database.hpp"
#include "support/environment.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using test::FolderChanges;
using test::PointRow;
using test::SnapshotFolder;
using test::TempDir;
using test::TTestDatabase;

// Builds a vector of the point names in array order, so one vector comparison checks both which
// points were read and their order.
std::vector<std::string> Names(const TComputedPointArray& points) {
  std::vector<std::string> names;
  for (const auto& p : points) names.push_back(p.Name);
  return names;
}

// Points the temporary folder of this process at a fresh folder, so that the
// private copies of a reader can be watched without other programs' files.
// (TMPDIR is the variable on Linux, TMP and TEMP on Windows.)
class TScopedTempRoot {
 public:
  TScopedTempRoot() = default;
  TScopedTempRoot(const TScopedTempRoot&) = delete;
  TScopedTempRoot& operator=(const TScopedTempRoot&) = delete;
  // True when the folder holds nothing at all, including any private copy a reader made and did
  // not remove; the tests call it only after every reader has gone out of scope.
  bool IsEmpty() const { return fs::is_empty(root_.path()); }

 private:
  // Declared before the three environment members, so it is constructed first and its path exists
  // when they are initialised; members are built in declaration order.
  TempDir root_;
  // The same folder goes under all three names, so the check holds whichever variable the platform
  // reads.
  test::TScopedEnv tmpdir_{"TMPDIR", PathToUtf8(root_.path())};
  test::TScopedEnv tmp_{"TMP", PathToUtf8(root_.path())};
  test::TScopedEnv temp_{"TEMP", PathToUtf8(root_.path())};
};

// Files this process holds open. Windows has no cheap count of them; there
// the check is left to the Linux run.
size_t OpenFileCount() {
#ifdef _WIN32
  // Both counts in a comparison are then zero, so the open-file checks pass without meaning
  // anything on Windows.
  return 0;
#else
  size_t count = 0;
  // Each entry of /proc/self/fd is one open descriptor. The listed directory is itself open while
  // it is counted, which adds the same one to every call, so two counts stay comparable.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
#endif
}

// Every character that sqlite's URI parser gives a meaning, and every non-ASCII byte, must become
// one %XX per byte, while the query text after "?" is appended as given.
TEST(SqliteUriFromPath, EscapesEverythingSqliteWouldInterpret) {
#ifdef _WIN32
  // A drive path keeps its drive after the three slashes; separators are "/".
  EXPECT_EQ(SqliteUriFromPath(PathFromUtf8("C:\\data\\surveydata.db"), "mode=ro"),
            "file:///C%3A/data/surveydata.db?mode=ro");
  // The two-byte UTF-8 letter becomes two escapes, the space %20, "#" %23 and the drive colon %3A.
  EXPECT_EQ(SqliteUriFromPath(PathFromUtf8("C:\\m\xC3\xA9r\xC3\xA9s #1\\db"), ""),
            "file:///C%3A/m%C3%A9r%C3%A9s%20%231/db");
#else
  EXPECT_EQ(SqliteUriFromPath("/data/surveydata.db", "mode=ro"), "file:///data/surveydata.db?mode=ro");
  // "?" becomes %3F, "#" %23, "&" %26, "=" %3D and "%" itself %25, so no part of the name can
  // start a query, a fragment or an escape.
  EXPECT_EQ(SqliteUriFromPath("/a b/x?y#z%w&v=1.db", ""), "file:///a%20b/x%3Fy%23z%25w%26v%3D1.db");
  EXPECT_EQ(SqliteUriFromPath("/m\xC3\xA9r\xC3\xA9s/db", "mode=ro"), "file:///m%C3%A9r%C3%A9s/db?mode=ro");
#endif
  // A relative path becomes absolute, so it can never read as an authority.
  const std::string relative = SqliteUriFromPath("rel/db", "");
  // rfind with start position 0 can only match at the beginning, so this is a prefix test; three
  // slashes mean an empty authority.
  EXPECT_EQ(relative.rfind("file:///", 0), 0u) << relative;
}

TEST(ProjectDatabase, MissingOrEmptyPathIsNotOpened) {
  TempDir dir;
  TScopedTempRoot temp;
  EXPECT_FALSE(TProjectDatabase("").IsOpen());
  // A missing file must not be created as an empty database by the attempt to open it.
  EXPECT_FALSE(TProjectDatabase((dir.path() / "surveydata.db").string()).IsOpen());
  EXPECT_FALSE(TProjectDatabase(dir.path().string()).IsOpen());  // a folder
  EXPECT_TRUE(fs::is_empty(dir.path()));
  // None of these attempts may leave a private copy in the temporary folder.
  EXPECT_TRUE(temp.IsEmpty());
}

TEST(ProjectDatabase, TellsAFileThatCannotBeReadAsADatabase) {
  TempDir dir;
  TScopedTempRoot temp;
  // The good database has one row and serves as the source of the damaged variants below.
  const fs::path good = dir.path() / "good.db";
  {
    TTestDatabase db(good);
    db.Add(PointRow("A1", 650000.5, 240000.25, 120.5));
  }
  std::string goodBytes;
  {
    std::ifstream in(good, std::ios::binary);
    goodBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  auto write = [&](const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(dir.path() / name, std::ios::binary) << bytes;
    return (dir.path() / name).string();
  };
  std::string damagedSchema = goodBytes;
  // The first 100 bytes (sqlite's file header) stay intact and bytes 100 to 4095 are overwritten,
  // so the file only fails once its first page, which holds the schema, is read.
  for (size_t i = 100; i < std::min<size_t>(damagedSchema.size(), 4096); ++i) damagedSchema[i] = '\xA5';
  fs::create_directories(dir.path() / "folder.db");
  struct Case {
    std::string name;
    std::string path;
    // The expected answer: a path that is empty or does not exist is not called unreadable; only
    // an existing path that cannot be read as a database is.
    bool unreadable;
  } cases[] = {
      {"no path", "", false},
      {"missing", (dir.path() / "missing.db").string(), false},
      {"a database", good.string(), false},
      {"a folder", (dir.path() / "folder.db").string(), true},
      {"no bytes", write("empty.db", ""), true},
      {"text", write("text.db", "this is not a database\n"), true},
      {"header only", write("header.db", goodBytes.substr(0, 100)), true},
      {"damaged schema page", write("damaged.db", damagedSchema), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsUnreadableDatabase(c.path), c.unreadable);
  }
  EXPECT_TRUE(temp.IsEmpty());
}

TEST(ProjectDatabase, ReadsThroughPathsWithUriCharacters) {
  TempDir dir;
#ifdef _WIN32
  // "?" is no character of a Windows file name.
  const fs::path folder = dir.path() / PathFromUtf8("Projekt #%&=; m\xC3\xA9r\xC3\xA9s");
#else
  // The folder name holds characters that have a meaning in a sqlite URI, plus non-ASCII letters.
  const fs::path folder = dir.path() / PathFromUtf8("Projekt ?#%&=; m\xC3\xA9r\xC3\xA9s");
#endif
  fs::create_directories(folder);
  const fs::path file = folder / "surveydata.db";
  {
    TTestDatabase db(file);
    db.Add(PointRow("A1", 650000.5, 240000.25, 120.5));
  }
  const auto before = SnapshotFolder(folder);
  EXPECT_EQ(Names(LoadDatabasePoints(PathToUtf8(file))), std::vector<std::string>{"A1"});
  // The folder must look the same after loading as before it.
  EXPECT_EQ(FolderChanges(before, SnapshotFolder(folder)), "");
}

TEST(ProjectDatabase, StatementHelpersAreSafeOnBadInput) {
  TempDir dir;
  const fs::path file = dir.path() / "surveydata.db";
  {
    TTestDatabase db(file);
    db.Add(PointRow("A1", 650000.5, 240000.25, 120.5));
  }
  TProjectDatabase db(file.string());
  ASSERT_TRUE(db.IsOpen());
  // A plain database with nothing beside it is read in place, unlike the WAL and journal cases
  // below.
  EXPECT_FALSE(db.ReadsPrivateCopy());
  // An unknown column makes preparation fail, and Step on an unprepared statement returns false
  // instead of running anything.
  TDbStatement bad(db, "SELECT Nope FROM CoordinatePointTable");
  EXPECT_FALSE(bad.IsPrepared());
  EXPECT_FALSE(bad.Step());
  // Text holding no statement at all also leaves the statement unprepared.
  TDbStatement nothing(db, "  -- only a comment");
  EXPECT_FALSE(nothing.IsPrepared());
  TDbStatement good(db, "SELECT Name, Code, PointData FROM CoordinatePointTable");
  ASSERT_TRUE(good.IsPrepared());
  ASSERT_TRUE(good.Step());
  EXPECT_EQ(good.Text(0).value_or("?"), "A1");
  // The row was added without a Code, so the NULL column gives no value rather than an empty
  // string.
  EXPECT_FALSE(good.Text(1).has_value());
  EXPECT_TRUE(good.IsNull(1));
  EXPECT_FALSE(good.Blob(2).empty());
  // Column indexes out of range, high or negative, yield each accessor's empty default: no text,
  // an empty blob and zero.
  EXPECT_FALSE(good.Text(7).has_value());  // no such column
  EXPECT_TRUE(good.Blob(-1).empty());
  EXPECT_EQ(good.Int(9), 0);
  // The table has one row, so the second Step reports the end, and later calls keep returning
  // false.
  EXPECT_FALSE(good.Step());
  EXPECT_FALSE(good.Step());  // stays at the end
}

TEST(ProjectDatabase, WritingStatementsAreRefused) {
  TempDir dir;
  const fs::path file = dir.path() / "surveydata.db";
  {
    TTestDatabase db(file);
    db.Add(PointRow("A1", 650000.5, 240000.25, 120.5));
  }
  const auto before = SnapshotFolder(dir.path());
  {
    TProjectDatabase db(file.string());
    TDbStatement del(db, "DELETE FROM CoordinatePointTable");
    // Either preparation is refused or the step fails; in both cases the row stays and no file in
    // the folder changes.
    EXPECT_FALSE(del.IsPrepared() && del.Step());
    // ATTACH is refused as well, since it would open or create another database file.
    TDbStatement attach(db, "ATTACH DATABASE 'other.db' AS other");
    EXPECT_FALSE(attach.IsPrepared() && attach.Step());
  }
  EXPECT_EQ(FolderChanges(before, SnapshotFolder(dir.path())), "");
}

TEST(ProjectDatabase, EveryPathReleasesItsFiles) {
  TempDir dir;
  const fs::path good = dir.path() / "good.db";
  const fs::path journal = dir.path() / "journal.db";
  const fs::path junk = dir.path() / "junk.db";
  {
    TTestDatabase db(good);
    db.Add(PointRow("A1", 650000.5, 240000.25, 120.5));
  }
  fs::copy_file(good, journal);
  test::WriteBytes(dir.path() / "journal.db-journal", "");  // read from a private copy
  test::WriteBytes(junk, "not a database, not at all, just text that goes on and on and on ....");
  TScopedTempRoot temp;
  // Taken after every fixture file is closed, so the baseline holds only descriptors open before
  // any reader runs.
  const size_t files = OpenFileCount();
  // Each kind of file (readable, with a journal, not a database, missing) goes through every entry
  // point, including a failing statement and one abandoned after its first row.
  for (const fs::path& file : {good, journal, junk, dir.path() / "missing.db"}) {
    SCOPED_TRACE(file.filename().string());
    LoadDatabasePoints(PathToUtf8(file));
    LoadPointTypeMap(file.string());
    TProjectDatabase db(file.string());
    TDbStatement failing(db, "SELECT Nope FROM Nowhere");
    // Both statements are declared after db, so they are destroyed before the connection they
    // belong to.
    TDbStatement stopped(db, "SELECT Name FROM CoordinatePointTable");
    stopped.Step();  // left in the middle of its rows
  }
  // Any descriptor left open by any of the sixteen attempts would raise this count.
  EXPECT_EQ(OpenFileCount(), files);
  EXPECT_TRUE(temp.IsEmpty());
  // The journal copy is still readable afterwards, and by the plain string form of its path.
  EXPECT_EQ(Names(LoadDatabasePoints(journal.string())), std::vector<std::string>{"A1"});
}

// A foreign file whose table is a view that would never finish.
TEST(ProjectDatabase, ViewsOfForeignFilesAreNotEvaluated) {
  TempDir dir;
  const fs::path file = dir.path() / "surveydata.db";
  {
    // The fixture is built here without the table the other tests get, so the view can take the
    // table's name.
    TTestDatabase db(file, nullptr);
    db.Exec(
        "CREATE VIEW CoordinatePointTable AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
        "SELECT i AS ID, 'P' || i AS Name, NULL AS Code, 0 AS PointType, 0 AS DeleteSign, "
        "randomblob(300) AS PointData FROM n");
  }
  // Rows of the view are numbered without end; both loaders must give up on it and return nothing
  // rather than hang.
  EXPECT_EQ(LoadPointTypeMap(file.string()).Count(), 0u);
  EXPECT_TRUE(LoadDatabasePoints(PathToUtf8(file)).empty());
}

// ---- Files beside the database ----------------------------------------------

// A WAL database whose last commits are still only in its -wal file, copied as
// a crashed or still-running controller would leave it.
void MakeWalDatabase(const fs::path& workDir, const fs::path& userDir, bool withShm) {
  const fs::path source = workDir / "surveydata.db";
  TTestDatabase db(source);
  // The database must be in WAL mode before the first row, so every later commit goes to the -wal
  // file.
  db.Exec("PRAGMA journal_mode=WAL");
  db.Add(PointRow("W1", 650001.0, 240001.0, 101.0));
  // The truncating checkpoint moves W1 into the main file and empties the log.
  db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
  // With automatic checkpoints off, W2 and W3 stay in the -wal file alone.
  db.Exec("PRAGMA wal_autocheckpoint=0");
  db.Add(PointRow("W2", 650002.0, 240002.0, 102.0));
  db.Add(PointRow("W3", 650003.0, 240003.0, 103.0));
  // Guards the premise: with an empty log the test would not exercise reading it.
  ASSERT_GT(fs::file_size(workDir / "surveydata.db-wal"), 0u);
  // The copies are taken while db is still open, so the copied -wal holds commits that the copied
  // main file lacks.
  fs::copy_file(source, userDir / "surveydata.db");
  fs::copy_file(workDir / "surveydata.db-wal", userDir / "surveydata.db-wal");
  if (withShm) fs::copy_file(workDir / "surveydata.db-shm", userDir / "surveydata.db-shm");
}

TEST(ProjectDatabase, WalDatabaseIsReadWithItsLogAndLeftUntouched) {
  for (bool withShm : {false, true}) {
    SCOPED_TRACE(withShm ? "with -shm" : "without -shm");
    TempDir work, user;
    MakeWalDatabase(work.path(), user.path(), withShm);
    const std::string file = (user.path() / "surveydata.db").string();
    const auto before = SnapshotFolder(user.path());
    TScopedTempRoot temp;
    const size_t files = OpenFileCount();
    // W2 and W3 exist only in the log, so seeing all three names proves it was read.
    EXPECT_EQ(Names(LoadDatabasePoints(file)), (std::vector<std::string>{"W1", "W2", "W3"}));
    EXPECT_EQ(LoadPointTypeMap(file).Count(), 3u);
    {
      TProjectDatabase db(file);
      // A database with a -wal beside it is read through a private copy, whether or not a -shm
      // file is present.
      EXPECT_TRUE(db.ReadsPrivateCopy());
    }
    EXPECT_EQ(FolderChanges(before, SnapshotFolder(user.path())), "");
    EXPECT_TRUE(temp.IsEmpty()) << "private copies are removed";
    EXPECT_EQ(OpenFileCount(), files) << "connections are closed";
  }
}

// A WAL database whose writer closed normally has no -wal; reading it must not create -wal or -shm
// files beside it.
TEST(ProjectDatabase, CleanWalDatabaseGetsNoFilesBesideIt) {
  TempDir dir;
  const fs::path file = dir.path() / "surveydata.db";
  {
    TTestDatabase db(file);
    db.Exec("PRAGMA journal_mode=WAL");
    db.Add(PointRow("W1", 650001.0, 240001.0, 101.0));
  }
  ASSERT_FALSE(fs::exists(dir.path() / "surveydata.db-wal"));
  const auto before = SnapshotFolder(dir.path());
  EXPECT_EQ(Names(LoadDatabasePoints(PathToUtf8(file))), std::vector<std::string>{"W1"});
  EXPECT_EQ(FolderChanges(before, SnapshotFolder(dir.path())), "");
}

// A database with a hot rollback journal: the transaction had already written
// part of its pages into the file when the controller stopped.
TEST(ProjectDatabase, HotJournalIsRolledBackInAPrivateCopyOnly) {
  TempDir work, user;
  const fs::path source = work.path() / "surveydata.db";
  TTestDatabase db(source);
  db.Add({PointRow("H1", 650001.0, 240001.0, 101.0), PointRow("H2", 650002.0, 240002.0, 102.0, 0, "12")});
  const std::string committed = test::FileBytes(source);
  // Page sizes and timings stay deterministic with full syncing.
  db.Exec("PRAGMA synchronous=FULL");
  // A two-page cache with spilling on forces changed pages into the main file before the commit,
  // after their original contents were saved in the journal.
  db.Exec("PRAGMA cache_size=2");
  db.Exec("PRAGMA cache_spill=1");
  db.Exec("BEGIN");
  db.Exec("UPDATE CoordinatePointTable SET Name = 'CHANGED', DeleteSign = 1");
  // 400 rows of 1000 random bytes overflow the two-page cache many times, so the spill surely
  // happens.
  db.Exec(
      "INSERT INTO CoordinatePointTable (Name, PointData) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
      "FROM n WHERE i < 400) SELECT 'junk', randomblob(1000) FROM n");
  ASSERT_TRUE(fs::exists(work.path() / "surveydata.db-journal"));
  // Copying the file and its journal in the middle of the transaction gives the user folder what a
  // crash would leave.
  fs::copy_file(source, user.path() / "surveydata.db");
  fs::copy_file(work.path() / "surveydata.db-journal", user.path() / "surveydata.db-journal");
  // Only the work copy is rolled back; the user copies keep the hot journal and the half-written
  // pages.
  db.Exec("ROLLBACK");
  db.Close();

  const fs::path file = user.path() / "surveydata.db";
  // If the file still matched the committed bytes, the test would prove nothing about rolling
  // back.
  ASSERT_NE(test::FileBytes(file), committed) << "the transaction did not reach the file";
  const auto before = SnapshotFolder(user.path());
  const TComputedPointArray points = LoadDatabasePoints(PathToUtf8(file));
  EXPECT_EQ(Names(points), (std::vector<std::string>{"H1", "H2"}));
  ASSERT_EQ(points.size(), 2u);
  // The Code given as text "12" for H2 is read back as the number 12 from the state before the
  // transaction.
  EXPECT_EQ(points[1].Code, 12);
  const TPointTypeByNameMap types = LoadPointTypeMap(file.string());
  EXPECT_EQ(types.Count(), 2u);
  // DeleteSign was set only inside the undone transaction, so H1 must not read as deleted.
  EXPECT_FALSE(types.IsDeleted("H1"));
  // The rollback ran on a private copy: the user's file and journal are unchanged.
  EXPECT_EQ(FolderChanges(before, SnapshotFolder(user.path())), "");
}

TEST(ProjectDatabase, ReadOnlyFileInPlaceStaysUnchanged) {
  TempDir dir;
  const fs::path file = dir.path() / "surveydata.db";
  {
    TTestDatabase db(file);
    db.Add(PointRow("R1", 650001.0, 240001.0, 101.0));
  }
  // Only read permission is left on the file; the folder comparison then shows that no file beside
  // it was created either.
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read, fs::perm_options::replace);
  const auto before = SnapshotFolder(dir.path());
  EXPECT_EQ(Names(LoadDatabasePoints(PathToUtf8(file))), std::vector<std::string>{"R1"});
  EXPECT_EQ(FolderChanges(before, SnapshotFolder(dir.path())), "");
}

}  // namespace
}  // namespace velmaro
