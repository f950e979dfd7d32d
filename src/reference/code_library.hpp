#pragma once
// Feature-code tables: integer code -> name, read from the controller's text or
// binary (.cdb) table; also the format of "PointTypes.txt".
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/file_io.hpp"

namespace velmaro {

using TCodeTable = std::unordered_map<int32_t, std::string>;

struct TCodeLibraryEntry {
  std::string Name;
  std::string Path;
};
using TCodeLibraryEntryArray = std::vector<TCodeLibraryEntry>;

// An empty path or a missing file gives an empty table; ".cdb" (any case) is
// read as the binary table, anything else as text. An unreadable existing file
// throws TFileError.
TCodeTable LoadCodeTable(const std::string& path);
TCodeTable ParseTextCodeTable(std::string_view text);
TCodeTable ParseBinaryCodeTable(std::string_view bytes);

// The stored name, or "ismeretlen (<code>)".
std::string CodeNameOf(const TCodeTable& table, int32_t code);

TCodeLibraryEntryArray ParseCodeLibraryIni(std::string_view text);

// A library path of ConfigCodeLibrary.ini resolved against the workspace root.
std::string ResolveCodeLibraryPath(const std::string& root, std::string_view libraryPath);

// Path of the code table for a local folder, or empty.
std::string FindCodeTable(const std::string& startFolder);

}  // namespace velmaro
