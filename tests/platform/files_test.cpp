// The file operations of the platform layer, on real files in a folder of
// their own per test.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/atomic_file.hpp"
#include "platform/file_status.hpp"
#include "platform/file_times.hpp"
#include "platform/input_file.hpp"
#include "platform/local_time.hpp"
#include "platform/private_folder.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Makes every write past `bytes` fail (EFBIG) for as long as it lives, the
// way a full disk does.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, oldHandler_);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
};

TEST(AtomicFileWriter, TargetChangesOnlyAtCommit) {
  test::TempDir dir;
  const fs::path target = dir.path() / "report.html";
  Put(target, "old");

  TAtomicFileWriter file;
  ASSERT_FALSE(file.Open(target));
  ASSERT_FALSE(file.Write("new "));
  ASSERT_FALSE(file.Write(std::string_view("contents")));
  // While it is written, the target is the old file and the data sits under a
  // short hidden name in the same folder.
  EXPECT_EQ(Slurp(target), "old");
  EXPECT_EQ(file.TemporaryPath().parent_path(), dir.path());
  EXPECT_EQ(file.TemporaryPath().filename().string().rfind(".velmaro-", 0), 0u);
  EXPECT_EQ(Slurp(file.TemporaryPath()), "new contents");

  ASSERT_FALSE(file.Commit());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(Slurp(target), "new contents");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"report.html"});
}

TEST(AtomicFileWriter, AnythingShortOfCommitLeavesTheTargetAndNoTemporaryFile) {
  enum class TEnd { Abandon, Destroy, MovedAwayAndDestroyed };
  for (const bool targetExists : {false, true}) {
    for (const TEnd end : {TEnd::Abandon, TEnd::Destroy, TEnd::MovedAwayAndDestroyed}) {
      SCOPED_TRACE(std::to_string(targetExists) + "/" + std::to_string(static_cast<int>(end)));
      test::TempDir dir;
      const fs::path target = dir.path() / "a.dxf";
      if (targetExists) Put(target, "kept");
      {
        TAtomicFileWriter file;
        ASSERT_FALSE(file.Open(target));
        ASSERT_FALSE(file.Write("half"));
        if (end == TEnd::Abandon) file.Abandon();
        if (end == TEnd::MovedAwayAndDestroyed) {
          TAtomicFileWriter other(std::move(file));
          EXPECT_TRUE(other.IsOpen());
        }
      }
      if (targetExists) {
        EXPECT_EQ(Slurp(target), "kept");
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a.dxf"});
      } else {
        EXPECT_TRUE(Names(dir.path()).empty());
      }
    }
  }
}

TEST(AtomicFileWriter, FailingWriteLeavesTheTargetUntouched) {
  test::TempDir dir;
  const fs::path target = dir.path() / "points.shp";
  Put(target, "the old shapes");
  {
    TAtomicFileWriter file;
    ASSERT_FALSE(file.Open(target));
    std::error_code error;
    {
      const TFileSizeLimit limit(4096);
      error = file.Write(std::string(64 * 1024, 'x'));
    }
    EXPECT_EQ(error, std::errc::file_too_large);
  }
  EXPECT_EQ(Slurp(target), "the old shapes");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"points.shp"});
}

TEST(AtomicFileWriter, FailingCommitLeavesTheTargetAndSaysWhichStep) {
  test::TempDir dir;
  // A folder with something in it cannot be replaced by a file.
  const fs::path target = dir.path() / "Images";
  fs::create_directory(target);
  Put(target / "photo.jpg", "jpeg");

  TAtomicFileWriter file;
  ASSERT_FALSE(file.Open(target));
  ASSERT_FALSE(file.Write("zip"));
  TAtomicFileWriter::TStep step = TAtomicFileWriter::TStep::Write;
  EXPECT_TRUE(file.Commit(&step));
  EXPECT_EQ(step, TAtomicFileWriter::TStep::Create);
  EXPECT_EQ(Slurp(target / "photo.jpg"), "jpeg");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"Images"});
}

TEST(AtomicFileWriter, OpenFailsWithoutLeavingAnything) {
  test::TempDir dir;
  TAtomicFileWriter file;
  EXPECT_EQ(file.Open(dir.path() / "missing" / "a.txt"), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(file.Commit());  // nothing to commit
  EXPECT_TRUE(Names(dir.path()).empty());

  ASSERT_FALSE(file.Open(dir.path() / "a.txt"));
  EXPECT_TRUE(file.Open(dir.path() / "b.txt")) << "one file at a time";
}

TEST(AtomicFileWriter, TargetNamesUpToTheLengthLimit) {
  for (const size_t length : {size_t{200}, size_t{250}, size_t{255}}) {
    SCOPED_TRACE(length);
    test::TempDir dir;
    const std::string name = std::string(length - 4, 'n') + ".zip";
    const fs::path target = dir.path() / name;
    TAtomicFileWriter file;
    ASSERT_FALSE(file.Open(target));
    EXPECT_LT(file.TemporaryPath().filename().string().size(), 64u);
    ASSERT_FALSE(file.Write("PK"));
    ASSERT_FALSE(file.Commit());
    EXPECT_EQ(Slurp(target), "PK");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{name});
  }
}

TEST(AtomicFileWriter, SeekFillsInAHeaderAfterTheData) {
  test::TempDir dir;
  const fs::path target = dir.path() / "a.bin";
  TAtomicFileWriter file;
  ASSERT_FALSE(file.Open(target));
  ASSERT_FALSE(file.Write("....data"));
  uint64_t at = 0;
  ASSERT_FALSE(file.Position(at));
  EXPECT_EQ(at, 8u);
  ASSERT_FALSE(file.SeekTo(0));
  ASSERT_FALSE(file.Write("HEAD"));
  ASSERT_FALSE(file.Commit());
  EXPECT_EQ(Slurp(target), "HEADdata");
}

TEST(AtomicFileWriter, PermissionsAndTimeCarryOverToTheTarget) {
  test::TempDir dir;
  const fs::path target = dir.path() / "copy.jpg";
  const mode_t oldMask = ::umask(022);
  TAtomicFileWriter file;
  ASSERT_FALSE(file.Open(target, ".part", 0640));
  ::umask(oldMask);
  ASSERT_FALSE(file.Write("jpeg"));
  const TFileTime time{1'600'000'000, 250'000'000};
  ASSERT_FALSE(file.SetModifiedTime(time));
  ASSERT_FALSE(file.Commit());
  TFileStatus st;
  ASSERT_FALSE(LinkStatus(target, st));
  EXPECT_EQ(st.Permissions, 0640u);
  EXPECT_EQ(st.ModifiedTime, time);
}

TEST(FileTimes, SetAndGetRoundTrip) {
  const TFileTime cases[] = {
      {0, 0},                        // the epoch itself
      {1'700'000'000, 123'456'789},  // nanoseconds kept
      {951'782'400, 0},              // 2000-02-29
      {4'102'444'800, 5},            // 2100-01-01
      {-86'400, 0},                  // before the epoch
  };
  test::TempDir dir;
  const fs::path file = dir.path() / "f";
  const fs::path folder = dir.path() / "d";
  Put(file, "x");
  fs::create_directory(folder);
  for (const TFileTime& want : cases) {
    for (const fs::path& path : {file, folder}) {
      SCOPED_TRACE(path.string() + " " + std::to_string(want.Seconds));
      ASSERT_FALSE(SetModifiedTime(path, want));
      TFileTime got;
      ASSERT_FALSE(GetModifiedTime(path, got));
      EXPECT_EQ(got, want);
    }
  }
  TFileTime ignored;
  EXPECT_EQ(SetModifiedTime(dir.path() / "missing", {1, 0}), std::errc::no_such_file_or_directory);
  EXPECT_EQ(GetModifiedTime(dir.path() / "missing", ignored), std::errc::no_such_file_or_directory);
}

TEST(FileStatus, TellsLinksFromWhatTheyLeadTo) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "real");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
  Put(dir.path() / "file", "abc");

  TFileStatus real, link, followed, file;
  ASSERT_FALSE(LinkStatus(dir.path() / "real", real));
  ASSERT_FALSE(LinkStatus(dir.path() / "link", link));
  ASSERT_FALSE(FollowedStatus(dir.path() / "link", followed));
  ASSERT_FALSE(LinkStatus(dir.path() / "file", file));
  EXPECT_EQ(real.Kind, TFileKind::Directory);
  EXPECT_EQ(link.Kind, TFileKind::SymbolicLink);
  EXPECT_EQ(followed.Kind, TFileKind::Directory);
  EXPECT_EQ(file.Kind, TFileKind::Regular);
  EXPECT_EQ(file.Size, 3u);
  // The same folder reached two ways is one folder; the link is a file of its own.
  EXPECT_EQ(followed.Identity, real.Identity);
  EXPECT_NE(link.Identity, real.Identity);
  EXPECT_TRUE(real.OwnedByUser);

  EXPECT_EQ(CreateFolder(dir.path() / "real", 0700), std::errc::file_exists);
  EXPECT_EQ(CreateFolder(dir.path() / "file", 0700), std::errc::file_exists);
  EXPECT_FALSE(CreateFolder(dir.path() / "new", 0700));
}

TEST(InputFile, RefusesLinksWhenAskedAndNeverWaitsOnAPipe) {
  test::TempDir dir;
  Put(dir.path() / "data.raw", "0123456789");
  fs::create_symlink(dir.path() / "data.raw", dir.path() / "link.raw");
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);

  TInputFile in;
  ASSERT_FALSE(in.Open(dir.path() / "link.raw"));
  EXPECT_EQ(in.SizeAtOpen(), 10u);
  EXPECT_EQ(in.Open(dir.path() / "link.raw", TInputFile::TLinks::Refuse), std::errc::too_many_symbolic_link_levels);
  EXPECT_EQ(in.Open(dir.path() / "pipe"), std::errc::invalid_argument);
  EXPECT_EQ(in.Open(dir.path()), std::errc::invalid_argument);

  ASSERT_FALSE(in.Open(dir.path() / "data.raw", TInputFile::TLinks::Refuse));
  char buf[16];
  size_t got = 0;
  ASSERT_FALSE(in.Seek(6));
  ASSERT_FALSE(in.Read(buf, sizeof buf, got));
  EXPECT_EQ(std::string(buf, got), "6789");
  ASSERT_FALSE(in.Read(buf, sizeof buf, got));
  EXPECT_EQ(got, 0u);
}

// The environment variable `name` set to `value` (or removed) for a scope.
class TScopedEnv {
 public:
  TScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~TScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(PrivateFolder, TempBaseTakesTempThenTmp) {
  {
    const TScopedEnv temp("TEMP", "/first");
    const TScopedEnv tmp("TMP", "/second");
    EXPECT_EQ(TempBase(), fs::path("/first"));
  }
  {
    const TScopedEnv temp("TEMP", "");
    const TScopedEnv tmp("TMP", "/second");
    EXPECT_EQ(TempBase(), fs::path("/second"));
  }
  const TScopedEnv temp("TEMP", nullptr);
  const TScopedEnv tmp("TMP", nullptr);
  EXPECT_FALSE(TempBase().empty());
}

TEST(PrivateFolder, SharedBaseGetsAPerUserName) {
  test::TempDir dir;
  const fs::path own = dir.path() / "own";
  const fs::path shared = dir.path() / "shared";
  fs::create_directory(own);
  fs::create_directory(shared);
  fs::permissions(own, fs::perms::owner_all);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  EXPECT_EQ(PerUserFolderName(own, "Velmaro_Survey_Report"), "Velmaro_Survey_Report");
  EXPECT_EQ(PerUserFolderName(shared, "Velmaro_Survey_Report"),
            "Velmaro_Survey_Report_" + std::to_string(::geteuid()));
  EXPECT_EQ(PerUserFolderName(dir.path() / "missing", "W"), "W_" + std::to_string(::geteuid()));
}

TEST(PrivateFolder, AcceptsOnlyARealFolderOfThisUser) {
  struct TCase {
    const char* name;
    void (*prepare)(const fs::path& folder, const fs::path& elsewhere);
    TPrivateFolderRefusal refusal;
    bool needsRoot;
  };
  const TCase cases[] = {
      {"new", [](const fs::path&, const fs::path&) {}, TPrivateFolderRefusal::None, false},
      {"own and open to others",
       [](const fs::path& f, const fs::path&) {
         fs::create_directory(f);
         fs::permissions(f, fs::perms::all);
       },
       TPrivateFolderRefusal::None, false},
      {"symlink to an own folder",
       [](const fs::path& f, const fs::path& elsewhere) {
         fs::create_directory(elsewhere);
         fs::create_directory_symlink(elsewhere, f);
       },
       TPrivateFolderRefusal::SymbolicLink, false},
      {"dangling symlink",
       [](const fs::path& f, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, f); },
       TPrivateFolderRefusal::SymbolicLink, false},
      {"a file", [](const fs::path& f, const fs::path&) { Put(f, "x"); }, TPrivateFolderRefusal::NotAFolder,
       false},
      {"another user's folder",
       [](const fs::path& f, const fs::path&) {
         fs::create_directory(f);
         ASSERT_EQ(::chown(f.c_str(), 12345, 12345), 0);
       },
       TPrivateFolderRefusal::OtherOwner, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) {
      std::cout << "[  SKIPPED ] \"" << c.name << "\" needs root to give a folder away\n";
      continue;
    }
    test::TempDir dir;
    const fs::path folder = dir.path() / "Velmaro_Survey_Report";
    const fs::path elsewhere = dir.path() / "elsewhere";
    c.prepare(folder, elsewhere);
    const TPrivateFolderResult result = MakePrivateFolder(folder);
    EXPECT_FALSE(result.Error) << result.Error.message();
    EXPECT_EQ(result.Refusal, c.refusal);
    EXPECT_EQ(result.Ok(), c.refusal == TPrivateFolderRefusal::None);
    if (result.Ok()) {
      TFileStatus st;
      ASSERT_FALSE(LinkStatus(folder, st));
      EXPECT_EQ(st.Kind, TFileKind::Directory);
      EXPECT_EQ(st.Permissions, 0700u);
    }
    // A refused name is left as it was found.
    if (c.refusal == TPrivateFolderRefusal::SymbolicLink) {
      EXPECT_TRUE(fs::is_symlink(folder));
    }
  }
}

TEST(PrivateFolder, UniqueFoldersAreNewAndPrivate) {
  test::TempDir dir;
  fs::path a, b;
  ASSERT_TRUE(MakeUniquePrivateFolder(dir.path() / "velmaro-db-", a));
  ASSERT_TRUE(MakeUniquePrivateFolder(dir.path() / "velmaro-db-", b));
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), dir.path());
  EXPECT_EQ(a.filename().string().rfind("velmaro-db-", 0), 0u);
  TFileStatus st;
  ASSERT_FALSE(LinkStatus(a, st));
  EXPECT_EQ(st.Kind, TFileKind::Directory);
  EXPECT_EQ(st.Permissions, 0700u);
  fs::path none;
  EXPECT_FALSE(MakeUniquePrivateFolder(dir.path() / "missing" / "x-", none));
}

TEST(LocalTime, ConvertsBothWays) {
  for (const std::time_t t : {std::time_t{0}, std::time_t{951'782'400}, std::time_t{1'711'846'800},
                              std::time_t{1'729'990'800}, std::time_t{4'102'444'800}}) {
    SCOPED_TRACE(t);
    std::tm local{};
    ASSERT_TRUE(ToLocalTime(t, local));
    EXPECT_EQ(FromLocalTime(local), t);
  }
}

}  // namespace
}  // namespace velmaro
