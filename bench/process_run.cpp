/*
 * Runs each benchmark contender as a child process with posix_spawnp, timing it on the steady
 * clock and reading its peak resident memory from the usage that wait4 reports for that child. The
 * contender's stdout and stderr go to /dev/null, so only the benchmark's own figures reach the
 * terminal. Median sorts a copy of the timings, and OwnFolder reads /proc/self/exe so sibling
 * programs can be found beside the benchmark.
 */
#include "process_run.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

extern char** environ;

namespace velmaro::bench {

TProcessRun RunProcess(const std::vector<std::string>& args) {
  TProcessRun run;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  // posix_spawnp searches PATH for argv[0]. When the spawn fails, the result keeps Ok false,
  // WallMs 0 and PeakKb 0.
  const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!started) return run;
  int status = 0;
  rusage usage{};
  // Blocks until the child ends. The rusage covers that child alone, so its own children's memory
  // is not in PeakKb.
  wait4(pid, &status, 0, &usage);
  run.WallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  run.PeakKb = usage.ru_maxrss;
  // A child killed by a signal is not WIFEXITED, so it counts as failed like any nonzero exit.
  run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  // With n = 3 this takes values[1]; with n = 4 it takes the mean of values[1] and values[2].
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string OwnFolder() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // When the link cannot be read, "." is returned, so the programs are then looked for relative to
  // the working directory.
  return ec ? std::string(".") : self.parent_path().string();
}

}  // namespace velmaro::bench
