// The .raw parser against `wc -l` on the same file, each run as its own
// process, the way a user meets them: reading a freshly written job from the
// page cache once. Runs alternate between the two so that a busy machine
// slows both alike; the medians and their ratio are printed for a job of
// 100,000 and one of 1,000,000 points, with the growth between the two.
//
//   bench_raw_vs_wc [--rounds N] [--points N ...]
//   bench_raw_vs_wc --parse FILE     (one parse, used by the runs above)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "process_run.hpp"
#include "raw_job.hpp"
#include "survey/raw_reader.hpp"

namespace {

// Wall time in milliseconds of one child process; a failure ends the benchmark.
double TimeProcess(const std::vector<std::string>& args) {
  const velmaro::bench::TProcessRun run = velmaro::bench::RunProcess(args);
  if (!run.Ok) {
    std::fprintf(stderr, "%s failed\n", args.front().c_str());
    std::exit(2);
  }
  return run.WallMs;
}

using velmaro::bench::Median;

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
