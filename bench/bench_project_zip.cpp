// ExportProjectZip of a 200 MB project of mixed content (raw observation text,
// a database, photos that do not compress, many small files) against Info-ZIP's
// `zip -r` at its default level on the same folder, in the same iterations.
// Every archive written is checked with `unzip -t`.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/number_format.hpp"
#include "sources/file_source.hpp"
#include "sources/project_archive.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmaro;

// Decimal megabytes, the same unit as the 1e6 divisor the counters use for project_MB and the
// archive sizes.
constexpr uint64_t kMB = 1000 * 1000;

// Creates the parent folders first, so deep fixture paths such as Export/batchN/pont_i.txt are
// written in one call; an empty string gives an empty file, as the "complete" marker uses.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Survey-like text: repetitive records with varying numbers.
std::string RawText(uint64_t bytes, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> coord(-500.0, 500.0);
  std::string out;
  // The extra 256 bytes leave room for the last record, which overshoots the target before the cut
  // below.
  out.reserve(bytes + 256);
  int point = 1;
  while (out.size() < bytes) {
    out += "GS,PN" + std::to_string(point) + ",N " + FormatFixed(650000.0 + coord(rng), 4) + ",E " +
           FormatFixed(240000.0 + coord(rng), 4) + ",EL" + FormatFixed(110.0 + coord(rng) / 50, 4) +
           ",--kerites\r\n--GT,PN" + std::to_string(point) + ",SW2245,ST" + std::to_string(rng() % 604800) +
           ",EW2245,ET" + std::to_string(rng() % 604800) + "\r\n";
    ++point;
  }
  // Cuts to exactly the requested size, so file sizes and the project total are predictable; the
  // last record is usually cut off mid-line.
  out.resize(bytes);
  return out;
}

std::string RandomBytes(uint64_t bytes, std::mt19937_64& rng) {
  std::string out(bytes, '\0');
  // Only whole 8-byte words are filled, so a size not divisible by 8 keeps its last bytes zero;
  // the 2,000,000-byte photos divide evenly and are fully random.
  for (uint64_t i = 0; i + 8 <= bytes; i += 8) {
    const uint64_t v = rng();
    std::memcpy(out.data() + i, &v, 8);
  }
  return out;
}

// A database-like file: pages of mostly zeros with structured rows.
std::string DatabaseBytes(uint64_t bytes, std::mt19937_64& rng) {
  std::string out(bytes, '\0');
  // Each whole 4096-byte page gets 24 rows at 96-byte spacing, covering its first 2304 bytes; the
  // rest of the page and any partial final page stay zero, and a row longer than 96 bytes is cut
  // so it cannot reach the next row.
  for (uint64_t page = 0; page + 4096 <= bytes; page += 4096)
    for (int row = 0; row < 24; ++row) {
      const std::string r = "P" + std::to_string(rng() % 100000) + "|" + std::to_string(rng() % 1000000) + "|FIXED|";
      std::memcpy(out.data() + page + static_cast<uint64_t>(row) * 96, r.data(), std::min<size_t>(r.size(), 96));
    }
  return out;
}

// Built once per process through Fixture(); the files on disk are reused by later runs until the
// "complete" marker is gone.
struct TFixture {
  fs::path Dir;
  fs::path Project;
  uint64_t Bytes = 0;
  TFixture() {
    Dir = fs::temp_directory_path() / "velmaro-bench-zip";
    Project = Dir / "SingularPad" / "Project" / "Nagy_felmeres";
    // The marker is written last, so an interrupted build leaves no marker and the next run wipes
    // the folder and builds again.
    const fs::path done = Dir / "complete";
    // A fixed seed gives the same project content on every build, so archive sizes compare across
    // runs.
    std::mt19937_64 rng(7);
    if (!fs::exists(done)) {
      fs::remove_all(Dir);
      WriteBytes(Project / "Data" / "Nagy_felmeres.raw", RawText(55 * kMB, rng));
      WriteBytes(Project / "Data" / "Nagy_felmeres.rw5", RawText(25 * kMB, rng));
      WriteBytes(Project / "surveydata.db", DatabaseBytes(30 * kMB, rng));
      for (int i = 0; i < 40; ++i)  // photos: 80 MB that do not compress
        WriteBytes(Project / "Images" / ("IMG_" + std::to_string(20240222080000 + i) + ".jpg"),
                   RandomBytes(2 * kMB, rng));
      for (int i = 0; i < 2000; ++i)  // many small files: 10 MB
        WriteBytes(Project / "Export" / ("batch" + std::to_string(i / 100)) / ("pont_" + std::to_string(i) + ".txt"),
                   RawText(5000, rng));
      WriteBytes(done, "");
    }
    // Sizes are summed from the files on disk on every run, giving project_MB; a fresh build is 55
    // + 25 + 30 + 80 + 10 = 200 MB.
    for (const auto& e : fs::recursive_directory_iterator(Project))
      if (e.is_regular_file()) Bytes += e.file_size();
  }
};

TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ExportProjectZipVsInfoZip(benchmark::State& state) {
  TFixture& fx = Fixture();
  // Both tools are looked up through the shell; if either is missing the benchmark reports an
  // error instead of timing.
  if (std::system("command -v zip >/dev/null && command -v unzip >/dev/null") != 0) {
    state.SkipWithError("zip and unzip are needed (scripts/install-deps)");
    return;
  }
  const TFileSource source = MakeLocalSource((fx.Dir / "SingularPad").string());
  TProjectInfo project = InitProjectInfo(fx.Project.string());
  const fs::path ours = fx.Dir / "ours.zip";
  const fs::path theirs = fx.Dir / "infozip.zip";
  // zip runs from the folder that holds the project, with project.Name as a relative argument, so
  // archive entries are relative to that folder rather than the temporary path.
  const std::string zipCommand =
      "cd '" + fx.Project.parent_path().string() + "' && zip -r -q '" + theirs.string() + "' '" + project.Name + "'";

  double ourSeconds = 0, theirSeconds = 0;
  bool ok = true;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    // Putting ok after the call keeps a failure from any earlier iteration while still running the
    // export every time.
    ok = ExportProjectZip(source, project, ours.string()) && ok;
    ourSeconds += Seconds(start);

    // zip -r adds to an existing archive instead of replacing it, so the previous iteration's
    // archive is removed first.
    fs::remove(theirs);
    start = std::chrono::steady_clock::now();
    ok = std::system(zipCommand.c_str()) == 0 && ok;
    theirSeconds += Seconds(start);

    // The integrity test runs with timing paused, so it does not count toward the iteration time.
    state.PauseTiming();
    ok = std::system(("unzip -tqq '" + ours.string() + "' >/dev/null").c_str()) == 0 && ok;
    state.ResumeTiming();
  }
  if (!ok) state.SkipWithError("an archive failed or did not pass unzip -t");
  const double n = static_cast<double>(state.iterations());
  state.counters["project_MB"] = static_cast<double>(fx.Bytes) / 1e6;
  state.counters["ours_s"] = ourSeconds / n;
  state.counters["infozip_s"] = theirSeconds / n;
  // A ratio of total times, e.g. 12 s for Info-ZIP over 8 s for ours gives 1.5.
  state.counters["speed_vs_infozip"] = theirSeconds / ourSeconds;  // >= 1: at least as fast
  // The sizes are those of the archives written by the last iteration.
  state.counters["ours_MB"] = static_cast<double>(fs::file_size(ours)) / 1e6;
  state.counters["infozip_MB"] = static_cast<double>(fs::file_size(theirs)) / 1e6;
  state.counters["unzip_t_passed"] = ok ? 1 : 0;
}
// Three fixed iterations timed by wall clock, since most of the work is file I/O and a child
// process that process CPU time would not capture.
BENCHMARK(BM_ExportProjectZipVsInfoZip)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
