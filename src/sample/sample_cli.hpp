#pragma once
// The command-line face of the workspace generator: `velmaro-sample`.
#include <iosfwd>
#include <string>
#include <vector>

namespace velmaro {

inline constexpr int kSampleExitOk = 0;
inline constexpr int kSampleExitFailed = 1;  // a file could not be written
inline constexpr int kSampleExitUsage = 2;

// The usage text printed by --help and, on wrong usage, to the error stream.
std::string SampleUsageText();

// Runs the tool on its arguments (without the program name).
int RunSampleCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace velmaro
