// Child processes on Windows, with copies of the stand-in program (built
// beside the tests) in the roles of the browser and its helpers.
#include "platform/child_process.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/program_folder.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

namespace fs = std::filesystem;

// Going through u8string gives the path as UTF-8 bytes, the form in which the tests pass program
// names and arguments to Start.
std::string Utf8(const fs::path& p) {
  const std::u8string text = p.u8string();
  return std::string(text.begin(), text.end());
}

// The stand-in copied into `folder` under `name`, the role it plays.
std::string StandIn(const fs::path& folder, const fs::path& name) {
  const fs::path copy = folder / name;
  // overwrite_existing replaces a copy already present under the same name instead of throwing.
  fs::copy_file(ExecutableDir() / "velmaro-stand-in.exe", copy, fs::copy_options::overwrite_existing);
  return Utf8(copy);
}

std::vector<std::string> ReadLines(const fs::path& path) {
  std::vector<std::string> lines;
  // Binary mode reads the bytes as written, with no newline translation, so each line compares
  // byte for byte with the expected argument.
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::optional<DWORD> ReadPid(const fs::path& path) {
  std::ifstream in(path);
  unsigned long pid = 0;
  if (in >> pid && pid > 0) return static_cast<DWORD>(pid);
  return std::nullopt;
}

// True once the process has ended (or is unknown).
bool ProcessGoneSoon(DWORD pid) {
  // Failing to open the process counts as it being gone; otherwise the handle gets up to 5 s to be
  // signalled.
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return true;
  const bool ended = ::WaitForSingleObject(process, 5000) == WAIT_OBJECT_0;
  ::CloseHandle(process);
  return ended;
}

// Polls until the child has ended; fails the test after 10 s.
void WaitForExit(TChildProcess& p) {
  // 1000 rounds of 10 ms make the 10 s limit; the ASSERT returns only from this helper, so the
  // calling test carries on after a failure.
  for (int i = 0; i < 1000 && p.Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(p.Running());
}

TEST(ChildProcess, ArgumentsArriveWholeWhateverTheyHold) {
  test::TempDir tmp;
  // The program itself under a name with blanks and accented letters.
  const fs::path folder = tmp.path() / fs::path(u8"Program Files (x86)") / fs::path(u8"Böngésző");
  fs::create_directories(folder);
  const std::string program = StandIn(folder, "recording-browser.exe");
  const std::vector<std::string> args{
      "plain",
      "with blanks  inside",
      "\xC3\x81rv\xC3\xADzt\xC5\xB1r\xC5\x91 t\xC3\xBCk\xC3\xB6rf\xC3\xBAr\xC3\xB3g\xC3\xA9p",
      "\"quoted\" 'single'",
      "C:\\folder with blank\\",
      "C:\\no\\blank\\",
      "a\\\\\"b",
      "tab\there",
      "",
      "*",
      "%PATH% & echo pwned",
      "\xF0\x9F\x93\x90"};
  TChildProcess p;
  std::string error;
  ASSERT_TRUE(p.Start(program, args, error)) << error;
  EXPECT_TRUE(error.empty());
  EXPECT_GT(p.Pid(), 0);
  WaitForExit(p);
  EXPECT_EQ(ReadLines(folder / "args.txt"), args);
}

TEST(ChildProcess, ChildGetsTheNullDeviceAndNoInheritedHandles) {
  test::TempDir tmp;
  const std::string program = StandIn(tmp.path(), "probe.exe");
  // A handle open for inheritance, as a library might leave one.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  const HANDLE leak = ::CreateFileW((tmp.path() / "leak").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(leak, INVALID_HANDLE_VALUE);
  TChildProcess p;
  std::string error;
  const bool started = p.Start(program, {std::to_string(reinterpret_cast<uintptr_t>(leak))}, error);
  // The child is waited for before CloseHandle and before the ASSERT, so the handle stays open
  // while the child runs and is closed even when Start fails.
  if (started) WaitForExit(p);
  ::CloseHandle(leak);
  ASSERT_TRUE(started) << error;
  EXPECT_EQ(ReadLines(tmp.path() / "std.txt"), (std::vector<std::string>{"char", "char", "char"}));
  EXPECT_EQ(ReadLines(tmp.path() / "leak.txt"), std::vector<std::string>{"closed"});
}

// Each case must fail inside Start with a non-empty message and leave the object with Pid -1 and
// not running.
TEST(ChildProcess, ProgramsThatCannotStartReportTheSystemMessage) {
  test::TempDir tmp;
  std::ofstream(tmp.path() / "not-a-program.exe") << "plain text\n";
  fs::create_directory(tmp.path() / "a-folder.exe");
  const struct {
    const char* name;
    std::string program;
  } cases[] = {
      {"missing file", Utf8(tmp.path() / "missing.exe")},
      {"not a program", Utf8(tmp.path() / "not-a-program.exe")},
      {"a folder", Utf8(tmp.path() / "a-folder.exe")},
      {"a quote in the name", Utf8(tmp.path()) + "\\a\"b.exe"},
      {"empty name", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TChildProcess p;
    std::string error;
    EXPECT_FALSE(p.Start(c.program, {"--headless"}, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(p.Running());
    EXPECT_EQ(p.Pid(), -1);
  }
  TChildProcess p;
  std::string error;
  EXPECT_FALSE(p.Start(StandIn(tmp.path(), "quick.exe"), {std::string("a\0b", 3)}, error))
      << "a zero cannot be passed in an argument";
  EXPECT_FALSE(error.empty());
}

TEST(ChildProcess, KillEndsTheWholeTreeAndDestructorLeavesNothingRunning) {
  test::TempDir tmp;
  const std::string program = StandIn(tmp.path(), "hanging-browser.exe");
  for (const bool viaDestructor : {false, true}) {
    SCOPED_TRACE(viaDestructor ? "destructor" : "Kill");
    // Old pid files are removed so the poll below waits for this round's ids, not the last
    // round's.
    fs::remove(tmp.path() / "self.pid");
    fs::remove(tmp.path() / "child.pid");
    std::optional<DWORD> self;
    std::optional<DWORD> child;
    {
      TChildProcess p;
      std::string error;
      ASSERT_TRUE(p.Start(program, {}, error)) << error;
      for (int i = 0; i < 1000 && !(self && child); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        self = ReadPid(tmp.path() / "self.pid");
        child = ReadPid(tmp.path() / "child.pid");
      }
      ASSERT_TRUE(self && child);
      // Pid must be the id of the started program itself, not of the process it starts.
      EXPECT_EQ(p.Pid(), static_cast<int64_t>(*self));
      // Still running after a while: polling does not end it.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_TRUE(p.Running());
      std::string busy;
      // A second Start while a child runs must fail with a message and leave the running child
      // alone.
      EXPECT_FALSE(p.Start(program, {}, busy)) << "one child per object";
      EXPECT_FALSE(busy.empty());
      EXPECT_TRUE(p.Running());
      if (!viaDestructor) {
        p.Kill();
        EXPECT_FALSE(p.Running());
        EXPECT_EQ(p.Pid(), -1);
        p.Kill();  // harmless when nothing runs
      }
    }
    // Both the program and its own child must have ended once the scope closes; ProcessGoneSoon
    // also counts a process it cannot open as ended.
    EXPECT_TRUE(ProcessGoneSoon(*self));
    EXPECT_TRUE(ProcessGoneSoon(*child));
  }
}

// Moving hands the running child to b and leaves a empty; once the child ends, b's Pid turns to -1
// without a Kill, and b can start again.
TEST(ChildProcess, EndedChildIsReapedAndAMovedObjectOwnsIt) {
  test::TempDir tmp;
  const std::string program = StandIn(tmp.path(), "quick.exe");
  TChildProcess a;
  std::string error;
  ASSERT_TRUE(a.Start(program, {}, error)) << error;
  const int64_t pid = a.Pid();
  TChildProcess b(std::move(a));
  EXPECT_EQ(a.Pid(), -1);  // NOLINT(bugprone-use-after-move): a moved-from object is empty
  EXPECT_FALSE(a.Running());
  EXPECT_EQ(b.Pid(), pid);
  WaitForExit(b);
  EXPECT_EQ(b.Pid(), -1);
  // The object can start the next child once the last one has ended.
  ASSERT_TRUE(b.Start(program, {}, error)) << error;
  WaitForExit(b);
}

// RunningAsRoot must return false on Windows, with no condition on who runs the tests.
TEST(ChildProcess, NobodyRunsAsRootOnWindows) { EXPECT_FALSE(RunningAsRoot()); }

}  // namespace
}  // namespace velmaro
