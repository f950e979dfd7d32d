/*
 * Converts between FILETIME's 100 ns ticks and TFileTime by scaling by ten million ticks a second
 * and shifting the epoch by 11,644,473,600 seconds.
 */
#include "platform/win32/file_time_convert.hpp"

#include <cstdint>
#include <limits>

namespace velmaro {

namespace {
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kSecondsFrom1601To1970 = 11'644'473'600;
}  // namespace

TFileTime FromFileTime(const FILETIME& time) {
  const uint64_t ticks = (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  const auto seconds = static_cast<int64_t>(ticks / kTicksPerSecond);
  const auto rest = static_cast<uint32_t>(ticks % kTicksPerSecond);
  // For example, ticks 116444736000000001 give 11644473600 seconds and 1 tick left over, which
  // becomes {0, 100}.
  return {seconds - kSecondsFrom1601To1970, rest * 100};
}

std::error_code ToFileTime(TFileTime time, FILETIME& out) {
  if (time.Nanoseconds >= 1'000'000'000u || time.Seconds < -kSecondsFrom1601To1970 ||
      time.Seconds > std::numeric_limits<int64_t>::max() / kTicksPerSecond - kSecondsFrom1601To1970)
    return std::make_error_code(std::errc::invalid_argument);
  const auto ticks =
      static_cast<uint64_t>((time.Seconds + kSecondsFrom1601To1970) * kTicksPerSecond + time.Nanoseconds / 100);
  out.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  out.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return {};
}

}  // namespace velmaro
