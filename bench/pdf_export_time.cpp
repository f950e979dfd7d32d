// The export with the PDF copies of both A4 templates (the field book and the
// coordinate list, printed by the installed browser), from the click to the
// last PDF: the wall time of `velmaro-report export` with those templates, at
// several project sizes. With --before, another build of velmaro-report (the
// code before a change) runs too, alternating with this one run by run, so
// that both meet the same load of the machine; the load average is printed
// with every run, as other work on the machine moves the figures.
//
//   bench_pdf_export_time [--work DIR] [--rounds N] [--sizes N,N,...] [--before PATH]
//
// Sizes are velmaro-sample's stored measurements per project. The templates
// are the ones beside each program (its Templates folder). A run counts only
// when the export ended well and both PDF files are there.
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

double LoadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

struct TContender {
  std::string Name;
  std::string Program;  // velmaro-report
  std::vector<double> Ms;
};

// One export of the project in `ws` into a fresh `out`; the wall time in ms,
// or a negative number when it failed or a PDF is missing.
double ExportOnce(const TContender& who, const fs::path& ws, const fs::path& out, const std::string& ini) {
  std::error_code ec;
  fs::remove_all(out, ec);
  const fs::path templates = fs::path(who.Program).parent_path() / "Templates";
  const TProcessRun run = RunProcess({who.Program, "export", (ws / "SingularPad").string(), "--out", out.string(),
                                      "--config", ini, "--serial", "BENCH1", "--vitel", "V1", "--fieldbook-template",
                                      (templates / "fieldbook_a4.html.tpl").string(), "--points-template",
                                      (templates / "points_a4.html.tpl").string()});
  int pdfs = 0;
  for (const auto& entry : fs::directory_iterator(out, ec))
    if (entry.path().extension() == ".pdf") ++pdfs;
  fs::remove_all(out, ec);
  return run.Ok && pdfs == 2 ? run.WallMs : -1;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path work = fs::temp_directory_path() / "velmaro-bench-pdf";
  int rounds = 3;
  std::vector<long> sizes{500, 1000, 6000, 10000};
  std::string before;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--work") == 0)
      work = argv[++i];
    else if (std::strcmp(argv[i], "--rounds") == 0)
      rounds = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--sizes") == 0)
      sizes = ParseSizes(argv[++i]);
    else if (std::strcmp(argv[i], "--before") == 0)
      before = fs::absolute(argv[++i]).string();
  }
  const std::string bin = velmaro::bench::OwnFolder();
  const std::string sample = bin + "/velmaro-sample";
  fs::create_directories(work);
  const std::string ini = (work / "bench.ini").string();

  std::vector<TContender> contenders;
  if (!before.empty()) contenders.push_back({"before", before, {}});
  contenders.push_back({"after", bin + "/velmaro-report", {}});

  std::printf("export with both A4 PDF copies, %d round(s) each, work folder %s\n", rounds, work.c_str());
  struct TRow {
    long Size;
    std::vector<double> Ms;  // median per contender
  };
  std::vector<TRow> rows;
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
    for (TContender& c : contenders) c.Ms.clear();
    for (int r = 0; r < rounds; ++r) {
      for (TContender& c : contenders) {
        const double load = LoadAverage();
        const double ms = ExportOnce(c, ws, work / ("out-" + c.Name), ini);
        if (ms < 0) {
          std::fprintf(stderr, "%s: the export of %ld measurements failed or made no PDF\n", c.Name.c_str(), size);
          return 2;
        }
        c.Ms.push_back(ms);
        std::printf("  %6ld  %-6s round %d: %9.0f ms  (load %.1f before, %.1f after)\n", size, c.Name.c_str(), r + 1,
                    ms, load, LoadAverage());
        std::fflush(stdout);
      }
    }
    TRow row{size, {}};
    for (const TContender& c : contenders) row.Ms.push_back(velmaro::bench::Median(c.Ms));
    std::printf("%9ld measurements:", size);
    for (size_t i = 0; i < contenders.size(); ++i) std::printf("  %s %9.0f ms", contenders[i].Name.c_str(), row.Ms[i]);
    if (contenders.size() == 2) std::printf("  (%.2fx as fast)", row.Ms[0] / row.Ms[1]);
    std::printf("\n");
    std::fflush(stdout);
    rows.push_back(row);
  }
  for (size_t i = 0; i < contenders.size(); ++i)
    for (size_t r = 1; r < rows.size(); ++r)
      std::printf("%s: %ld / %ld: %.1fx the data, %.2fx the time\n", contenders[i].Name.c_str(), rows[r].Size,
                  rows[0].Size, static_cast<double>(rows[r].Size) / static_cast<double>(rows[0].Size),
                  rows[r].Ms[i] / rows[0].Ms[i]);
  return 0;
}
