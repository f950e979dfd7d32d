// The .raw parser against `wc -l` on the same file, each run as its own
// process, the way a user meets them: reading a freshly written job from the
// page cache once. Runs alternate between the two so that a busy machine
// slows both alike; the medians and their ratio are printed for a job of
// 100,000 and one of 1,000,000 points, with the growth between the two.
//
//   bench_raw_vs_wc [--rounds N] [--points N ...]
//   bench_raw_vs_wc --parse FILE     (one parse, used by the runs above)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "raw_job.hpp"
#include "survey/raw_reader.hpp"

extern char** environ;

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Wall time in milliseconds of one child process, its output discarded.
double TimeProcess(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const auto stop = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0]);
    std::exit(2);
  }
  return std::chrono::duration<double, std::milli>(stop - start).count();
}

struct TFigures {
  double Wc = 0;
  double Parse = 0;
};

TFigures Measure(const std::string& self, const std::string& file, int rounds) {
  std::vector<double> wc, parse;
  for (int i = 0; i < rounds; ++i) {
    wc.push_back(TimeProcess({"wc", "-l", file}));
    parse.push_back(TimeProcess({self, "--parse", file}));
  }
  return {Median(wc), Median(parse)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--parse") == 0) {
    const velmaro::TRawPointArray points = velmaro::ParseRawObservations(argv[2]);
    std::printf("%zu\n", points.size());
    return 0;
  }
  int rounds = 15;
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
      rounds = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--points") == 0 && i + 1 < argc)
      sizes.push_back(std::max(1, std::atoi(argv[++i])));
  }
  if (sizes.empty()) sizes = {100000, 1000000};
  std::vector<TFigures> figures;
  for (int points : sizes) {
    const velmaro::bench::TJobFiles job = velmaro::bench::GenerateJob(points);
    const std::string path = job.RawPath;
    TimeProcess({"wc", "-l", path});  // warm the page cache
    const TFigures f = Measure(std::string(argv[0]), path, rounds);
    figures.push_back(f);
    std::printf("%8d points, %6.1f MB: wc -l %8.1f ms, parse %8.1f ms, parser throughput %.2f of wc -l\n", points,
                static_cast<double>(job.Raw.size()) / 1e6, f.Wc, f.Parse, f.Wc / f.Parse);
  }
  for (size_t i = 1; i < figures.size(); ++i)
    std::printf("growth %d -> %d points: %.1fx the parse time for %.1fx the points\n", sizes[i - 1], sizes[i],
                figures[i].Parse / figures[i - 1].Parse,
                static_cast<double>(sizes[i]) / static_cast<double>(sizes[i - 1]));
  return 0;
}
