#pragma once
// Running another program as a benchmark contender: its wall time and its
// peak memory, each run as a process of its own so that nothing of one run
// stays in the next one's figures.
#include <cstdint>
#include <string>
#include <vector>

namespace velmaro::bench {

struct TProcessRun {
  bool Ok = false;    // it started and exited with 0
  double WallMs = 0;  // from start to exit
  long PeakKb = 0;    // its maximum resident set size, in kB (its children not counted)
};

// Runs `args` (args[0] looked up on PATH), its output discarded.
TProcessRun RunProcess(const std::vector<std::string>& args);

// The median of the values (the middle one, or the mean of the two middle ones).
double Median(std::vector<double> values);

// A fixed sequence of numbers in [0, 1) (xorshift64), the same every run, so
// that the contenders are measured on the same made-up data each time.
class TFixedRandom {
 public:
  double Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<double>(state_ % 1000000) / 1000000.0;
  }

 private:
  uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

// The folder of the running benchmark, where the build puts the programs too.
std::string OwnFolder();

}  // namespace velmaro::bench
