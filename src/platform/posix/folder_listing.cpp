/*
 * Lists a folder through std::filesystem::directory_iterator, recording each entry's name and its
 * kind as seen without following links.
 */
#include "platform/folder_listing.hpp"

namespace velmaro {

std::error_code ListFolderEntries(const std::filesystem::path& folder, std::vector<TFolderListingEntry>& entries) {
  namespace fs = std::filesystem;
  entries.clear();
  std::error_code ec;
  // With skip_permission_denied, a folder this user may not read gives an empty listing and no
  // error.
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  const fs::directory_iterator end;
  while (!ec && it != end) {
    std::error_code typeEc;
    const fs::file_status status = it->symlink_status(typeEc);
    TFolderListingEntry entry;
    const std::string name = it->path().filename().string();  // the bytes of the name, as UTF-8 is stored
    entry.Name = name;
    // A kind that cannot be read is taken as Other rather than ending the listing.
    if (typeEc)
      entry.Kind = TFileKind::Other;
    else if (fs::is_symlink(status))
      entry.Kind = TFileKind::SymbolicLink;
    else if (fs::is_directory(status))
      entry.Kind = TFileKind::Directory;
    else if (fs::is_regular_file(status))
      entry.Kind = TFileKind::Regular;
    entries.push_back(std::move(entry));
    it.increment(ec);
  }
  return ec;
}

}  // namespace velmaro
