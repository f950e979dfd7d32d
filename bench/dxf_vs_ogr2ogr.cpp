// The drawing export against GDAL's `ogr2ogr -f DXF` writing the same points
// as plain POINT entities. Ours writes every point as a block insertion with
// ten attributes (about ten times the bytes per point), so the comparison is
// in our disfavour. Runs alternate between the two so that a busy machine
// slows both alike; the medians and their ratio are printed.
//
//   bench_dxf_vs_ogr2ogr [--rounds N] [--points N]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "exports/dxf_writer.hpp"
#include "process_run.hpp"

namespace {

namespace fs = std::filesystem;

// Points spread over a few square kilometres of the Hungarian grid, with the
// names, codes and quality figures a controller records.
velmaro::TSurveyPointArray MakePoints(size_t count) {
  velmaro::TSurveyPointArray points(count);
  velmaro::bench::TFixedRandom random;
  auto next = [&] { return random.Next(); };
  for (size_t i = 0; i < count; ++i) {
    velmaro::TSurveyPoint& p = points[i];
    p.PName = std::to_string(1000 + i);
    p.CodeNumber = static_cast<int32_t>(i % 40);
    p.CodeName = i % 3 == 0 ? "Épület sarok" : "Kerítés";
    p.East = 650000 + 4000 * next();
    p.North = 240000 + 4000 * next();
    p.Elev = 100 + 50 * next();
    p.Solution = "FIX";
    p.HRMS = 0.01 * next();
    p.VRMS = 0.02 * next();
    p.PDOP = 1 + next();
  }
  return points;
}

void WriteCsv(const fs::path& file, const velmaro::TSurveyPointArray& points) {
  std::string csv = "x,y,z,name\n";
  for (const auto& p : points) {
    velmaro::AppendFixed(csv, p.East, 3);
    csv += ',';
    velmaro::AppendFixed(csv, p.North, 3);
    csv += ',';
    velmaro::AppendFixed(csv, p.Elev, 3);
    csv += ',' + p.PName + '\n';
  }
  velmaro::WriteFileAtomic(file, csv);
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  size_t count = 92958;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--points") == 0) count = static_cast<size_t>(std::max(1, std::atoi(argv[i + 1])));
  }
  const fs::path dir = fs::temp_directory_path() / ("velmaro-bench-dxf-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const velmaro::TSurveyPointArray points = MakePoints(count);
  const fs::path csv = dir / "points.csv";
  WriteCsv(csv, points);
  const long baseKb = PeakKilobytes();

  std::vector<double> ours, theirs;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    velmaro::WriteDxfFile(dir / "ours.dxf", points, {}, "Benchmark projekt", 46000.5, 1.0);
    ours.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    fs::remove(dir / "gdal.dxf");
    const velmaro::bench::TProcessRun run =
        velmaro::bench::RunProcess({"ogr2ogr", "-f", "DXF", (dir / "gdal.dxf").string(), csv.string(), "-oo",
                                    "X_POSSIBLE_NAMES=x", "-oo", "Y_POSSIBLE_NAMES=y", "-oo", "Z_POSSIBLE_NAMES=z"});
    if (run.Ok) theirs.push_back(run.WallMs);
  }
  const double oursMs = velmaro::bench::Median(ours);
  std::error_code ec;
  std::printf("points: %zu, rounds: %d\n", count, rounds);
  // The drawing is streamed: writing it must not raise the peak that making
  // the points and the CSV reached.
  std::printf("ours:    %8.1f ms  %6.1f MB written  (peak memory %ld kB, before the drawing %ld kB)\n", oursMs,
              static_cast<double>(fs::file_size(dir / "ours.dxf", ec)) / 1e6, PeakKilobytes(), baseKb);
  if (theirs.empty()) {
    std::printf("ogr2ogr: not available (install gdal-bin)\n");
  } else {
    const double theirMs = velmaro::bench::Median(theirs);
    std::printf("ogr2ogr: %8.1f ms  %6.1f MB written\n", theirMs,
                static_cast<double>(fs::file_size(dir / "gdal.dxf", ec)) / 1e6);
    std::printf("ogr2ogr / ours: %.1fx\n", theirMs / oursMs);
  }
  fs::remove_all(dir, ec);
  return 0;
}
