#pragma once
// FILETIME (100 ns steps since 1601-01-01 UTC) and TFileTime (seconds and
// nanoseconds since 1970-01-01 UTC).
#include <windows.h>

#include <system_error>

#include "platform/file_times.hpp"

namespace velmaro {

TFileTime FromFileTime(const FILETIME& time);

// Fails with std::errc::invalid_argument for a moment before 1601, which
// FILETIME cannot hold; nanoseconds below 100 are dropped.
std::error_code ToFileTime(TFileTime time, FILETIME& out);

}  // namespace velmaro
