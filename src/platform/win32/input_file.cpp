#include "platform/input_file.hpp"

#include <windows.h>

#include <utility>

#include "platform/win32/file_info.hpp"
#include "platform/win32/wide_text.hpp"
#include "platform/win32/win32_error.hpp"

namespace velmaro {

namespace {

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// ReadFile takes a DWORD count.
constexpr size_t kReadChunk = size_t{1} << 30;

// Opened for reading so that others may go on reading, writing, renaming or
// deleting the file meanwhile, as they could on other systems. Backup
// semantics opens folders too, which are then refused as not a file.
std::error_code OpenForReading(const std::filesystem::path& path, bool atTheLink, TWinHandle& opened) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN;
  if (atTheLink) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  const HANDLE handle =
      ::CreateFileW(ExtendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastWin32Error();
  opened = TWinHandle(handle);
  return {};
}

}  // namespace

void TInputFile::Close() {
  if (handle_ != -1) ::CloseHandle(AsHandle(std::exchange(handle_, -1)));
}

std::error_code TInputFile::Open(const std::filesystem::path& path, TLinks links) {
  Close();
  TWinHandle file;
  if (const std::error_code error = OpenForReading(path, links == TLinks::Refuse, file)) return error;
  // Consoles, pipes and devices are no files to read front to back; opening
  // one never waits, and it is refused here.
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) return std::make_error_code(std::errc::invalid_argument);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info)) return LastWin32Error();

  if (links == TLinks::Refuse && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    if (IsLinkHandle(file.get(), info.dwFileAttributes))
      return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    // Another kind of reparse point (a cloud placeholder, say) is the file
    // itself, but its data is only there when it is opened the usual way;
    // it must still be the same file then.
    const DWORD volume = info.dwVolumeSerialNumber;
    const DWORD indexHigh = info.nFileIndexHigh;
    const DWORD indexLow = info.nFileIndexLow;
    if (const std::error_code error = OpenForReading(path, false, file)) return error;
    if (!::GetFileInformationByHandle(file.get(), &info)) return LastWin32Error();
    if (info.dwVolumeSerialNumber != volume || info.nFileIndexHigh != indexHigh || info.nFileIndexLow != indexLow)
      return std::make_error_code(std::errc::too_many_symbolic_link_levels);
  }
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
    return std::make_error_code(std::errc::invalid_argument);

  sizeAtOpen_ = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  permissions_ = PermissionsOf(info.dwFileAttributes);
  handle_ = reinterpret_cast<intptr_t>(file.release());
  return {};
}

std::error_code TInputFile::Read(char* into, size_t count, size_t& got) {
  got = 0;
  if (handle_ == -1) return std::make_error_code(std::errc::bad_file_descriptor);
  while (got < count) {
    const size_t left = count - got;
    const auto piece = static_cast<DWORD>(left < kReadChunk ? left : kReadChunk);
    DWORD n = 0;
    if (!::ReadFile(AsHandle(handle_), into + got, piece, &n, nullptr)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return LastWin32Error();
    }
    if (n == 0) break;
    got += n;
  }
  return {};
}

std::error_code TInputFile::Seek(uint64_t offset) {
  if (handle_ == -1) return std::make_error_code(std::errc::bad_file_descriptor);
  if (offset > static_cast<uint64_t>(INT64_MAX)) return std::make_error_code(std::errc::invalid_argument);
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!::SetFilePointerEx(AsHandle(handle_), to, nullptr, FILE_BEGIN)) return LastWin32Error();
  return {};
}

}  // namespace velmaro
