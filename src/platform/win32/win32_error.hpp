#pragma once
// Windows error numbers as the portable error codes the rest of the program
// compares with: std::generic_category() and errno values, as on every other
// system, so callers test `error == std::errc::...` without knowing Windows.
#include <windows.h>

#include <system_error>

namespace velmaro {

// The errno-valued code for the Windows error `code` (ERROR_SUCCESS gives no
// error; a number without a close errno counterpart gives EIO).
std::error_code Win32ErrorCode(DWORD code);

// Win32ErrorCode(GetLastError()).
std::error_code LastWin32Error();

}  // namespace velmaro
