#pragma once
// A program folder of its own for a test: the templates and "PointTypes.txt"
// copied from beside the test program, so a test may write its ini file there.
#include <filesystem>

#include "common/file_io.hpp"

namespace velmaro::test {

inline void MakeProgramFolder(const std::filesystem::path& programDir) {
  namespace fs = std::filesystem;
  fs::create_directories(programDir);
  fs::copy(ExecutableDir() / "Templates", programDir / "Templates", fs::copy_options::recursive);
  fs::copy_file(ExecutableDir() / "PointTypes.txt", programDir / "PointTypes.txt");
}

}  // namespace velmaro::test
