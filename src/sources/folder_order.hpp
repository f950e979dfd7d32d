#pragma once
// A folder's entries in one order on every system.
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/folder_listing.hpp"

namespace velmaro {

// The entries of `folder` in the order a Windows folder lists them
// (CompareNamePaths), whatever order this system's file system returns them
// in (ext4 hashes, NTFS sorts without case, wine sorts with it), so walks,
// "the first .raw file" and archives come out the same everywhere. Read
// through the platform's listing, which also reaches folders past the classic
// path limit; a folder that cannot be read, or stops being readable half-way,
// gives what was read so far and the error.
std::error_code ListFolderEntriesInNameOrder(const std::filesystem::path& folder,
                                             std::vector<TFolderListingEntry>& entries);

}  // namespace velmaro
