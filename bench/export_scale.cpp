// The whole export of a generated project (documents and drawing, as
// `velmaro-report export --dxf`) at 100,000 and at 1,000,000 stored
// measurements, each export a process of its own: its wall time and peak
// memory, and how much the time grows for ten times the data. The workspaces
// are made with velmaro-sample beside this program and kept in the work
// folder, so later runs measure the export alone.
//
//   bench_export_scale [--work DIR] [--rounds N] [--sizes N,N,...] [--no-dxf]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "process_run.hpp"

namespace {

namespace fs = std::filesystem;
using velmaro::bench::RunProcess;
using velmaro::bench::TProcessRun;

std::vector<long> ParseSizes(const char* text) {
  std::vector<long> sizes;
  for (const char* p = text; *p != '\0';) {
    char* end = nullptr;
    const long n = std::strtol(p, &end, 10);
    if (end == p) break;
    if (n > 0) sizes.push_back(n);
    p = *end == ',' ? end + 1 : end;
  }
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path work = fs::temp_directory_path() / "velmaro-bench-export";
  int rounds = 1;
  bool dxf = true;
  std::vector<long> sizes{100000, 1000000};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-dxf") == 0) dxf = false;
    if (i + 1 >= argc) continue;
    if (std::strcmp(argv[i], "--work") == 0)
      work = argv[++i];
    else if (std::strcmp(argv[i], "--rounds") == 0)
      rounds = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--sizes") == 0)
      sizes = ParseSizes(argv[++i]);
  }
  const std::string bin = velmaro::bench::OwnFolder();
  const std::string sample = bin + "/velmaro-sample";
  const std::string report = bin + "/velmaro-report";
  fs::create_directories(work);
  // The new instrument goes into a settings file of the benchmark's own.
  const std::string ini = (work / "bench.ini").string();

  struct TRow {
    long Size = 0;
    double Ms = 0;
    long PeakKb = 0;
  };
  std::vector<TRow> rows;
  std::printf("export%s, %d round(s) each, work folder %s\n", dxf ? " --dxf" : "", rounds, work.c_str());
  for (const long size : sizes) {
    const fs::path ws = work / ("ws" + std::to_string(size));
    if (!fs::exists(ws / "SingularPad")) {
      fs::remove_all(ws);
      const TProcessRun made = RunProcess({sample, ws.string(), "--projects", "1", "--points", std::to_string(size)});
      if (!made.Ok) {
        std::fprintf(stderr, "velmaro-sample failed for %ld measurements\n", size);
        return 2;
      }
    }
    std::vector<double> times;
    long peak = 0;
    for (int r = 0; r < rounds; ++r) {
      const fs::path out = work / ("out" + std::to_string(size));
      fs::remove_all(out);
      std::vector<std::string> args{report,    "export",     (ws / "SingularPad").string(),
                                    "--out",   out.string(), "--config",
                                    ini,       "--serial",   "BENCH1",
                                    "--vitel", "V1"};
      if (dxf) args.push_back("--dxf");
      const TProcessRun run = RunProcess(args);
      if (!run.Ok) {
        std::fprintf(stderr, "the export of %ld measurements failed\n", size);
        return 2;
      }
      times.push_back(run.WallMs);
      peak = std::max(peak, run.PeakKb);
      fs::remove_all(out);
    }
    rows.push_back({size, velmaro::bench::Median(times), peak});
    std::printf("%9ld measurements: %9.0f ms  peak %7.1f MB\n", size, rows.back().Ms,
                static_cast<double>(peak) * 1024 / 1e6);
  }
  for (size_t i = 1; i < rows.size(); ++i)
    std::printf("%ld / %ld: %.1fx the data, %.2fx the time, %.2fx the memory\n", rows[i].Size, rows[i - 1].Size,
                static_cast<double>(rows[i].Size) / static_cast<double>(rows[i - 1].Size), rows[i].Ms / rows[i - 1].Ms,
                static_cast<double>(rows[i].PeakKb) / static_cast<double>(rows[i - 1].PeakKb));
  return 0;
}
