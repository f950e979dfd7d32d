/*
 * Lists a folder's entries with their UTF-8 names and kinds, taken from the find data so that no
 * entry is opened. The vector is cleared first, and "." and ".." are left out.
 */
#include "platform/folder_listing.hpp"

#include <windows.h>

#include "platform/win32/wide_text.hpp"
#include "platform/win32/win32_error.hpp"

namespace velmaro {

std::error_code ListFolderEntries(const std::filesystem::path& folder, std::vector<TFolderListingEntry>& entries) {
  entries.clear();
  // The extended form reaches folders past 260 characters.
  const std::wstring pattern = ExtendedPath(folder / L"*");
  WIN32_FIND_DATAW data{};
  const HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // ERROR_FILE_NOT_FOUND from the first search means no entry matched, so it counts as success
    // with an empty list.
    return error == ERROR_FILE_NOT_FOUND ? std::error_code() : LastWin32Error();
  }
  std::error_code result;
  do {
    const std::wstring_view name(data.cFileName);
    // In a do-while, continue jumps to the loop condition, so FindNextFileW still moves on.
    if (name == L"." || name == L"..") continue;
    TFolderListingEntry entry;
    entry.Name = Utf8FromWide(name);
    // A name-surrogate reparse point (symbolic link, junction) leads
    // elsewhere; other reparse points (cloud placeholders, deduplicated
    // files) are what their attributes say.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(data.dwReserved0))
      entry.Kind = TFileKind::SymbolicLink;
    else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      entry.Kind = TFileKind::Directory;
    else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0)
      entry.Kind = TFileKind::Other;
    else
      entry.Kind = TFileKind::Regular;
    entries.push_back(std::move(entry));
  } while (::FindNextFileW(find, &data));
  // A normal end leaves ERROR_NO_MORE_FILES; any other error is returned, and the entries gathered
  // so far stay in the vector.
  if (::GetLastError() != ERROR_NO_MORE_FILES) result = LastWin32Error();
  ::FindClose(find);
  return result;
}

}  // namespace velmaro
