/*
 * Converts between calendar dates and day-count doubles using a proleptic Gregorian day number
 * counted from 0001-01-01. Dates are encoded as that number minus the 1899-12-30 offset, and
 * decoded by splitting a count into 400/100/4/1-year cycles. Formatting and the local-time
 * conversions all go through DecodeDateTime, which rounds to the millisecond first.
 */
#include "common/date_time.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/local_time.hpp"

namespace velmaro {
namespace {

constexpr int64_t kMsPerDay = 86'400'000;
// Days from 0001-01-01 (proleptic Gregorian) to 1899-12-30.
constexpr int64_t kEpochOffsetDays = 693593;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return (m == 2 && IsLeap(y)) ? 29 : kDays[m - 1];
}

// Days since 0001-01-01 for a valid date.
int64_t DayNumber(int y, int m, int d) {
  int64_t days = 0;
  int64_t yy = y - 1;
  // Days in the whole years before y. For 1899-12-30: yy=1898 gives 692770+474-18+4=693230, plus
  // 334 for January to November, plus 29, which is 693593, the epoch offset.
  days = yy * 365 + yy / 4 - yy / 100 + yy / 400;
  for (int i = 1; i < m; ++i) days += DaysInMonth(y, i);
  return days + d - 1;
}

void DateFromDayNumber(int64_t n, int& y, int& m, int& d) {
  // n counts days since 0001-01-01; walk 400/100/4/1-year cycles.
  int64_t y400 = n / 146097;
  n %= 146097;
  int64_t y100 = n / 36524;
  // A value of 4 happens only on the last day of a 400-year cycle, a leap day 366; clamping keeps
  // that day in the fourth century.
  if (y100 == 4) y100 = 3;
  n -= y100 * 36524;
  int64_t y4 = n / 1461;
  n %= 1461;
  int64_t y1 = n / 365;
  // Likewise, the last day of a leap year would give 4 and is kept in the year before.
  if (y1 == 4) y1 = 3;
  n -= y1 * 365;
  y = static_cast<int>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
  m = 1;
  while (n >= DaysInMonth(y, m)) {
    n -= DaysInMonth(y, m);
    ++m;
  }
  d = static_cast<int>(n) + 1;
}

}  // namespace

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  if (!IsValidDate(year, month, day)) return false;
  out = static_cast<double>(DayNumber(year, month, day) - kEpochOffsetDays);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& out) {
  if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 || millisecond < 0 ||
      millisecond >= 1000)
    return false;
  int64_t ms = ((static_cast<int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
  out = static_cast<double>(ms) / static_cast<double>(kMsPerDay);
  return true;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  TDateTimeParts p;
  // Values that are not finite or that lie past the supported range come back as the default
  // parts, 1899-12-30 00:00.
  if (!std::isfinite(value) || std::fabs(value) > 2958466.0) return p;  // beyond 9999-12-31
  int64_t days = 0, ms = 0;
  if (value >= 0) {
    // Rounding happens before the split, so 0.999999999 days becomes 86400000 ms, which is the
    // next day at 00:00:00.
    int64_t total = std::llround(value * static_cast<double>(kMsPerDay));
    days = total / kMsPerDay;
    ms = total % kMsPerDay;
  } else {
    // For example, -1.25 gives days=-1 and ms=6 hours, which is 1899-12-29 06:00.
    double whole = std::trunc(value);
    days = static_cast<int64_t>(whole);
    ms = std::llround(std::fabs(value - whole) * static_cast<double>(kMsPerDay));
    if (ms >= kMsPerDay) {
      ms -= kMsPerDay;
      days -= 1;
    }
  }
  int64_t n = days + kEpochOffsetDays;
  // Very negative values are clamped to 0001-01-01.
  if (n < 0) n = 0;
  DateFromDayNumber(n, p.Year, p.Month, p.Day);
  p.Hour = static_cast<int>(ms / 3'600'000);
  p.Minute = static_cast<int>(ms / 60'000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.MilliSecond = static_cast<int>(ms % 1000);
  return p;
}

std::string FormatDate(TDateTime value) {
  TDateTimeParts p = DecodeDateTime(value);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.Year, p.Month, p.Day);
  return buf;
}

std::string FormatTime(TDateTime value) {
  TDateTimeParts p = DecodeDateTime(value);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", p.Hour, p.Minute, p.Second);
  return buf;
}

std::string FormatDateTime(TDateTime value) { return FormatDate(value) + " " + FormatTime(value); }

TDateTime DateTimeFromUnixUtc(std::time_t t) {
  return static_cast<double>(t) / 86400.0 + 25569.0;  // 1970-01-01 is day 25569
}

TDateTime DateTimeFromUnixLocal(std::time_t t) {
  std::tm tm{};
  // If the conversion fails the result is 0, which means no date.
  if (!ToLocalTime(t, tm)) return 0;
  TDateTime date = 0, time = 0;
  if (!TryEncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, date)) return 0;
  // A leap second (tm_sec 60) becomes 59, because TryEncodeTime rejects 60.
  TryEncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec, 0, time);
  return date + time;
}

std::time_t UnixFromDateTimeLocal(TDateTime value) {
  TDateTimeParts p = DecodeDateTime(value);
  std::tm tm{};
  tm.tm_year = p.Year - 1900;
  tm.tm_mon = p.Month - 1;
  tm.tm_mday = p.Day;
  tm.tm_hour = p.Hour;
  tm.tm_min = p.Minute;
  tm.tm_sec = p.Second;
  // -1 is the C library's value meaning that daylight saving time is not known.
  tm.tm_isdst = -1;
  return FromLocalTime(tm);
}

TDateTime NowLocal() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  // to_time_t drops the fraction of a second, so the milliseconds are added separately.
  auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  return DateTimeFromUnixLocal(t) + static_cast<double>(ms) / static_cast<double>(kMsPerDay);
}

}  // namespace velmaro
