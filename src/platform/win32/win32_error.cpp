/*
 * Translates Windows error numbers into errno-valued std::error_code values by a linear lookup in
 * a fixed table of pairs. Several Windows numbers share one portable code, so callers see a
 * missing file, path or drive alike as no_such_file_or_directory. Numbers absent from the table
 * all become io_error, and success becomes an empty code. LastWin32Error is the same mapping
 * applied to the thread's last error.
 */
#include "platform/win32/win32_error.hpp"

namespace velmaro {

namespace {

// Newer than the mingw headers' winerror.h.
constexpr DWORD kErrorStoppedOnSymlink = 681;
constexpr DWORD kErrorElevationRequired = 740;

// One row of the table: the Windows number is the key, the portable condition the value.
struct TErrorPair {
  DWORD Windows;
  std::errc Portable;
};

// The failures the file, folder and process calls of this program meet; the
// rest are reported as an input/output error.
constexpr TErrorPair kErrorTable[] = {
    {ERROR_FILE_NOT_FOUND, std::errc::no_such_file_or_directory},
    {ERROR_PATH_NOT_FOUND, std::errc::no_such_file_or_directory},
    {ERROR_INVALID_DRIVE, std::errc::no_such_file_or_directory},
    {ERROR_BAD_NETPATH, std::errc::no_such_file_or_directory},
    {ERROR_BAD_NET_NAME, std::errc::no_such_file_or_directory},
    {ERROR_BAD_PATHNAME, std::errc::no_such_file_or_directory},
    {ERROR_NOT_READY, std::errc::no_such_device},
    {ERROR_DEV_NOT_EXIST, std::errc::no_such_device},
    {ERROR_INVALID_NAME, std::errc::invalid_argument},
    {ERROR_INVALID_PARAMETER, std::errc::invalid_argument},
    {ERROR_NEGATIVE_SEEK, std::errc::invalid_argument},
    {ERROR_ACCESS_DENIED, std::errc::permission_denied},
    {ERROR_CURRENT_DIRECTORY, std::errc::permission_denied},
    {ERROR_NETWORK_ACCESS_DENIED, std::errc::permission_denied},
    {ERROR_CANNOT_MAKE, std::errc::permission_denied},
    {ERROR_FAIL_I24, std::errc::permission_denied},
    {ERROR_DRIVE_LOCKED, std::errc::permission_denied},
    {kErrorElevationRequired, std::errc::permission_denied},
    {ERROR_PRIVILEGE_NOT_HELD, std::errc::operation_not_permitted},
    {ERROR_FILE_EXISTS, std::errc::file_exists},
    {ERROR_ALREADY_EXISTS, std::errc::file_exists},
    {ERROR_DISK_FULL, std::errc::no_space_on_device},
    {ERROR_HANDLE_DISK_FULL, std::errc::no_space_on_device},
    {ERROR_WRITE_PROTECT, std::errc::read_only_file_system},
    {ERROR_SHARING_VIOLATION, std::errc::device_or_resource_busy},
    {ERROR_LOCK_VIOLATION, std::errc::device_or_resource_busy},
    {ERROR_BUSY, std::errc::device_or_resource_busy},
    {ERROR_DIRECTORY, std::errc::not_a_directory},
    {ERROR_DIR_NOT_EMPTY, std::errc::directory_not_empty},
    {ERROR_NOT_SAME_DEVICE, std::errc::cross_device_link},
    {ERROR_FILENAME_EXCED_RANGE, std::errc::filename_too_long},
    {ERROR_TOO_MANY_OPEN_FILES, std::errc::too_many_files_open},
    {ERROR_INVALID_HANDLE, std::errc::bad_file_descriptor},
    {ERROR_NOT_ENOUGH_MEMORY, std::errc::not_enough_memory},
    {ERROR_OUTOFMEMORY, std::errc::not_enough_memory},
    {ERROR_NOT_ENOUGH_QUOTA, std::errc::not_enough_memory},
    {ERROR_BROKEN_PIPE, std::errc::broken_pipe},
    {ERROR_NO_DATA, std::errc::broken_pipe},
    {ERROR_FILE_TOO_LARGE, std::errc::file_too_large},
    {ERROR_CANT_RESOLVE_FILENAME, std::errc::too_many_symbolic_link_levels},
    {kErrorStoppedOnSymlink, std::errc::too_many_symbolic_link_levels},
    {ERROR_BAD_EXE_FORMAT, std::errc::executable_format_error},
    {ERROR_EXE_MACHINE_TYPE_MISMATCH, std::errc::executable_format_error},
    {ERROR_NOT_SUPPORTED, std::errc::not_supported},
    {ERROR_CALL_NOT_IMPLEMENTED, std::errc::function_not_supported},
    {ERROR_OPERATION_ABORTED, std::errc::operation_canceled},
    {ERROR_TIMEOUT, std::errc::timed_out},
    {WAIT_TIMEOUT, std::errc::timed_out},
};

}  // namespace

// Scans the table from the top and returns the first row whose number matches;
// ERROR_SHARING_VIOLATION and ERROR_LOCK_VIOLATION, for example, both give
// device_or_resource_busy.
std::error_code Win32ErrorCode(DWORD code) {
  // A default error_code has value zero and tests false, which is how callers recognise success;
  // it belongs to system_category, not generic_category.
  if (code == ERROR_SUCCESS) return {};
  for (const TErrorPair& pair : kErrorTable)
    if (pair.Windows == code) return std::make_error_code(pair.Portable);
  // Every unlisted number ends here, so such failures can be told apart only by being EIO.
  return std::make_error_code(std::errc::io_error);
}

// GetLastError is per thread and later API calls may overwrite it, so this must run straight after
// the failing call, before anything else that could set the last error.
std::error_code LastWin32Error() { return Win32ErrorCode(::GetLastError()); }

}  // namespace velmaro
