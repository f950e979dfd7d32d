/*
 * Tests TChildProcess, which starts the program that makes PDFs and reports start failures through
 * an error string. Each test writes a small helper program into a temporary directory, starts it,
 * and then reads what the helper left on disk: its arguments, its open descriptors or the pids of
 * itself and its children. The POSIX-only tests check that the child gets /dev/null on its
 * standard streams and inherits no stray descriptors, and that a failed start returns false with a
 * message and Pid -1. Other tests check that a busy object refuses a second Start, that Kill and
 * the destructor end the whole process group, and that a move hands the child to the new object.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/child_process.hpp"
#include "exports/pdf_test_support.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

using test::ReadLines;
using test::TempDir;

// Polls until the child has ended; fails the test after 10 s.
void WaitForExit(TChildProcess& p) {
  // The wait is at most 1000 rounds of 10 ms, about 10 s, and Running is checked each round, so
  // the loop ends as soon as the child has exited.
  for (int i = 0; i < 1000 && p.Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // An ASSERT inside a void helper only returns from the helper, so the calling test goes on with
  // its later checks after a timeout.
  ASSERT_FALSE(p.Running());
}

TEST(PdfProcessRunner, ArgumentsArriveWholeAndNoShellInterpretsThem) {
  TempDir tmp;
  // The recording browser puts each argument it receives on its own line in args.txt, which is
  // compared with args below.
  const std::string program = test::WriteRecordingBrowser(tmp.path());
  const std::string marker = (tmp.path() / "pwned").string();
  // Each entry must reach the child as exactly one unchanged argument: blanks, non-ASCII text,
  // quotes, globs, an empty string and Windows-style backslashes. Any shell or cmd expansion of
  // the substitutions would instead create the marker file.
  const std::vector<std::string> args{"plain", "with blanks  inside", "Árvíztűrő tükörfúrógép", "\"quoted\" 'single'",
                                      "$(touch " + marker + ")", "; touch " + marker, "`touch " + marker + "`", "", "*",
                                      // What a Windows command line or cmd would make something of.
                                      "%PATH% & type nul > " + marker, "C:\\folder with blank\\", "a\\\\\"b",
                                      "tab\there"};
  TChildProcess p;
  std::string error;
  ASSERT_TRUE(p.Start(program, args, error)) << error;
  EXPECT_TRUE(error.empty());
  WaitForExit(p);
  EXPECT_EQ(ReadLines(tmp.path() / "args.txt"), args);
  // No marker file means none of the command substitutions was run.
  EXPECT_FALSE(FileExists(marker));
}

// Standard handles, inherited handles and programs that cannot start are
// tested for Windows with the child processes themselves
// (tests/platform/child_process_test.cpp).
#ifndef _WIN32

TEST(PdfProcessRunner, ChildGetsNullStreamsAndNoInheritedFiles) {
  TempDir tmp;
  // An open descriptor without close-on-exec, as a library might leave one.
  const int fd = ::open((tmp.path() / "leak").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // A fixed high number, 57, is used so that the probe's descriptor list can be searched for it by
  // name.
  const int leaked = ::dup2(fd, 57);
  ::close(fd);
  ASSERT_EQ(leaked, 57);

  // The probe reads the targets of descriptors 0 to 2 and the list of all its open descriptors
  // from Linux /proc, and writes each to a file beside itself.
  const std::string program = test::WriteScript(tmp.path() / "probe",
                                                "#!/bin/sh\n"
                                                "dir=$(dirname \"$0\")\n"
                                                "for n in 0 1 2; do\n"
                                                "  v=$(readlink /proc/$$/fd/$n)\n"
                                                "  printf '%s\\n' \"$v\" > \"$dir/fd$n\"\n"
                                                "done\n"
                                                "v=$(ls /proc/$$/fd)\n"
                                                "printf '%s\\n' \"$v\" > \"$dir/fds\"\n");
  TChildProcess p;
  std::string error;
  ASSERT_TRUE(p.Start(program, {}, error)) << error;
  WaitForExit(p);
  ::close(leaked);
  for (const char* name : {"fd0", "fd1", "fd2"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadLines(tmp.path() / name), std::vector<std::string>{"/dev/null"});
  }
  const auto fds = ReadLines(tmp.path() / "fds");
  EXPECT_FALSE(fds.empty());
  // The non-empty list shows the probe really ran; the leaked descriptor 57 must not be in it.
  EXPECT_EQ(std::count(fds.begin(), fds.end(), "57"), 0);
}

TEST(PdfProcessRunner, ProgramsThatCannotStartReportTheSystemMessage) {
  TempDir tmp;
  // The script itself is executable, but its interpreter does not exist, so exec fails in the
  // kernel and not in the script.
  test::WriteScript(tmp.path() / "no-interpreter", "#!/nonexistent/velmaro-shell\n");
  WriteFileAtomic(tmp.path() / "not-executable", "#!/bin/sh\nexit 0\n");
  std::filesystem::create_directory(tmp.path() / "a-folder");
  const struct {
    const char* name;
    std::string program;
  } cases[] = {
      {"missing file", (tmp.path() / "missing").string()},
      {"no execute right", (tmp.path() / "not-executable").string()},
      {"interpreter missing", (tmp.path() / "no-interpreter").string()},
      {"a folder", (tmp.path() / "a-folder").string()},
      {"empty name", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TChildProcess p;
    std::string error;
    // Each case must fail inside Start itself, with a message, and must leave the object empty:
    // not running, with Pid -1.
    EXPECT_FALSE(p.Start(c.program, {"--headless"}, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(p.Running());
    EXPECT_EQ(p.Pid(), -1);
  }
}

#endif

TEST(PdfProcessRunner, KillEndsTheWholeGroupAndDestructorLeavesNothingRunning) {
  TempDir tmp;
  // The hanging browser writes self.pid and child.pid (and grandchild.pid on Windows) and then
  // keeps running until it is killed.
  const std::string program = test::WriteHangingBrowser(tmp.path());
  for (const bool viaDestructor : {false, true}) {
    SCOPED_TRACE(viaDestructor ? "destructor" : "Kill");
    // The pid files from the previous round are removed, so the poll below waits for files written
    // by the new child.
    std::filesystem::remove(tmp.path() / "self.pid");
    std::filesystem::remove(tmp.path() / "child.pid");
    std::optional<long> self;
    std::optional<long> child;
    std::optional<long> grandchild;
    {
      TChildProcess p;
      std::string error;
      ASSERT_TRUE(p.Start(program, {}, error)) << error;
      // The poll allows up to 500 rounds of 10 ms, about 5 s, for both pid files to appear.
      for (int i = 0; i < 500 && !(self && child); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        self = test::ReadPid(tmp.path() / "self.pid");
        child = test::ReadPid(tmp.path() / "child.pid");
      }
      ASSERT_TRUE(self && child);
#ifdef _WIN32
      // The helper's own helper, written before the other two.
      grandchild = test::ReadPid(tmp.path() / "grandchild.pid");
      ASSERT_TRUE(grandchild);
#endif
      EXPECT_TRUE(p.Running());
      // A second start on a busy object is refused and leaves the child alone.
      std::string busy;
      // The refused Start must report an error and must not touch the running child.
      EXPECT_FALSE(p.Start(program, {}, busy));
      EXPECT_FALSE(busy.empty());
      EXPECT_TRUE(p.Running());
      if (!viaDestructor) {
        p.Kill();
        // Running is false right after Kill returns, so Kill waits for the child's end and does
        // not just send a signal.
        EXPECT_FALSE(p.Running());
        p.Kill();  // harmless when nothing runs
      }
    }
    // Here the object's scope has closed, so in the destructor round the destructor has run. The
    // helper's own children must be gone as well.
    EXPECT_TRUE(test::ProcessGoneSoon(*self));
    EXPECT_TRUE(test::ProcessGoneSoon(*child));
    if (grandchild) {
      EXPECT_TRUE(test::ProcessGoneSoon(*grandchild));
    }
  }
}

TEST(PdfProcessRunner, MovedObjectOwnsTheChild) {
  TempDir tmp;
#ifdef _WIN32
  const std::string program = test::CopyStandIn(tmp.path(), "quick");
#else
  // The script exits at once with status 3.
  const std::string program = test::WriteScript(tmp.path() / "quick", "#!/bin/sh\nexit 3\n");
#endif
  TChildProcess a;
  std::string error;
  ASSERT_TRUE(a.Start(program, {}, error)) << error;
  const int64_t pid = a.Pid();
  // The move constructor must take over the pid and leave a empty.
  TChildProcess b(std::move(a));
  EXPECT_EQ(a.Pid(), -1);  // NOLINT(bugprone-use-after-move): a moved-from object is empty
  EXPECT_EQ(b.Pid(), pid);
  WaitForExit(b);
  // Once the child has been seen to exit, Pid goes back to -1.
  EXPECT_EQ(b.Pid(), -1);
}

}  // namespace
}  // namespace velmaro
