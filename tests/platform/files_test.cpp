// The file operations of the platform layer, on real files in a folder of
// their own per test.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <aclapi.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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
#include "platform/folder_listing.hpp"
#include "platform/input_file.hpp"
#include "platform/local_time.hpp"
#include "platform/path_text.hpp"
#include "platform/private_folder.hpp"
#include "platform/program_folder.hpp"
#include "support/temp_dir.hpp"
#ifdef _WIN32
#include "platform/win32/wide_text.hpp"
#include "platform/win32/win32_error.hpp"
#endif

namespace velmaro {
namespace {

namespace fs = std::filesystem;

// Takes the name through u8string so the bytes are UTF-8 on every platform, whatever the narrow
// code page is; the expected names and trace messages below are UTF-8 strings.
std::string NameOf(const fs::path& p) {
  const std::u8string name = p.filename().u8string();
  return std::string(name.begin(), name.end());
}

#ifdef _WIN32
// The test's own way to long names, apart from the code under test: the
// absolute path with the "\\?\" prefix.
std::wstring LongForm(const fs::path& p) {
  // The "\\?\" prefix turns off the system's own path cleanup, so the path must already be
  // absolute and use backslashes only: without make_preferred a forward slash would be taken as
  // part of a name.
  fs::path full = fs::absolute(p);
  full.make_preferred();
  return L"\\\\?\\" + full.wstring();
}

// Reads the whole file through the long form, so targets past MAX_PATH can be read too; sharing
// read and write lets it read the temporary file while the writer still holds it open.
std::string Slurp(const fs::path& p) {
  const HANDLE file = ::CreateFileW(LongForm(p).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Returns a marker instead of failing, so a missing file shows up as a plain mismatch in the
  // comparison that follows.
  if (file == INVALID_HANDLE_VALUE) return "<cannot open>";
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  ::CloseHandle(file);
  return bytes;
}

// CREATE_ALWAYS makes the file or truncates an existing one; no sharing is asked for, since
// nothing else has the file open while the test sets it up.
void Put(const fs::path& p, const std::string& bytes) {
  const HANDLE file =
      ::CreateFileW(LongForm(p).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // An ASSERT inside a void helper only returns from the helper; the calling test goes on and
  // fails later on the missing content.
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << NameOf(p);
  DWORD put = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  ::CloseHandle(file);
}

// Lists through the long form with a "\*" pattern; FindFirstFileW also returns "." and "..", which
// are skipped, and a folder that cannot be opened gives an empty list.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  // The search pattern has to be in long form as well, or folders deeper than MAX_PATH could not
  // be listed.
  const HANDLE search = ::FindFirstFileW((LongForm(folder) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring_view name(found.cFileName);
    if (name != L"." && name != L"..") names.push_back(Utf8FromWide(name));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  // Sorted so a comparison against an expected vector does not depend on the order the system
  // lists entries in.
  std::sort(names.begin(), names.end());
  return names;
}

// Whether this system lets an ordinary user make symbolic links (developer
// mode on Windows; wine maps them onto its own), for the cases about links.
bool MakeLink(const fs::path& link, const fs::path& target, bool folder) {
  // A folder link needs the directory flag; a file link is made with none.
  DWORD flags = folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
  flags |= 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  // Wine answers success without making anything: the link must be there.
  if (!::CreateSymbolicLinkW(link.c_str(), target.c_str(), flags)) return false;
  // Only the reparse-point attribute on the new name shows that a link was really made, since a
  // success answer alone is not taken as proof.
  const DWORD attributes = ::GetFileAttributesW(link.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}
#else
// An unopened file gives an empty string here rather than a marker, since nothing can be extracted
// from a buffer that was never opened.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream opens, truncates, writes and closes within the one statement; nothing is
// checked.
void Put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Unlike the Windows helper, directory_iterator throws for a folder it cannot open; it already
// leaves out "." and "..".
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(NameOf(e.path()));
  std::sort(names.begin(), names.end());
  return names;
}
#endif

#ifndef _WIN32
// Makes every write past `bytes` fail (EFBIG) for as long as it lives, the
// way a full disk does.
class TFileSizeLimit {
 public:
  // Saves the current limit before changing it so the destructor can restore it; SIGXFSZ is
  // ignored first, because its default action ends the process, while ignored it lets the write
  // fail with EFBIG. Only the soft limit is lowered, so raising it back later is allowed.
  explicit TFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Restores the limit before the signal handler, so no write can run into the limit while the
  // default action is back in place.
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, oldHandler_);
  }
  // A copy would restore the saved limit and handler a second time, after the first one had
  // already done so.
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  // The limits as they were before construction, hard limit included.
  rlimit saved_{};
  // Whatever signal() returned, put back unchanged by the destructor.
  void (*oldHandler_)(int) = nullptr;
};

#endif  // !_WIN32

// Open, Write and Commit all return an error_code, so ASSERT_FALSE means the step succeeded.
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
  // The temporary file sits in the target's folder, so the final rename stays on one file system.
  EXPECT_EQ(file.TemporaryPath().parent_path(), dir.path());
  // rfind with a start position of 0 can only match at the front, which makes it a starts-with
  // check.
  EXPECT_EQ(file.TemporaryPath().filename().string().rfind(".velmaro-", 0), 0u);
  EXPECT_EQ(Slurp(file.TemporaryPath()), "new contents");

  // After Commit the writer is closed, and the listing below shows the temporary name was renamed
  // onto the target rather than copied.
  ASSERT_FALSE(file.Commit());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(Slurp(target), "new contents");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"report.html"});
}

// Two starting states times three endings gives six runs, each in a folder of its own.
TEST(AtomicFileWriter, AnythingShortOfCommitLeavesTheTargetAndNoTemporaryFile) {
  enum class TEnd { Abandon, Destroy, MovedAwayAndDestroyed };
  for (const bool targetExists : {false, true}) {
    for (const TEnd end : {TEnd::Abandon, TEnd::Destroy, TEnd::MovedAwayAndDestroyed}) {
      // Traces as "targetExists/end", for example "1/2" for an existing target with a move
      // followed by destruction.
      SCOPED_TRACE(std::to_string(targetExists) + "/" + std::to_string(static_cast<int>(end)));
      test::TempDir dir;
      const fs::path target = dir.path() / "a.dxf";
      if (targetExists) Put(target, "kept");
      {
        TAtomicFileWriter file;
        ASSERT_FALSE(file.Open(target));
        ASSERT_FALSE(file.Write("half"));
        // Abandon discards the data explicitly; Destroy relies on the writer's destructor at the
        // end of the block instead.
        if (end == TEnd::Abandon) file.Abandon();
        // The moved-to writer still owns the temporary file and is destroyed first, then the
        // moved-from one, so the test also checks that the two of them clean up exactly once
        // between them.
        if (end == TEnd::MovedAwayAndDestroyed) {
          TAtomicFileWriter other(std::move(file));
          EXPECT_TRUE(other.IsOpen());
        }
      }
      // When no target existed, an empty folder shows that the temporary file was removed as well.
      if (targetExists) {
        EXPECT_EQ(Slurp(target), "kept");
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a.dxf"});
      } else {
        EXPECT_TRUE(Names(dir.path()).empty());
      }
    }
  }
}

#ifndef _WIN32
// Needs POSIX resource limits, which is why a different way of provoking a failing write is used
// on Windows.
TEST(AtomicFileWriter, FailingWriteLeavesTheTargetUntouched) {
  test::TempDir dir;
  const fs::path target = dir.path() / "points.shp";
  Put(target, "the old shapes");
  {
    TAtomicFileWriter file;
    ASSERT_FALSE(file.Open(target));
    std::error_code error;
    {
      // A 4096-byte limit against a 64 KiB write makes the write run past the limit.
      const TFileSizeLimit limit(4096);
      // The error is kept and the limit lifted before the writer is destroyed, so its cleanup runs
      // without the limit in force.
      error = file.Write(std::string(64 * 1024, 'x'));
    }
    // EFBIG arrives as errc::file_too_large, showing the write reports the system error rather
    // than a general failure.
    EXPECT_EQ(error, std::errc::file_too_large);
  }
  EXPECT_EQ(Slurp(target), "the old shapes");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"points.shp"});
}

#endif  // !_WIN32

TEST(AtomicFileWriter, FailingCommitLeavesTheTargetAndSaysWhichStep) {
  test::TempDir dir;
  // A folder with something in it cannot be replaced by a file.
  const fs::path target = dir.path() / "Images";
  fs::create_directory(target);
  Put(target / "photo.jpg", "jpeg");

  TAtomicFileWriter file;
  ASSERT_FALSE(file.Open(target));
  ASSERT_FALSE(file.Write("zip"));
  // Seeded with Write so the test can tell that Commit overwrote it.
  TAtomicFileWriter::TStep step = TAtomicFileWriter::TStep::Write;
  // An error_code converts to true when set, so EXPECT_TRUE means Commit failed here.
  EXPECT_TRUE(file.Commit(&step));
  EXPECT_EQ(step, TAtomicFileWriter::TStep::Create);
  EXPECT_EQ(Slurp(target / "photo.jpg"), "jpeg");
  // Only the folder remains, so the failed Commit also removed its temporary file.
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"Images"});
}

TEST(AtomicFileWriter, OpenFailsWithoutLeavingAnything) {
  test::TempDir dir;
  TAtomicFileWriter file;
  // A missing parent folder is reported as no_such_file_or_directory and leaves the writer closed.
  EXPECT_EQ(file.Open(dir.path() / "missing" / "a.txt"), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(file.IsOpen());
  // Commit on a writer that was never opened returns an error instead of creating anything.
  EXPECT_TRUE(file.Commit());  // nothing to commit
  EXPECT_TRUE(Names(dir.path()).empty());

  ASSERT_FALSE(file.Open(dir.path() / "a.txt"));
  // A second Open while one file is still open fails rather than dropping the first.
  EXPECT_TRUE(file.Open(dir.path() / "b.txt")) << "one file at a time";
}

TEST(AtomicFileWriter, TargetNamesUpToTheLengthLimit) {
  // 255 is the usual per-name limit; the name is length minus four 'n' characters plus ".zip", so
  // 255 gives 251 + 4 = 255.
  for (const size_t length : {size_t{200}, size_t{250}, size_t{255}}) {
    SCOPED_TRACE(length);
    test::TempDir dir;
    const std::string name = std::string(length - 4, 'n') + ".zip";
    const fs::path target = dir.path() / name;
    TAtomicFileWriter file;
    ASSERT_FALSE(file.Open(target));
    // The temporary name stays short whatever the target's length, so it can never exceed the
    // per-name limit; a temporary name built as target plus suffix would, for a 255-character
    // target.
    EXPECT_LT(file.TemporaryPath().filename().string().size(), 64u);
    ASSERT_FALSE(file.Write("PK"));
    ASSERT_FALSE(file.Commit());
    EXPECT_EQ(Slurp(target), "PK");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{name});
  }
}

// Eight bytes are written, Position reports 8, and the seek to 0 lets "HEAD" overwrite the four
// dots: writing after a seek overwrites in place, neither inserting nor truncating.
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

TEST(FolderListing, NamesAndKindsAtAnyDepth) {
  test::TempDir dir;
  // Five levels of 60 characters: past the classic 260 on every system.
  fs::path deep = dir.path();
  // 'a' to 'e' makes five levels, each adding 60 characters and a separator to the path.
  for (char c = 'a'; c < 'f'; ++c) {
    deep /= std::string(60, c);
    // CreateFolder takes a POSIX-style mode and returns an error_code, false on success.
    ASSERT_FALSE(CreateFolder(deep, 0700)) << NameOf(deep);
  }
  // With 5 × 61 = 305 characters from the levels alone, the path passes 300 whatever the temp base
  // is.
  ASSERT_GT(deep.native().size(), 300u);
  ASSERT_FALSE(CreateFolder(deep / "sub", 0700));
  Put(deep / "file.txt", "abc");
  // The u8 literal is char8_t text, which fs::path reads as UTF-8 on every platform.
  Put(deep / u8"\u00e9kezet \u0151.txt", "");
#ifndef _WIN32
  // Made by the test only on POSIX, so only there is a link expected in the listing.
  fs::create_directory_symlink(deep / "sub", deep / "link");
#endif

  std::vector<TFolderListingEntry> entries;
  ASSERT_FALSE(ListFolderEntries(deep, entries));
  // Sorted by the bytes of Name; the accented name begins with a byte above 0x7F and so comes
  // last.
  std::sort(entries.begin(), entries.end(),
            [](const TFolderListingEntry& a, const TFolderListingEntry& b) { return a.Name < b.Name; });
  struct Expected {
    const char* Name;
    TFileKind Kind;
  };
  std::vector<Expected> expected = {{"file.txt", TFileKind::Regular}};
#ifndef _WIN32
  expected.push_back({"link", TFileKind::SymbolicLink});
#endif
  expected.push_back({"sub", TFileKind::Directory});
  // The name written above, as the UTF-8 bytes that TFolderListingEntry::Name is expected to hold.
  expected.push_back({"\xC3\xA9kezet \xC5\x91.txt", TFileKind::Regular});
  ASSERT_EQ(entries.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].Name);
    EXPECT_EQ(entries[i].Name, expected[i].Name);
    EXPECT_EQ(entries[i].Kind, expected[i].Kind);
  }

  // The vector still holds the earlier entries here, so this also checks that a failed listing
  // empties it.
  EXPECT_TRUE(ListFolderEntries(deep / "missing", entries));
  EXPECT_TRUE(entries.empty());
}

#ifndef _WIN32
TEST(AtomicFileWriter, PermissionsAndTimeCarryOverToTheTarget) {
  test::TempDir dir;
  const fs::path target = dir.path() / "copy.jpg";
  // A umask of 022 clears only group and other write, so 0640 & ~022 is still 0640 and the mode
  // asked for must come through unchanged.
  const mode_t oldMask = ::umask(022);
  TAtomicFileWriter file;
  // The extra arguments are a suffix for the temporary name and a mode; the umask is changed only
  // around Open, where the temporary file is made.
  ASSERT_FALSE(file.Open(target, ".part", 0640));
  ::umask(oldMask);
  ASSERT_FALSE(file.Write("jpeg"));
  // Seconds since the epoch plus nanoseconds; the 250 ms part shows sub-second time survives the
  // rename.
  const TFileTime time{1'600'000'000, 250'000'000};
  // Set on the writer before Commit, and expected on the target after it.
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
    // Both a file and a folder, since their times may be set through different calls.
    for (const fs::path& path : {file, folder}) {
      SCOPED_TRACE(path.string() + " " + std::to_string(want.Seconds));
      ASSERT_FALSE(SetModifiedTime(path, want));
      TFileTime got;
      ASSERT_FALSE(GetModifiedTime(path, got));
      EXPECT_EQ(got, want);
    }
  }
  TFileTime ignored;
  // Setting and reading a missing path both report no_such_file_or_directory instead of creating
  // anything.
  EXPECT_EQ(SetModifiedTime(dir.path() / "missing", {1, 0}), std::errc::no_such_file_or_directory);
  EXPECT_EQ(GetModifiedTime(dir.path() / "missing", ignored), std::errc::no_such_file_or_directory);
}

TEST(FileStatus, TellsLinksFromWhatTheyLeadTo) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "real");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
  Put(dir.path() / "file", "abc");

  // LinkStatus describes a link itself; FollowedStatus describes what it leads to.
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
  // The folder was made by this process, so it belongs to the effective user.
  EXPECT_TRUE(real.OwnedByUser);

  // An existing folder and an existing file both give file_exists; the kind of the thing in the
  // way is not told apart.
  EXPECT_EQ(CreateFolder(dir.path() / "real", 0700), std::errc::file_exists);
  EXPECT_EQ(CreateFolder(dir.path() / "file", 0700), std::errc::file_exists);
  EXPECT_FALSE(CreateFolder(dir.path() / "new", 0700));
}

TEST(InputFile, RefusesLinksWhenAskedAndNeverWaitsOnAPipe) {
  test::TempDir dir;
  Put(dir.path() / "data.raw", "0123456789");
  fs::create_symlink(dir.path() / "data.raw", dir.path() / "link.raw");
  // A FIFO, opening which would block until a writer appears.
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);

  TInputFile in;
  // By default links are followed: SizeAtOpen is the 10 bytes of the target.
  ASSERT_FALSE(in.Open(dir.path() / "link.raw"));
  EXPECT_EQ(in.SizeAtOpen(), 10u);
  // With TLinks::Refuse a link is rejected with the ELOOP counterpart,
  // too_many_symbolic_link_levels.
  EXPECT_EQ(in.Open(dir.path() / "link.raw", TInputFile::TLinks::Refuse), std::errc::too_many_symbolic_link_levels);
  // The FIFO is refused with invalid_argument and the call returns at once, so it never waits for
  // a writer.
  EXPECT_EQ(in.Open(dir.path() / "pipe"), std::errc::invalid_argument);
  EXPECT_EQ(in.Open(dir.path()), std::errc::invalid_argument);

  // Open on an object that was used before replaces what it held.
  ASSERT_FALSE(in.Open(dir.path() / "data.raw", TInputFile::TLinks::Refuse));
  char buf[16];
  size_t got = 0;
  // Seeking to 6 leaves "6789", four of the ten bytes.
  ASSERT_FALSE(in.Seek(6));
  ASSERT_FALSE(in.Read(buf, sizeof buf, got));
  EXPECT_EQ(std::string(buf, got), "6789");
  // At the end of the file Read succeeds with got set to 0, not with an error.
  ASSERT_FALSE(in.Read(buf, sizeof buf, got));
  EXPECT_EQ(got, 0u);
}

// The environment variable `name` set to `value` (or removed) for a scope.
class TScopedEnv {
 public:
  // The old value is copied before the variable is changed, since the pointer getenv returned need
  // not outlive setenv; a null value removes the variable instead of setting it.
  TScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  // Puts back the saved value, or removes the variable if it had none, so a variable that was
  // empty before comes back empty.
  ~TScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name passed in must live as long as the object; the tests
  // pass literals.
  const char* name_;
  // Empty when the variable did not exist, which is distinct from a variable holding "".
  std::optional<std::string> old_;
};

TEST(PrivateFolder, TempBaseTakesTempThenTmp) {
  {
    const TScopedEnv temp("TEMP", "/first");
    const TScopedEnv tmp("TMP", "/second");
    // With both set, TEMP wins.
    EXPECT_EQ(TempBase(), fs::path("/first"));
  }
  {
    // An empty TEMP is passed over as if unset, and TMP is used.
    const TScopedEnv temp("TEMP", "");
    const TScopedEnv tmp("TMP", "/second");
    EXPECT_EQ(TempBase(), fs::path("/second"));
  }
  // Both removed for the rest of the test; destruction in reverse order restores TMP before TEMP.
  const TScopedEnv temp("TEMP", nullptr);
  const TScopedEnv tmp("TMP", nullptr);
  // With neither set there is still a base to fall back on.
  EXPECT_FALSE(TempBase().empty());
}

TEST(PrivateFolder, SharedBaseGetsAPerUserName) {
  test::TempDir dir;
  const fs::path own = dir.path() / "own";
  const fs::path shared = dir.path() / "shared";
  fs::create_directory(own);
  fs::create_directory(shared);
  // owner_all gives 0700: a folder only this user can use.
  fs::permissions(own, fs::perms::owner_all);
  // World-writable with the sticky bit, the usual shape of a shared temporary folder.
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  EXPECT_EQ(PerUserFolderName(own, "Velmaro_Survey_Report"), "Velmaro_Survey_Report");
  // A shared base gets the effective user id appended, so users do not collide on one name.
  EXPECT_EQ(PerUserFolderName(shared, "Velmaro_Survey_Report"), "Velmaro_Survey_Report_" + std::to_string(::geteuid()));
  // A base that cannot be examined is treated like a shared one.
  EXPECT_EQ(PerUserFolderName(dir.path() / "missing", "W"), "W_" + std::to_string(::geteuid()));
}

TEST(PrivateFolder, AcceptsOnlyARealFolderOfThisUser) {
  struct TCase {
    const char* name;
    // Captureless lambdas convert to this plain function pointer.
    void (*prepare)(const fs::path& folder, const fs::path& elsewhere);
    TPrivateFolderRefusal refusal;
    bool needsRoot;
  };
  const TCase cases[] = {
      {"new", [](const fs::path&, const fs::path&) {}, TPrivateFolderRefusal::None, false},
      {"own and open to others",
       [](const fs::path& f, const fs::path&) {
         fs::create_directory(f);
         // Open to everyone, yet still accepted; the check further down shows MakePrivateFolder
         // narrows it to 0700.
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
      {"a file", [](const fs::path& f, const fs::path&) { Put(f, "x"); }, TPrivateFolderRefusal::NotAFolder, false},
      {"another user's folder",
       [](const fs::path& f, const fs::path&) {
         fs::create_directory(f);
         // Giving a folder to another user needs root, hence needsRoot; an ASSERT here returns
         // only from the lambda.
         ASSERT_EQ(::chown(f.c_str(), 12345, 12345), 0);
       },
       TPrivateFolderRefusal::OtherOwner, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Skipped by hand with a printed note, since GTEST_SKIP would end the whole test and drop the
    // remaining cases.
    if (c.needsRoot && ::geteuid() != 0) {
      std::cout << "[  SKIPPED ] \"" << c.name << "\" needs root to give a folder away\n";
      continue;
    }
    test::TempDir dir;
    const fs::path folder = dir.path() / "Velmaro_Survey_Report";
    const fs::path elsewhere = dir.path() / "elsewhere";
    c.prepare(folder, elsewhere);
    const TPrivateFolderResult result = MakePrivateFolder(folder);
    // Every case expects a clear Error, refusals included: a refusal is a result, not a failure to
    // check.
    EXPECT_FALSE(result.Error) << result.Error.message();
    EXPECT_EQ(result.Refusal, c.refusal);
    // Ok holds exactly when the refusal is None.
    EXPECT_EQ(result.Ok(), c.refusal == TPrivateFolderRefusal::None);
    if (result.Ok()) {
      TFileStatus st;
      ASSERT_FALSE(LinkStatus(folder, st));
      EXPECT_EQ(st.Kind, TFileKind::Directory);
      // Holds for the open-to-everyone case as well, so an accepted folder leaves with mode 0700.
      EXPECT_EQ(st.Permissions, 0700u);
    }
    // A refused name is left as it was found.
    if (c.refusal == TPrivateFolderRefusal::SymbolicLink) {
      // Holds for the dangling link too: a refused link is neither removed nor followed.
      EXPECT_TRUE(fs::is_symlink(folder));
    }
  }
}

TEST(PrivateFolder, UniqueFoldersAreNewAndPrivate) {
  test::TempDir dir;
  fs::path a, b;
  // Returns a bool and fills the path; two calls with one prefix must give two distinct new
  // folders.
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
  // A missing parent gives false instead of making the chain of folders.
  EXPECT_FALSE(MakeUniquePrivateFolder(dir.path() / "missing" / "x-", none));
}

#endif  // !_WIN32

TEST(LocalTime, ConvertsBothWays) {
  // Each instant goes to local time and back; ToLocalTime fills tm_isdst, which lets FromLocalTime
  // pick the right moment in the hour that repeats in autumn.
  for (const std::time_t t : {std::time_t{0}, std::time_t{951'782'400}, std::time_t{1'711'846'800},
                              std::time_t{1'729'990'800}, std::time_t{4'102'444'800}}) {
    SCOPED_TRACE(t);
    std::tm local{};
    ASSERT_TRUE(ToLocalTime(t, local));
    EXPECT_EQ(FromLocalTime(local), t);
  }
}

#ifdef _WIN32

// Keeps a file's read-only mark for a scope and takes it off again, so the
// folder can be cleaned up.
class TReadOnlyFile {
 public:
  // Sets the read-only attribute, replacing the file's other attributes, for as long as the object
  // lives.
  explicit TReadOnlyFile(const fs::path& p) : path_(p) {
    ::SetFileAttributesW(LongForm(path_).c_str(), FILE_ATTRIBUTE_READONLY);
  }
  // Cleared again at scope end so the temporary folder can be deleted.
  ~TReadOnlyFile() { ::SetFileAttributesW(LongForm(path_).c_str(), FILE_ATTRIBUTE_NORMAL); }
  TReadOnlyFile(const TReadOnlyFile&) = delete;
  TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;

 private:
  fs::path path_;
};

TEST(AtomicFileWriter, ReplacesFilesUnderHungarianAndLongNames) {
  test::TempDir dir;
  // A chain of folders that takes the whole path well past MAX_PATH.
  fs::path deep = dir.path();
  // Six levels of 50 characters add 6 × 51 = 306 characters to the path.
  for (int i = 0; i < 6; ++i) {
    deep /= std::string(50, static_cast<char>('a' + i));
    // Each level is made through the long form, since the plain call cannot make folders past
    // MAX_PATH.
    ASSERT_TRUE(::CreateDirectoryW(LongForm(deep).c_str(), nullptr));
  }
  ASSERT_GT(deep.wstring().size(), size_t{MAX_PATH});
  // Each case gets a folder of its own, so the listing check below sees only that case's file.
  fs::create_directory(dir.path() / "1");
  fs::create_directory(dir.path() / "2");
  const struct {
    const char* name;
    fs::path target;
  } cases[] = {
      {"Hungarian", dir.path() / "1" / fs::path(u8"Árvíztűrő tükörfúrógép.mjk.html")},
      {"outside the BMP", dir.path() / "2" / fs::path(u8"jegyzet \U0001F4D0.txt")},
      {"long path", deep / fs::path(u8"Mérés 2023.dxf")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Put(c.target, "old");
    TAtomicFileWriter file;
    ASSERT_FALSE(file.Open(c.target));
    ASSERT_FALSE(file.Write("new contents"));
    EXPECT_EQ(Slurp(c.target), "old");
    ASSERT_FALSE(file.Commit());
    EXPECT_EQ(Slurp(c.target), "new contents");
    // Only the target is left, so no temporary file remains under any of these names.
    EXPECT_EQ(Names(c.target.parent_path()), std::vector<std::string>{NameOf(c.target)});
  }
}

TEST(AtomicFileWriter, FailedWriteLeavesTheTargetAndNoTemporaryFile) {
  test::TempDir dir;
  const fs::path target = dir.path() / "points.shp";
  Put(target, "the old shapes");
  {
    TAtomicFileWriter file;
    ASSERT_FALSE(file.Open(target));
    // No file system holds a file that reaches this far: the seek or else
    // the write fails, as a full disk would.
    std::error_code error = file.SeekTo(uint64_t{1} << 62);
    // Written only if the seek went through, so whichever step fails is the one whose error is
    // checked.
    if (!error) error = file.Write(std::string(4096, 'x'));
    EXPECT_TRUE(error);
  }
  EXPECT_EQ(Slurp(target), "the old shapes");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"points.shp"});
}

TEST(AtomicFileWriter, CommitOntoAReadOnlyTargetFailsCleanly) {
  test::TempDir dir;
  const fs::path target = dir.path() / "report.html";
  Put(target, "kept");
  // Kept read-only until the end of the test, after the commit has been tried.
  const TReadOnlyFile readOnly(target);
  TAtomicFileWriter file;
  ASSERT_FALSE(file.Open(target));
  ASSERT_FALSE(file.Write("new"));
  TAtomicFileWriter::TStep step = TAtomicFileWriter::TStep::Write;
  // A read-only target turns the replace into permission_denied, reported under the Create step.
  EXPECT_EQ(file.Commit(&step), std::errc::permission_denied);
  EXPECT_EQ(step, TAtomicFileWriter::TStep::Create);
  // Even a failed Commit closes the writer, and the listing below shows its temporary file gone.
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(Slurp(target), "kept");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"report.html"});
}

TEST(AtomicFileWriter, TimeCarriesOverToTheTarget) {
  test::TempDir dir;
  const fs::path target = dir.path() / "copy.jpg";
  TAtomicFileWriter file;
  ASSERT_FALSE(file.Open(target, ".part", 0640));
  // The last five characters of the temporary name are ".part": the suffix goes at the very end.
  EXPECT_EQ(NameOf(file.TemporaryPath()).substr(NameOf(file.TemporaryPath()).size() - 5), ".part");
  ASSERT_FALSE(file.Write("jpeg"));
  const TFileTime time{1'600'000'000, 250'000'000};
  ASSERT_FALSE(file.SetModifiedTime(time));
  ASSERT_FALSE(file.Commit());
  TFileStatus st;
  ASSERT_FALSE(LinkStatus(target, st));
  EXPECT_EQ(st.ModifiedTime, time);
  // 0640 was asked for, but the target reports 0644, the same as any writable file here.
  EXPECT_EQ(st.Permissions, 0644u) << "the mode has no counterpart on Windows";
}

TEST(FileTimes, SetAndGetRoundTripIn100NanosecondSteps) {
  const struct {
    TFileTime set;
    TFileTime got;
  } cases[] = {
      {{0, 0}, {0, 0}},  // the epoch itself
      {{1'700'000'000, 123'456'700}, {1'700'000'000, 123'456'700}},
      {{1'700'000'000, 123'456'789}, {1'700'000'000, 123'456'700}},  // below 100 ns dropped
      {{951'782'400, 0}, {951'782'400, 0}},                          // 2000-02-29
      {{4'102'444'800, 500}, {4'102'444'800, 500}},                  // 2100-01-01
      {{-1'577'923'200, 100}, {-1'577'923'200, 100}},                // 1920, before the epoch
  };
  test::TempDir dir;
  const fs::path file = dir.path() / "f";
  const fs::path folder = dir.path() / "d";
  Put(file, "x");
  fs::create_directory(folder);
  for (const auto& c : cases) {
    for (const fs::path& path : {file, folder}) {
      SCOPED_TRACE(NameOf(path) + " " + std::to_string(c.set.Seconds));
      ASSERT_FALSE(SetModifiedTime(path, c.set));
      TFileTime got;
      ASSERT_FALSE(GetModifiedTime(path, got));
      EXPECT_EQ(got, c.got);
    }
  }
  TFileTime ignored;
  // One second before the earliest moment a FILETIME can hold, which lies 11'644'473'600 seconds
  // before the Unix epoch, so it is refused with invalid_argument.
  EXPECT_EQ(SetModifiedTime(file, {-11'644'473'601, 0}), std::errc::invalid_argument) << "before 1601";
  EXPECT_EQ(SetModifiedTime(dir.path() / "missing", {1, 0}), std::errc::no_such_file_or_directory);
  EXPECT_EQ(GetModifiedTime(dir.path() / "missing", ignored), std::errc::no_such_file_or_directory);
}

TEST(FileStatus, TellsFilesFromFoldersAndKnowsTheirIdentity) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "real");
  Put(dir.path() / "file", "abc");
  Put(dir.path() / "locked", "");
  const TReadOnlyFile readOnly(dir.path() / "locked");

  TFileStatus real, again, file, locked;
  ASSERT_FALSE(LinkStatus(dir.path() / "real", real));
  // A path through ".." leading back to the same folder has the same Identity.
  ASSERT_FALSE(FollowedStatus(dir.path() / "real" / ".." / "real", again));
  ASSERT_FALSE(LinkStatus(dir.path() / "file", file));
  ASSERT_FALSE(LinkStatus(dir.path() / "locked", locked));
  EXPECT_EQ(real.Kind, TFileKind::Directory);
  EXPECT_EQ(file.Kind, TFileKind::Regular);
  EXPECT_EQ(file.Size, 3u);
  EXPECT_EQ(again.Identity, real.Identity);
  EXPECT_NE(file.Identity, real.Identity);
  // Two different files have different identities, even in one folder.
  EXPECT_NE(file.Identity, locked.Identity);
  // Permissions are made up from the attributes: 0755 for folders, 0644 for writable files, 0444
  // for read-only ones.
  EXPECT_EQ(real.Permissions, 0755u);
  EXPECT_EQ(file.Permissions, 0644u);
  EXPECT_EQ(locked.Permissions, 0444u);
  EXPECT_TRUE(real.OwnedByUser);
  TFileStatus missing;
  EXPECT_EQ(LinkStatus(dir.path() / "missing", missing), std::errc::no_such_file_or_directory);

  EXPECT_EQ(CreateFolder(dir.path() / "real", 0700), std::errc::file_exists);
  EXPECT_EQ(CreateFolder(dir.path() / "file", 0700), std::errc::file_exists);
  // A non-ASCII folder name, checked afterwards through std::filesystem.
  EXPECT_FALSE(CreateFolder(dir.path() / fs::path(u8"új mappa"), 0700));
  EXPECT_TRUE(fs::is_directory(dir.path() / fs::path(u8"új mappa")));
}

TEST(FileStatus, LinksAreReportedAsLinksNotFollowed) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "real");
  Put(dir.path() / "data.raw", "0123456789");
  // Either kind of link failing skips the test, since the cases below need both.
  if (!MakeLink(dir.path() / "link", dir.path() / "real", true) ||
      !MakeLink(dir.path() / "link.raw", dir.path() / "data.raw", false))
    GTEST_SKIP() << "this system does not let the user make symbolic links";
  TFileStatus real, link, followed;
  ASSERT_FALSE(LinkStatus(dir.path() / "real", real));
  ASSERT_FALSE(LinkStatus(dir.path() / "link", link));
  ASSERT_FALSE(FollowedStatus(dir.path() / "link", followed));
  EXPECT_EQ(link.Kind, TFileKind::SymbolicLink);
  EXPECT_EQ(followed.Kind, TFileKind::Directory);
  EXPECT_EQ(followed.Identity, real.Identity);
  EXPECT_NE(link.Identity, real.Identity);

  TInputFile in;
  // As on POSIX, links are followed by default and give the target's size.
  ASSERT_FALSE(in.Open(dir.path() / "link.raw"));
  EXPECT_EQ(in.SizeAtOpen(), 10u);
  EXPECT_EQ(in.Open(dir.path() / "link.raw", TInputFile::TLinks::Refuse), std::errc::too_many_symbolic_link_levels);
  // A link in the place of the folder is refused, just as on POSIX.
  EXPECT_EQ(MakePrivateFolder(dir.path() / "link").Refusal, TPrivateFolderRefusal::SymbolicLink);
}

TEST(FileStatus, OnlyProgramFilesCanBeRun) {
  test::TempDir dir;
  // A folder whose name looks like a program, which must still not count as one.
  fs::create_directory(dir.path() / "folder.exe");
  const struct {
    const char* name;
    bool runnable;
  } cases[] = {{"msedge.exe", true}, {"CHROME.EXE", true}, {"tool.com", true}, {"setup.bat", true},
               {"run.Cmd", true},    {"notes.txt", false}, {"exe", false},     {"browser.exe.lnk", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every file gets the same two bytes, so only the name can make a difference.
    Put(dir.path() / c.name, "MZ");
    EXPECT_EQ(CanExecute(dir.path() / c.name), c.runnable);
  }
  // A folder and a missing path are never runnable, whatever their names.
  EXPECT_FALSE(CanExecute(dir.path() / "folder.exe"));
  EXPECT_FALSE(CanExecute(dir.path() / "missing.exe"));
}

TEST(InputFile, ReadsFilesAndRefusesFoldersAndDevices) {
  test::TempDir dir;
  Put(dir.path() / "data.raw", "0123456789");
  Put(dir.path() / "locked.raw", "x");
  const TReadOnlyFile readOnly(dir.path() / "locked.raw");

  TInputFile in;
  EXPECT_EQ(in.Open(dir.path()), std::errc::invalid_argument);
  // The NUL device is refused like a folder, with invalid_argument.
  EXPECT_EQ(in.Open("NUL"), std::errc::invalid_argument);
  EXPECT_EQ(in.Open(dir.path() / "missing.raw"), std::errc::no_such_file_or_directory);
  // After only failed opens, nothing is open.
  EXPECT_FALSE(in.IsOpen());

  ASSERT_FALSE(in.Open(dir.path() / "locked.raw"));
  // A read-only file can still be opened for reading, and reports 0444.
  EXPECT_EQ(in.PermissionsAtOpen(), 0444u);
  ASSERT_FALSE(in.Open(dir.path() / "data.raw", TInputFile::TLinks::Refuse));
  EXPECT_EQ(in.SizeAtOpen(), 10u);
  EXPECT_EQ(in.PermissionsAtOpen(), 0644u);
  // Reading does not lock the file: it can be renamed meanwhile, as elsewhere.
  EXPECT_TRUE(::MoveFileW(LongForm(dir.path() / "data.raw").c_str(), LongForm(dir.path() / "moved.raw").c_str()));
  char buf[16];
  size_t got = 0;
  ASSERT_FALSE(in.Seek(6));
  ASSERT_FALSE(in.Read(buf, sizeof buf, got));
  EXPECT_EQ(std::string(buf, got), "6789");
  ASSERT_FALSE(in.Read(buf, sizeof buf, got));
  EXPECT_EQ(got, 0u);
  in.Close();
}

// The environment variable `name` set to `value` (or removed) for a scope.
class TScopedEnv {
 public:
  // 32768 characters is the upper bound of a variable's value; n is the length without the
  // terminator when the value fits, and 0 or a larger number means nothing is saved.
  TScopedEnv(const wchar_t* name, const wchar_t* value) : name_(name) {
    wchar_t old[32768];
    const DWORD n = ::GetEnvironmentVariableW(name, old, 32768);
    if (n > 0 && n < 32768) old_ = std::wstring(old, n);
    ::SetEnvironmentVariableW(name, value);
  }
  // SetEnvironmentVariableW with a null value deletes the variable.
  ~TScopedEnv() { ::SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};

TEST(PrivateFolder, TempBaseTakesTempThenTmpThenTheSystemFolder) {
  {
    const TScopedEnv temp(L"TEMP", L"C:\\first");
    const TScopedEnv tmp(L"TMP", L"C:\\second");
    EXPECT_EQ(TempBase(), fs::path(L"C:\\first"));
  }
  {
    const TScopedEnv temp(L"TEMP", L"");
    const TScopedEnv tmp(L"TMP", L"C:\\M\u00e9r\u00e9s");
    // An empty TEMP falls through to TMP, and a non-ASCII value comes back unchanged.
    EXPECT_EQ(TempBase(), fs::path(L"C:\\M\u00e9r\u00e9s"));
  }
  const TScopedEnv temp(L"TEMP", nullptr);
  const TScopedEnv tmp(L"TMP", nullptr);
  const fs::path base = TempBase();
  EXPECT_TRUE(base.is_absolute()) << NameOf(base);
  // has_filename is false for a path ending in a separator, so the fallback base has none.
  EXPECT_TRUE(base.has_filename()) << "no closing separator";
}

TEST(PrivateFolder, TheNameIsTheSameForEveryUser) {
  // On Windows the name gets no suffix for the user.
  EXPECT_EQ(PerUserFolderName(TempBase(), "Velmaro_Survey_Report"), "Velmaro_Survey_Report");
}

TEST(PrivateFolder, AcceptsOnlyARealFolderAndOpensANewOneToThisUserOnly) {
  test::TempDir dir;
  const fs::path folder = dir.path() / "Velmaro_Survey_Report";
  TPrivateFolderResult made = MakePrivateFolder(folder);
  EXPECT_TRUE(made.Ok()) << made.Error.message();
  EXPECT_TRUE(fs::is_directory(folder));
  // A second call on the now-existing folder accepts it as it is.
  made = MakePrivateFolder(folder);
  EXPECT_TRUE(made.Ok()) << "an existing folder is taken as it is";

  // A new folder does not take over what the folder above passes on: its
  // access list holds this user and the system, nothing inherited.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL acl = nullptr;
  // Reads only the folder's access list; acl points into descriptor, which is released with
  // LocalFree at the end.
  ASSERT_EQ(::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                                    nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_NE(acl, nullptr);
  HANDLE token = nullptr;
  ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
  // Room for TOKEN_USER and the SID that follows it, aligned for the struct.
  alignas(TOKEN_USER) unsigned char userBuffer[256] = {};
  DWORD size = 0;
  ASSERT_TRUE(::GetTokenInformation(token, TokenUser, userBuffer, sizeof userBuffer, &size));
  ::CloseHandle(token);
  const PSID user = reinterpret_cast<TOKEN_USER*>(userBuffer)->User.Sid;
  // Exactly two entries: the user and the system account.
  EXPECT_EQ(acl->AceCount, 2);
  bool userFound = false;
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(::GetAce(acl, i, &ace));
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(allowed->Header.AceFlags & INHERITED_ACE, 0);
    // The SID of an ACCESS_ALLOWED_ACE begins at its SidStart field.
    const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    userFound = userFound || ::EqualSid(sid, user);
    // Each entry must belong to either this user or the local system account.
    EXPECT_TRUE(::EqualSid(sid, user) || ::IsWellKnownSid(sid, WinLocalSystemSid));
  }
  EXPECT_TRUE(userFound);
  ::LocalFree(descriptor);

  Put(dir.path() / "a file", "x");
  EXPECT_EQ(MakePrivateFolder(dir.path() / "a file").Refusal, TPrivateFolderRefusal::NotAFolder);
  // A missing parent comes back as an Error, not as a refusal.
  EXPECT_EQ(MakePrivateFolder(dir.path() / "missing" / "x").Error, std::errc::no_such_file_or_directory);
}

TEST(PrivateFolder, UniqueFoldersAreNew) {
  test::TempDir dir;
  fs::path a, b;
  ASSERT_TRUE(MakeUniquePrivateFolder(dir.path() / "velmaro-db-", a));
  ASSERT_TRUE(MakeUniquePrivateFolder(dir.path() / "velmaro-db-", b));
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), dir.path());
  EXPECT_EQ(NameOf(a).rfind("velmaro-db-", 0), 0u);
  TFileStatus st;
  ASSERT_FALSE(LinkStatus(a, st));
  EXPECT_EQ(st.Kind, TFileKind::Directory);
  fs::path none;
  EXPECT_FALSE(MakeUniquePrivateFolder(dir.path() / "missing" / "x-", none));
}

TEST(ProgramFolder, IsTheFolderOfTheRunningProgram) {
  const fs::path folder = ExecutableDir();
  EXPECT_TRUE(folder.is_absolute());
  // The test program's own name, taken from its first argument, without folder or extension.
  const std::wstring self = fs::path(__wargv[0]).stem().wstring();
  bool found = false;
  for (const auto& e : fs::directory_iterator(folder))
    found = found || (e.path().stem().wstring() == self && e.path().extension() == ".exe");
  EXPECT_TRUE(found) << NameOf(folder);
}

TEST(Win32Error, WindowsErrorsBecomeTheirErrnoCounterparts) {
  const struct {
    DWORD windows;
    std::errc portable;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, std::errc::no_such_file_or_directory},
      {ERROR_PATH_NOT_FOUND, std::errc::no_such_file_or_directory},
      {ERROR_FILE_EXISTS, std::errc::file_exists},
      {ERROR_ALREADY_EXISTS, std::errc::file_exists},
      {ERROR_ACCESS_DENIED, std::errc::permission_denied},
      {ERROR_DISK_FULL, std::errc::no_space_on_device},
      {ERROR_HANDLE_DISK_FULL, std::errc::no_space_on_device},
      {ERROR_WRITE_PROTECT, std::errc::read_only_file_system},
      {ERROR_SHARING_VIOLATION, std::errc::device_or_resource_busy},
      {ERROR_DIRECTORY, std::errc::not_a_directory},
      {ERROR_DIR_NOT_EMPTY, std::errc::directory_not_empty},
      {ERROR_FILENAME_EXCED_RANGE, std::errc::filename_too_long},
      {ERROR_INVALID_NAME, std::errc::invalid_argument},
      {ERROR_NOT_SAME_DEVICE, std::errc::cross_device_link},
      {ERROR_CANT_RESOLVE_FILENAME, std::errc::too_many_symbolic_link_levels},
      {ERROR_BAD_EXE_FORMAT, std::errc::executable_format_error},
      {ERROR_CRC, std::errc::io_error},  // no counterpart
      {0xDEADu, std::errc::io_error},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.windows);
    const std::error_code error = Win32ErrorCode(c.windows);
    EXPECT_EQ(error, c.portable);
    // The results are in generic_category, so they compare equal to std::errc just as POSIX errors
    // do.
    EXPECT_EQ(&error.category(), &std::generic_category());
  }
  // ERROR_SUCCESS gives an empty error_code.
  EXPECT_FALSE(Win32ErrorCode(ERROR_SUCCESS));
  ::SetLastError(ERROR_FILE_NOT_FOUND);
  // LastWin32Error maps whatever GetLastError holds at the time.
  EXPECT_EQ(LastWin32Error(), std::errc::no_such_file_or_directory);
}

TEST(WideText, Utf8AndUtf16RoundTrip) {
  const struct {
    std::string_view utf8;
    std::wstring_view wide;
  } cases[] = {
      {"", L""},
      {"plain", L"plain"},
      {"\xC3\x81rv\xC3\xADzt\xC5\xB1r\xC5\x91 t\xC3\xBCk\xC3\xB6rf\xC3\xBAr\xC3\xB3g\xC3\xA9p",
       L"\u00C1rv\u00EDzt\u0171r\u0151 t\u00FCk\u00F6rf\u00FAr\u00F3g\u00E9p"},
      {"\xE2\x82\xAC", L"\u20AC"},
      {"\xF0\x9F\x93\x90 jegyzet", L"\xD83D\xDCD0 jegyzet"},  // outside the BMP: a surrogate pair
      {std::string_view("a\0b", 3), std::wstring_view(L"a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.utf8));
    EXPECT_EQ(WideFromUtf8(c.utf8), c.wide);
    EXPECT_EQ(Utf8FromWide(c.wide), c.utf8);
  }
  // Broken input turns into replacement characters, never into an error.
  EXPECT_EQ(WideFromUtf8("a\xC3"), L"a\uFFFD");
  EXPECT_EQ(WideFromUtf8("\xFF"), L"\uFFFD");
  // Each byte of a broken sequence counts, as in paths (the system's own
  // conversion would give one U+FFFD for some of these).
  EXPECT_EQ(WideFromUtf8("\xE2\x82"
                         "A"),
            L"\uFFFD\uFFFDA");
  // Three bytes of a cut four-byte sequence give three replacement characters.
  EXPECT_EQ(WideFromUtf8("\xF0\x9F\x93"), L"\uFFFD\uFFFD\uFFFD");
  // An unpaired high surrogate becomes one replacement character, in its three-byte UTF-8 form.
  EXPECT_EQ(Utf8FromWide(std::wstring_view(L"x\xD800", 2)), "x\xEF\xBF\xBD");
}

TEST(WideText, ExtendedPathLiftsTheLengthLimit) {
  const std::wstring longName(300, L'n');
  const struct {
    std::wstring path;
    std::wstring extended;
  } cases[] = {
      {L"C:\\short\\a.txt", L"C:\\short\\a.txt"},
      {L"C:\\" + longName + L"\\a.txt", L"\\\\?\\C:\\" + longName + L"\\a.txt"},
      {L"C:/x/../" + longName + L"/./a.txt", L"\\\\?\\C:\\" + longName + L"\\a.txt"},
      {L"\\\\server\\share\\" + longName, L"\\\\?\\UNC\\server\\share\\" + longName},
      {L"\\\\?\\C:\\" + longName, L"\\\\?\\C:\\" + longName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8FromWide(c.path.substr(0, 40)));
    EXPECT_EQ(ExtendedPath(fs::path(c.path)), c.extended);
  }
  // A relative path is made absolute, so the result begins with the prefix and ends with the name.
  const std::wstring relative = ExtendedPath(fs::path(longName));
  EXPECT_EQ(relative.substr(0, 4), L"\\\\?\\");
  EXPECT_EQ(relative.substr(relative.size() - longName.size()), longName);
}

TEST(PathText, BrokenNamesBecomeReplacementCharactersInsteadOfThrowing) {
  const struct {
    std::string utf8;
    std::string repaired;
  } cases[] = {
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},                                                     // a byte that never starts a character
      {"cut \xC3", "cut \xEF\xBF\xBD"},                          // cut short
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // an overlong "/" stays no separator
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.repaired);
    // Each byte that cannot be read becomes one replacement character, the same as in the wide
    // conversion above.
    EXPECT_EQ(PathToUtf8(PathFromUtf8(c.utf8)), c.repaired);
  }
  // A wide path with an unpaired surrogate converts without throwing.
  EXPECT_EQ(PathToUtf8(fs::path(std::wstring(L"x\xD800y"))), "x\xEF\xBF\xBDy") << "an unpaired surrogate";
}

TEST(LocalTime, FollowsTheDaylightSavingRulesOfTheWindowsZone) {
  DYNAMIC_TIME_ZONE_INFORMATION zone{};
  ::GetDynamicTimeZoneInformation(&zone);
  // The expected hours below only hold in this zone, so any other zone skips the test.
  if (std::wstring_view(zone.TimeZoneKeyName) != L"Central Europe Standard Time")
    GTEST_SKIP() << "needs the Central European zone (TZ=Europe/Budapest under wine)";
  const struct {
    std::time_t utc;
    int hour;
    int isdst;
  } cases[] = {
      {1'704'110'400, 13, 0},  // 2024-01-01 12:00 UTC
      {1'719'835'200, 14, 1},  // 2024-07-01 12:00 UTC
      {1'729'990'800, 2, 0},   // 2024-10-27 01:00 UTC, the clocks just went back
      {1'729'987'200, 2, 1},   // an hour earlier, the same wall-clock hour
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utc);
    std::tm local{};
    ASSERT_TRUE(ToLocalTime(c.utc, local));
    // 12:00 UTC is 13:00 local in winter (+1) and 14:00 in summer (+2).
    EXPECT_EQ(local.tm_hour, c.hour);
    EXPECT_EQ(local.tm_isdst, c.isdst);
    // tm_isdst as filled in tells the two 2 o'clock hours apart, so each maps back to its own
    // instant.
    EXPECT_EQ(FromLocalTime(local), c.utc);
  }
  // tm_year counts from 1900 and tm_mon from zero; a tm_isdst of -1 leaves it to FromLocalTime to
  // decide whether summer time applies.
  auto wallClock = [](int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    return t;
  };
  // Twice there in autumn: the earlier moment; skipped in spring: read with
  // the winter offset.
  EXPECT_EQ(FromLocalTime(wallClock(10, 27, 2, 30)), 1'729'989'000);
  // A wall-clock time in the skipped hour, read with the winter offset: 2:30 local minus one hour
  // is 1:30 UTC.
  EXPECT_EQ(FromLocalTime(wallClock(3, 31, 2, 30)), 1'711'848'600);
  EXPECT_EQ(FromLocalTime(wallClock(7, 1, 14, 0)), 1'719'835'200);
  // FromLocalTime normalizes fields out of range instead of refusing them.
  EXPECT_EQ(FromLocalTime(wallClock(13, 1, 13, 0)), 1'735'732'800) << "month 13 is January of the next year";
}

#endif  // _WIN32

}  // namespace
}  // namespace velmaro
