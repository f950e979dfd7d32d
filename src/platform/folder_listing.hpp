#pragma once
// The names in a folder and what each is, for folders at any depth: on
// Windows a path may be longer than the classic 260 characters, which the C
// runtime's own folder reading (and with it std::filesystem's iterators under
// mingw-w64) cannot open.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_status.hpp"

namespace velmaro {

struct TFolderListingEntry {
  std::string Name;                   // UTF-8, the last segment only
  TFileKind Kind = TFileKind::Other;  // a link is SymbolicLink, never followed
};

// The entries of `folder` in the file system's order, without "." and "..".
// A folder that cannot be read, or stops being readable half-way, gives what
// was read so far and the error.
std::error_code ListFolderEntries(const std::filesystem::path& folder, std::vector<TFolderListingEntry>& entries);

}  // namespace velmaro
