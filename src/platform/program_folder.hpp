#pragma once
// Where the running program lives.
#include <filesystem>

namespace velmaro {

// The folder of the running program, where its ini file, templates and
// "PointTypes.txt" live; the current folder when the system cannot tell.
std::filesystem::path ExecutableDir();

}  // namespace velmaro
