#pragma once
// Helpers for the tests of the browser-driven PDF copies: stand-in "browsers"
// (small shell scripts; on Windows copies of the stand-in program built beside
// the tests), and a look at whether a process is gone. Environment variables
// for one test come from support/environment.hpp.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/file_io.hpp"
#include "common/text.hpp"
#include "support/environment.hpp"
#ifdef _WIN32
#include "platform/program_folder.hpp"
#endif

namespace velmaro::test {

#ifndef _WIN32

// Writes a script and makes it executable; returns its path.
inline std::string WriteScript(const std::filesystem::path& path, const std::string& body) {
  WriteFileAtomic(path, body);
  ::chmod(path.c_str(), 0755);
  return path.string();
}

// A browser stand-in that records each argument on a line of "args.txt" beside
// itself and writes a tiny PDF wherever "--print-to-pdf=" points.
inline std::string WriteRecordingBrowser(const std::filesystem::path& dir) {
  return WriteScript(dir / "recording-browser",
                     "#!/bin/sh\n"
                     "dir=$(dirname \"$0\")\n"
                     ": > \"$dir/args.txt\"\n"
                     "for a in \"$@\"; do\n"
                     "  printf '%s\\n' \"$a\" >> \"$dir/args.txt\"\n"
                     "  case \"$a\" in --print-to-pdf=*) printf '%%PDF-1.4\\n' > \"${a#--print-to-pdf=}\";; esac\n"
                     "done\n");
}

// A browser stand-in that ends at once and writes nothing.
inline std::string WriteSilentBrowser(const std::filesystem::path& dir) {
  return WriteScript(dir / "silent-browser", "#!/bin/sh\nexit 0\n");
}

// A browser stand-in that starts a helper process, writes half a PDF and then
// never ends. Its own id and the helper's go to "self.pid" and "child.pid".
inline std::string WriteHangingBrowser(const std::filesystem::path& dir) {
  return WriteScript(dir / "hanging-browser",
                     "#!/bin/sh\n"
                     "dir=$(dirname \"$0\")\n"
                     "sleep 600 &\n"
                     "echo $! > \"$dir/child.pid\"\n"
                     "echo $$ > \"$dir/self.pid\"\n"
                     "for a in \"$@\"; do\n"
                     "  case \"$a\" in --print-to-pdf=*) printf '%%PDF-1.4 half' > \"${a#--print-to-pdf=}\";; esac\n"
                     "done\n"
                     "while :; do sleep 1; done\n");
}

// A browser stand-in for several conversions at once, each document treated
// by the line of "plan.txt" beside it whose first word is in the page's
// address: "<word> pdf" writes a PDF, but only once every document of the
// plan has started (at most 60 s), so documents printed one after the other
// never get it; "<word> fail" ends without output; "<word> hang" never ends.
// Each browser marks its start with "<word>.started", puts its arguments on
// the lines of "<word>.args" and its id into "<word>.pid".
inline std::string WriteDocumentBrowser(const std::filesystem::path& dir) {
  return WriteScript(dir / "document-browser",
                     "#!/bin/sh\n"
                     "dir=$(dirname \"$0\")\n"
                     "for a in \"$@\"; do page=$a; done\n"
                     "word=; action=\n"
                     "while read -r w a; do\n"
                     "  case \"$page\" in *\"$w\"*) word=$w; action=$a;; esac\n"
                     "done < \"$dir/plan.txt\"\n"
                     "[ -n \"$word\" ] || exit 0\n"
                     "printf '%s\\n' \"$@\" > \"$dir/$word.args\"\n"
                     "echo $$ > \"$dir/$word.pid\"\n"
                     ": > \"$dir/$word.started\"\n"
                     "case \"$action\" in\n"
                     "  fail) exit 0;;\n"
                     "  hang) while :; do sleep 1; done;;\n"
                     "esac\n"
                     "i=0\n"
                     "while read -r w a; do\n"
                     "  while [ ! -e \"$dir/$w.started\" ]; do\n"
                     "    i=$((i + 1)); [ $i -le 600 ] || exit 0\n"
                     "    sleep 0.1\n"
                     "  done\n"
                     "done < \"$dir/plan.txt\"\n"
                     "for a in \"$@\"; do\n"
                     "  case \"$a\" in --print-to-pdf=*) printf '%%PDF-1.4\\n' > \"${a#--print-to-pdf=}\";; esac\n"
                     "done\n");
}

#else

// The stand-in program copied into `dir` under the name of the role it plays
// (see tests/platform/stand_in_program.cpp); returns its path, UTF-8.
inline std::string CopyStandIn(const std::filesystem::path& dir, const char* role) {
  const std::filesystem::path copy = dir / PathFromUtf8(std::string(role) + ".exe");
  std::filesystem::copy_file(ExecutableDir() / "velmaro-stand-in.exe", copy,
                             std::filesystem::copy_options::overwrite_existing);
  return PathToUtf8(copy);
}

// Records each argument as a UTF-8 line of "args.txt" beside itself and writes
// a tiny PDF wherever "--print-to-pdf=" points.
inline std::string WriteRecordingBrowser(const std::filesystem::path& dir) {
  return CopyStandIn(dir, "recording-browser");
}

// Ends at once and writes nothing.
inline std::string WriteSilentBrowser(const std::filesystem::path& dir) { return CopyStandIn(dir, "silent-browser"); }

// Starts a helper that starts a helper of its own, writes half a PDF and never
// ends. The ids go to "grandchild.pid", then "child.pid" and "self.pid", the
// last only once the whole tree runs and the half PDF is written.
inline std::string WriteHangingBrowser(const std::filesystem::path& dir) { return CopyStandIn(dir, "hanging-browser"); }

// Several conversions at once, as the script of the same name on Linux: the
// line of "plan.txt" whose first word is in the page's address says what to
// do ("pdf" once every document of the plan has started, "fail", "hang");
// "<word>.started", "<word>.args" and "<word>.pid" go beside it.
inline std::string WriteDocumentBrowser(const std::filesystem::path& dir) {
  return CopyStandIn(dir, "document-browser");
}

#endif

inline std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::optional<long> ReadPid(const std::filesystem::path& path) {
  std::ifstream in(path);
  long pid = 0;
  if (in >> pid && pid > 0) return pid;
  return std::nullopt;
}

#ifndef _WIN32

// True when the process no longer runs: no entry in /proc, or only a zombie
// that nobody has reaped yet (an orphan in a container without an init).
inline bool ProcessGone(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  if (!in) return true;
  std::string line;
  std::getline(in, line);
  const size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return true;
  const char state = line[close + 2];
  return state == 'Z' || state == 'X';
}

#else

// True when the process no longer runs: no process of that id, or one that
// has ended and is only held open by someone's handle.
inline bool ProcessGone(long pid) {
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return true;
  const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  ::CloseHandle(process);
  return ended;
}

#endif

// Waits a little for a killed process to disappear.
inline bool ProcessGoneSoon(long pid) {
  for (int i = 0; i < 100; ++i) {
    if (ProcessGone(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace velmaro::test
