/*
 * Formats a TDateTime as text in the user's own regional format: the value is split into its
 * parts, copied into a SYSTEMTIME, formatted by the system as a short date followed by a time
 * unless it is exactly midnight, and converted to UTF-8.
 */
#include "ui/win32/regional_format.hpp"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/win32/wide_text.hpp"

namespace velmaro::win32 {
namespace {

// One GetDateFormatEx / GetTimeFormatEx call with the user's default format,
// "" when the system refuses the date.
template <typename Format>
std::wstring Formatted(Format format, DWORD flags, const SYSTEMTIME& time) {
  wchar_t buffer[128];
  const int length = format(LOCALE_NAME_USER_DEFAULT, flags, &time, nullptr, buffer, 128);
  // The returned length counts the terminating null, so 0 (failure) and 1 (empty text) both give
  // an empty string, and the null is left out of the result.
  if (length <= 1) return {};
  return std::wstring(buffer, static_cast<size_t>(length) - 1);
}

}  // namespace

std::string RegionalDateTimeText(TDateTime value) {
  // 2958466 is 10000-01-01: past what a SYSTEMTIME holds (and NaN fails both).
  if (!(value > 0 && value < 2958466.0)) return "-";
  const TDateTimeParts parts = DecodeDateTime(value);
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(parts.Year);
  time.wMonth = static_cast<WORD>(parts.Month);
  time.wDay = static_cast<WORD>(parts.Day);
  time.wHour = static_cast<WORD>(parts.Hour);
  time.wMinute = static_cast<WORD>(parts.Minute);
  time.wSecond = static_cast<WORD>(parts.Second);
  time.wMilliseconds = static_cast<WORD>(parts.MilliSecond);
  // GetDateFormatEx takes an extra calendar argument, so a lambda fits it to the six-argument call
  // Formatted makes. GetTimeFormatEx fits as it is.
  std::wstring text =
      Formatted([](LPCWSTR locale, DWORD flags, const SYSTEMTIME* at, LPCWSTR picture, LPWSTR out,
                   int size) { return ::GetDateFormatEx(locale, flags, at, picture, out, size, nullptr); },
                DATE_SHORTDATE, time);
  if (text.empty()) return "-";
  // Only exactly 00:00:00.000 counts as a bare date; one millisecond past midnight prints the
  // time.
  const bool midnight = parts.Hour == 0 && parts.Minute == 0 && parts.Second == 0 && parts.MilliSecond == 0;
  if (!midnight) {
    const std::wstring clock = Formatted(&::GetTimeFormatEx, 0, time);
    // If the time cannot be formatted, the date alone is returned rather than "-".
    if (!clock.empty()) text += L' ' + clock;
  }
  return Utf8FromWide(text);
}

}  // namespace velmaro::win32
