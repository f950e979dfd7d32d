#pragma once
// Running another program as a benchmark contender: its wall time and its
// peak memory, each run as a process of its own so that nothing of one run
// stays in the next one's figures.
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

// The folder of the running benchmark, where the build puts the programs too.
std::string OwnFolder();

}  // namespace velmaro::bench
