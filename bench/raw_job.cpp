/*
 * Builds a synthetic controller job in memory as two texts, .raw and .rw5, from a fixed-seed
 * Mersenne Twister, so the same point count always gives the same bytes. Each point advances a
 * random walk in grid coordinates, height and time of day, and derives its latitude and longitude
 * from that walk. Both texts are then written under the temporary folder, named by the point
 * count.
 */
#include "raw_job.hpp"

#include <cstdio>
#include <filesystem>
#include <random>

#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "common/text.hpp"

namespace velmaro::bench {
namespace {

// Writes only the last two decimal digits, zero-padded: 7 gives "07" and 125 gives "25". Hours,
// minutes and seconds of the day always fit.
void AppendTwoDigits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

TJobFiles GenerateJob(int points) {
  // Every small(rng) and jitter(rng) call below consumes the same stream, so adding, removing or
  // reordering any one call changes all later values and every generated file.
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> jitter(-0.5, 0.5);
  std::uniform_int_distribution<int> small(0, 9);
  // k = i % 4 picks the solution, base and mount together, so points 3, 7, 11 and so on are FLOAT
  // while the rest are FIXED.
  const char* solutions[] = {"FIXED", "FIXED", "FIXED", "FLOAT"};
  const char* bases[] = {"base_BUTE", "base_PENC", "baseGYOR", "SZEG"};
  const char* mounts[] = {"HUNG_RTK3", "HUNG_RTK3", "VRS_MSM4", "SZEG_RTCM32"};

  TJobFiles job;
  std::string& raw = job.Raw;
  std::string& rw5 = job.Rw5;
  // The sizes per point are estimates that spare repeated regrowth of the strings; going over them
  // is harmless.
  raw.reserve(static_cast<size_t>(points) * 380 + 64);
  rw5.reserve(static_cast<size_t>(points) * 200 + 64);
  raw += "JB,NMkert_utca_felmeres,DT26-06-2023,TM08:12:45\r\n";
  rw5 += "JB,NMkert_utca_felmeres,DT06-26-2023,TM08:12:45\r\n";

  // Each step moves north and east by up to ±10 and the elevation by up to ±0.5.
  double north = 650000.0, east = 240000.0, elev = 110.0;
  int seconds = 8 * 3600;
  for (int i = 1; i <= points; ++i) {
    north += jitter(rng) * 20;
    east += jitter(rng) * 20;
    elev += jitter(rng);
    // Each point comes 7 to 16 seconds after the last, wrapping past midnight back to 0.
    seconds = (seconds + 7 + small(rng)) % 86400;
    const std::string name = IntToStr(1000 + i);
    // Codes fall in 100–199, from two random digits.
    const int code = 100 + small(rng) * 10 + small(rng);
    // For example, north 650000 gives latitude 47.45 + 0.065 = 47.515.
    const double lat = 47.45 + north * 1e-7, lon = 19.02 + east * 1e-7, height = elev + 44.3;
    const int sats = 24 + small(rng);
    const int k = i % 4;

    raw += "EP,PN";
    raw += name;
    raw += ",TM";
    AppendTwoDigits(raw, seconds / 3600);
    raw += ':';
    AppendTwoDigits(raw, seconds / 60 % 60);
    raw += ':';
    AppendTwoDigits(raw, seconds % 60);
    raw += '.';
    // Gives "100" to "190", three digits after the seconds' dot.
    raw += IntToStr(100 + small(rng) * 10);
    raw += ",LA";
    AppendFixed(raw, lat, 9);
    raw += ",LN";
    AppendFixed(raw, lon, 9);
    raw += ",HT";
    AppendFixed(raw, height, 3);
    raw += "\r\nHCRV,PN";
    raw += name;
    raw += ",NALL";
    raw += IntToStr(sats);
    raw += ",NUSE";
    raw += IntToStr(sats - 4);
    raw += ",GPS12,GLO8,GAL10,BDS";
    // sats is 24–33, so this is sats − 30 only for 31–33 and 2 otherwise.
    raw += IntToStr(sats - 30 > 0 ? sats - 30 : 2);
    raw += "\r\nHCBS,PN";
    raw += name;
    raw += ",BSNM";
    raw += bases[k];
    raw += ",BSWB47.481100000,BSWL19.056700000,BSWH180.220,BSDT0.0\r\n";
    raw += "--Antenna: Desc=VSR-G1 Internal, True=2.000m, Measured=1.950m, Offset=0.050m\r\n";
    raw += "--GNSS Statistics RT: Obs=";
    raw += IntToStr(1 + small(rng));
    raw += ", Solution=";
    raw += solutions[k];
    raw += ", PDOPMax=1.";
    raw += IntToStr(small(rng));
    raw += ", SVMin=";
    raw += IntToStr(sats - 6);
    raw += ", StdDevH=0.00";
    raw += IntToStr(1 + small(rng));
    raw += ", StdDevV=0.01";
    raw += IntToStr(small(rng));
    raw += ", MountPoint=";
    raw += mounts[k];
    raw += "\r\nGS,PN";
    raw += name;
    raw += ",N ";
    AppendFixed(raw, north, 3);
    raw += ",E ";
    AppendFixed(raw, east, 3);
    raw += ",EL ";
    AppendFixed(raw, elev, 3);
    raw += ",--";
    raw += IntToStr(code);
    raw += "\r\n";

    rw5 += "GPS,PN";
    rw5 += name;
    rw5 += ",LA";
    AppendFixed(rw5, lat, 9);
    rw5 += ",LN";
    AppendFixed(rw5, lon, 9);
    rw5 += ",EL";
    AppendFixed(rw5, height, 3);
    rw5 += ",--";
    rw5 += IntToStr(code);
    rw5 += "\r\n--PDOP Avg: 1.";
    rw5 += IntToStr(small(rng));
    rw5 += " Min: 1.1 Max: 2.0\r\n--AGE Avg: 1.0 Min: 1.0 Max: 2.0\r\n--Number of Satellites Avg: ";
    rw5 += IntToStr(sats - 2);
    rw5 += ".6 Min: ";
    rw5 += IntToStr(sats - 6);
    rw5 += " Max: ";
    rw5 += IntToStr(sats);
    rw5 += ".5\r\n";
  }

  // Files of the same point count are overwritten on each run.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "velmaro_bench_raw";
  std::filesystem::create_directories(dir);
  job.RawPath = (dir / ("job_" + std::to_string(points) + ".raw")).string();
  job.Rw5Path = (dir / ("job_" + std::to_string(points) + ".rw5")).string();
  WriteFileAtomic(job.RawPath, raw);
  WriteFileAtomic(job.Rw5Path, rw5);
  std::fprintf(stderr, "generated %s (%zu bytes) and %s (%zu bytes)\n", job.RawPath.c_str(), raw.size(),
               job.Rw5Path.c_str(), rw5.size());
  return job;
}

}  // namespace velmaro::bench
