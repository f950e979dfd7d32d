#include "platform/file_status.hpp"

#include <windows.h>

#include <array>
#include <cwctype>
#include <string>

#include "platform/win32/file_info.hpp"
#include "platform/win32/file_time_convert.hpp"
#include "platform/win32/wide_text.hpp"
#include "platform/win32/win32_error.hpp"

namespace velmaro {

namespace {

std::error_code Status(const std::filesystem::path& path, TFollow follow, TFileStatus& status) {
  TWinHandle handle;
  if (const std::error_code error = OpenForAttributes(path, follow, FILE_READ_ATTRIBUTES, handle)) return error;
  return StatusOfHandle(handle.get(), status);
}

}  // namespace

std::error_code OpenForAttributes(const std::filesystem::path& path, TFollow follow, DWORD access, TWinHandle& opened) {
  // Backup semantics is what lets CreateFileW open a folder at all.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (follow == TFollow::NotLinks) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  const HANDLE handle =
      ::CreateFileW(ExtendedPath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastWin32Error();
  opened = TWinHandle(handle);
  return {};
}

bool IsLinkHandle(HANDLE handle, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  // Without the tag the safe answer is that it leads elsewhere.
  if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return true;
  return IsReparseTagNameSurrogate(tag.ReparseTag);
}

unsigned PermissionsOf(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0755;
  return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0644;
}

std::error_code StatusOfHandle(HANDLE handle, TFileStatus& status) {
  TFileStatus s;
  // Folders and files are "disk" files; consoles, pipes and devices are not,
  // and have no attributes to read.
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    s.Kind = TFileKind::Other;
    s.OwnedByUser = true;
    status = s;
    return {};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return LastWin32Error();
  const DWORD attributes = info.dwFileAttributes;
  if (IsLinkHandle(handle, attributes)) {
    s.Kind = TFileKind::SymbolicLink;
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    s.Kind = TFileKind::Directory;
  } else if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    s.Kind = TFileKind::Other;
  } else {
    s.Kind = TFileKind::Regular;
  }
  s.Identity = {info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  s.Size = s.Kind == TFileKind::Directory ? 0 : (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  s.ModifiedTime = FromFileTime(info.ftLastWriteTime);
  s.Permissions = PermissionsOf(attributes);
  // Files on one's own computer are the user's to use; access rights on
  // Windows are lists per user and group that no single owner check sums up.
  s.OwnedByUser = true;
  status = s;
  return {};
}

std::error_code LinkStatus(const std::filesystem::path& path, TFileStatus& status) {
  return Status(path, TFollow::NotLinks, status);
}

std::error_code FollowedStatus(const std::filesystem::path& path, TFileStatus& status) {
  return Status(path, TFollow::Links, status);
}

// `mode` has no counterpart here: a new folder takes the access rights its
// parent passes on.
std::error_code CreateFolder(const std::filesystem::path& path, unsigned /*mode*/) {
  if (!::CreateDirectoryW(ExtendedPath(path).c_str(), nullptr)) return LastWin32Error();
  return {};
}

bool CanExecute(const std::filesystem::path& path) {
  TFileStatus status;
  if (FollowedStatus(path, status) || status.Kind != TFileKind::Regular) return false;
  std::wstring extension = path.extension().wstring();
  for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
  static constexpr std::array<std::wstring_view, 4> kRunnable = {L".exe", L".com", L".bat", L".cmd"};
  for (const std::wstring_view runnable : kRunnable)
    if (extension == runnable) return true;
  return false;
}

}  // namespace velmaro
