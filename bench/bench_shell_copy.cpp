// Copying one large file through the device layer (GIO, reached by a file://
// URI) against plain copies of the same file: a read/write loop with the same
// 64 KiB pieces, and the library's whole-file copy. The counter
// "rss_growth_kb" is how much the peak resident memory grew during the runs:
// a streamed copy keeps it flat however large the file is.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sources/shell_item.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmaro;

constexpr size_t kFileBytes = size_t{500} << 20;

// The source file is made once and removed when the program ends.
struct TBenchFiles {
  fs::path Folder;
  fs::path Source;
  fs::path Target;

  TBenchFiles() {
    std::string tmpl = (fs::temp_directory_path() / "velmaro-bench-copy-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    Folder = tmpl;
    Source = Folder / "big.raw";
    Target = Folder / "out" / "big.raw";
    fs::create_directories(Target.parent_path());
    std::vector<char> chunk(size_t{1} << 20);
    uint32_t x = 2463534242u;
    FILE* out = std::fopen(Source.c_str(), "wb");
    if (out == nullptr) std::abort();
    for (size_t written = 0; written < kFileBytes; written += chunk.size()) {
      for (char& c : chunk) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
      }
      if (std::fwrite(chunk.data(), 1, chunk.size(), out) != chunk.size()) std::abort();
    }
    std::fclose(out);
  }
  ~TBenchFiles() {
    std::error_code ec;
    fs::remove_all(Folder, ec);
  }
};

TBenchFiles& Files() {
  static TBenchFiles files;
  return files;
}

long PeakRssKb() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void Finish(benchmark::State& state, long rssBefore) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileBytes));
  state.counters["rss_growth_kb"] = static_cast<double>(PeakRssKb() - rssBefore);
  if (fs::file_size(Files().Target) != kFileBytes) state.SkipWithError("copy is incomplete");
}

void BM_GioItemCopy(benchmark::State& state) {
  TBenchFiles& files = Files();
  const TShellItemRef item = ShellItemFromUri("file://" + files.Source.string());
  if (!item) {
    state.SkipWithError("no item");
    return;
  }
  const long rssBefore = PeakRssKb();
  for (auto _ : state) {
    if (!CopyShellItemToFile(item, files.Target.string())) state.SkipWithError("copy failed");
  }
  Finish(state, rssBefore);
}

void BM_PlainLoopCopy(benchmark::State& state) {
  TBenchFiles& files = Files();
  const long rssBefore = PeakRssKb();
  std::vector<char> buffer(65536);
  for (auto _ : state) {
    const int in = ::open(files.Source.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(files.Target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ssize_t got = 0;
    while ((got = ::read(in, buffer.data(), buffer.size())) > 0)
      if (::write(out, buffer.data(), static_cast<size_t>(got)) != got) break;
    ::close(in);
    ::close(out);
  }
  Finish(state, rssBefore);
}

void BM_PlainCopyFile(benchmark::State& state) {
  TBenchFiles& files = Files();
  const long rssBefore = PeakRssKb();
  for (auto _ : state) fs::copy_file(files.Source, files.Target, fs::copy_options::overwrite_existing);
  Finish(state, rssBefore);
}

BENCHMARK(BM_PlainLoopCopy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainCopyFile)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GioItemCopy)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
