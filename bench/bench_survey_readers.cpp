// Throughput of the .raw and .rw5 readers on synthetic jobs of 100,000 and
// 1,000,000 points. The generated files stay in the temporary folder (their
// paths are printed) so that `wc -l` can be timed on exactly the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "common/text.hpp"
#include "raw_job.hpp"
#include "survey/raw_reader.hpp"
#include "survey/rw5_reader.hpp"

namespace {

using namespace velmaro;

using bench::TJobFiles;

// Each job size is generated once, on its first request, and cached for the process; std::map
// keeps earlier entries in place when a new size is added, so returned references stay valid.
const TJobFiles& Job(int points) {
  static std::map<int, TJobFiles> jobs;
  auto it = jobs.find(points);
  if (it == jobs.end()) it = jobs.emplace(points, bench::GenerateJob(points)).first;
  return it->second;
}

void BM_ParseRawText(benchmark::State& state) {
  const TJobFiles& job = Job(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Parses text already held in memory, while BM_ParseRawFile passes the path instead, so the
    // two runs separate parsing from reading.
    TRawPointArray points = ParseRawObservationsText(job.Raw);
    benchmark::DoNotOptimize(points.data());
  }
  // Bytes are counted from the in-memory text, the same figure the file benchmarks use, so their
  // rates compare directly.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(job.Raw.size()));
}

void BM_ParseRawFile(benchmark::State& state) {
  const TJobFiles& job = Job(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TRawPointArray points = ParseRawObservations(job.RawPath);
    benchmark::DoNotOptimize(points.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(job.Raw.size()));
}

void BM_ParseRw5File(benchmark::State& state) {
  const TJobFiles& job = Job(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TRw5StatsMap map = ParseRw5Statistics(job.Rw5Path);
    benchmark::DoNotOptimize(map.Count());
    // Each generated point should yield one statistics entry, so any other count marks a wrong
    // parse.
    if (map.Count() != static_cast<size_t>(state.range(0))) state.SkipWithError("wrong point count");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(job.Rw5.size()));
}

// In-process reference: reading the same file and counting its LF bytes.
void BM_ReadAndCountLines(benchmark::State& state) {
  const TJobFiles& job = Job(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const std::string bytes = ReadFileBytes(job.RawPath);
    size_t lines = 0;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    // memchr jumps to the next LF; a final line without LF is not counted.
    while (const void* hit = std::memchr(p, '\n', static_cast<size_t>(end - p))) {
      ++lines;
      p = static_cast<const char*>(hit) + 1;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(job.Raw.size()));
}

// Every reader runs at both sizes so their scaling can be compared side by side.
BENCHMARK(BM_ParseRawText)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseRawFile)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseRw5File)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndCountLines)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
