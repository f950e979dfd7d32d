#pragma once
// Helpers for the tests of the browser-driven PDF copies: stand-in "browsers"
// written as small shell scripts, environment variables set for one test, and
// a look at whether a process is gone.
#include <sys/stat.h>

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

namespace velmaro::test {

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

// Waits a little for a killed process to disappear.
inline bool ProcessGoneSoon(long pid) {
  for (int i = 0; i < 100; ++i) {
    if (ProcessGone(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Sets (or with nullptr removes) an environment variable for one scope.
class TScopedEnv {
 public:
  TScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~TScopedEnv() {
    if (had_)
      ::setenv(name_.c_str(), old_.c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

}  // namespace velmaro::test
