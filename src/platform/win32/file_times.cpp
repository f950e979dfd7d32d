/*
 * Reads and writes a file's last-write time, following links. The file is opened with attribute
 * access only, and null is passed for the creation and access times, so SetFileTime leaves those
 * as they are.
 */
#include "platform/file_times.hpp"

#include <windows.h>

#include "platform/win32/file_info.hpp"
#include "platform/win32/file_time_convert.hpp"
#include "platform/win32/win32_error.hpp"

namespace velmaro {

std::error_code SetModifiedTime(const std::filesystem::path& path, TFileTime time) {
  FILETIME written{};
  // Converting first means a time that FILETIME cannot hold fails before the file is opened.
  if (const std::error_code error = ToFileTime(time, written)) return error;
  TWinHandle handle;
  if (const std::error_code error = OpenForAttributes(path, TFollow::Links, FILE_WRITE_ATTRIBUTES, handle))
    return error;
  if (!::SetFileTime(handle.get(), nullptr, nullptr, &written)) return LastWin32Error();
  return {};
}

std::error_code GetModifiedTime(const std::filesystem::path& path, TFileTime& time) {
  TWinHandle handle;
  if (const std::error_code error = OpenForAttributes(path, TFollow::Links, FILE_READ_ATTRIBUTES, handle)) return error;
  FILETIME written{};
  if (!::GetFileTime(handle.get(), nullptr, nullptr, &written)) return LastWin32Error();
  time = FromFileTime(written);
  return {};
}

}  // namespace velmaro
