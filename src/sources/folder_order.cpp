/*
 * Sorts whatever the platform listing returned by CompareNamePaths, even after a failed read, then
 * hands back the listing's error unchanged.
 */
#include "sources/folder_order.hpp"

#include <algorithm>

#include "common/text.hpp"

namespace velmaro {

std::error_code ListFolderEntriesInNameOrder(const std::filesystem::path& folder,
                                             std::vector<TFolderListingEntry>& entries) {
  const std::error_code listed = ListFolderEntries(folder, entries);
  std::sort(entries.begin(), entries.end(), [](const TFolderListingEntry& a, const TFolderListingEntry& b) {
    return CompareNamePaths(a.Name, b.Name) < 0;
  });
  return listed;
}

}  // namespace velmaro
