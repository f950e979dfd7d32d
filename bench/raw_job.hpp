#pragma once
// Synthetic controller jobs for the .raw/.rw5 benchmarks: per point the epoch,
// receiver and base records, the antenna and quality comments and the stored
// point, and the matching .rw5 block. The files are written to the temporary
// folder so that other tools (`wc -l`) can read exactly the same bytes.
#include <string>

namespace velmaro::bench {

struct TJobFiles {
  std::string Raw;
  std::string Rw5;
  std::string RawPath;
  std::string Rw5Path;
};

// Generates (deterministically) and writes the job of `points` points.
TJobFiles GenerateJob(int points);

}  // namespace velmaro::bench
