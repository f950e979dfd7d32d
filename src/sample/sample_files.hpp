#pragma once
// How the generator puts its files on disk.
#include <filesystem>
#include <string_view>

namespace velmaro::sample {

// Like WriteFileAtomic (temporary name, then rename) but without forcing the
// bytes to disk: generated data can always be generated again, and a large
// benchmark project would otherwise wait seconds for the disk.
void WriteGeneratedFile(const std::filesystem::path& path, std::string_view bytes);

// Creates the folder with its parents; throws TFileError when it cannot.
void EnsureFolder(const std::filesystem::path& folder);

}  // namespace velmaro::sample
