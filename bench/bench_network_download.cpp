// Downloading one 500 MB file from the companion-app simulator on loopback,
// against a plain read/write copy of the same file on the same disk. Each
// iteration does both, so the ratio compares runs made side by side; the
// growth of the peak resident set across the download shows whether memory
// stays flat (the body is streamed to disk, never held whole). Where the curl
// command-line tool is installed, its download of the same file to the same
// disk is timed too, as the yardstick of what any HTTP client gets here.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "sample/companion_sim.hpp"
#include "sources/companion_client.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmaro;

constexpr uint64_t kFileBytes = 500ull * 1000 * 1000;

struct TFixture {
  fs::path Dir;
  fs::path Source;
  TFixture() {
    Dir = fs::temp_directory_path() / "velmaro-bench-download";
    fs::create_directories(Dir / "root" / "Project");
    Source = Dir / "root" / "Project" / "big.bin";
    std::error_code ec;
    if (fs::file_size(Source, ec) == kFileBytes) return;
    // Random bytes, so nothing on the way can shortcut the content.
    std::FILE* f = std::fopen(Source.c_str(), "wb");
    std::mt19937_64 rng(42);
    std::vector<uint64_t> block(1 << 17);
    for (uint64_t written = 0; written < kFileBytes;) {
      for (uint64_t& v : block) v = rng();
      const size_t n = static_cast<size_t>(std::min<uint64_t>(block.size() * 8, kFileBytes - written));
      std::fwrite(block.data(), 1, n, f);
      written += n;
    }
    std::fclose(f);
  }
};

TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

double PlainCopy(const fs::path& from, const fs::path& to) {
  const auto start = std::chrono::steady_clock::now();
  const int in = ::open(from.c_str(), O_RDONLY);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char> buffer(512 * 1024);
  while (true) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n <= 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w <= 0) break;
      done += w;
    }
  }
  ::close(in);
  ::close(out);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DownloadVsPlainCopy(benchmark::State& state) {
  TFixture& fx = Fixture();
  TCompanionSimOptions options;
  options.Folder = fx.Dir / "root";
  options.Port = 0;
  TCompanionSim sim(options);
  if (!sim.Start()) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  const TNetworkEndpoint endpoint{"127.0.0.1", sim.Port()};
  const fs::path downloaded = fx.Dir / "downloaded.bin";
  const fs::path copied = fx.Dir / "copied.bin";
  PlainCopy(fx.Source, copied);  // warm the page cache for both

  const bool haveCurl = std::system("command -v curl >/dev/null 2>&1") == 0;
  const std::string curlCommand =
      "curl -s -o '" + (fx.Dir / "curl.bin").string() + "' '" + sim.BaseUrl() + "/file?path=Project/big.bin'";
  double downloadSeconds = 0, copySeconds = 0, curlSeconds = 0;
  long rssGrowthKb = 0;
  bool ok = true;
  for (auto _ : state) {
    const long rssBefore = PeakRssKb();
    const auto start = std::chrono::steady_clock::now();
    ok = DownloadRemoteFile(endpoint, "Project/big.bin", downloaded.string()) && ok;
    downloadSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rssGrowthKb = std::max(rssGrowthKb, PeakRssKb() - rssBefore);
    copySeconds += PlainCopy(fx.Source, copied);
    if (haveCurl) {
      const auto curlStart = std::chrono::steady_clock::now();
      if (std::system(curlCommand.c_str()) != 0) ok = false;
      curlSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - curlStart).count();
    }
  }
  if (!ok || fs::file_size(downloaded) != kFileBytes) state.SkipWithError("download failed");
  const double n = static_cast<double>(state.iterations());
  state.counters["download_MBps"] = static_cast<double>(kFileBytes) / 1e6 / (downloadSeconds / n);
  state.counters["copy_MBps"] = static_cast<double>(kFileBytes) / 1e6 / (copySeconds / n);
  state.counters["download_vs_copy"] = copySeconds / downloadSeconds;  // 1.0 = as fast as the copy
  if (haveCurl) state.counters["curl_cli_MBps"] = static_cast<double>(kFileBytes) / 1e6 / (curlSeconds / n);
  state.counters["peak_rss_growth_MB"] = static_cast<double>(rssGrowthKb) / 1024.0;
  state.counters["peak_rss_MB"] = static_cast<double>(PeakRssKb()) / 1024.0;
  fs::remove(downloaded);
  fs::remove(copied);
  fs::remove(fx.Dir / "curl.bin");
}
BENCHMARK(BM_DownloadVsPlainCopy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
