#include "platform/local_time.hpp"

#include <windows.h>

#include <cstdint>
#include <initializer_list>

#include "platform/win32/zone_rules.hpp"

// The C runtime's localtime and mktime read a TZ variable when one is set and
// then apply the United States' daylight saving rules to every zone; the
// system's own time zone functions follow the zone chosen in Windows, with
// the rules each year had.

namespace velmaro {

namespace win32 {

namespace {

constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kTicksPerMinute = 60 * kTicksPerSecond;
constexpr int64_t kSecondsFrom1601To1970 = 11'644'473'600;

int64_t TicksOf(const FILETIME& time) {
  return static_cast<int64_t>((uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
}

FILETIME FileTimeOf(int64_t ticks) {
  const auto bits = static_cast<uint64_t>(ticks);
  FILETIME time{};
  time.dwLowDateTime = static_cast<DWORD>(bits & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(bits >> 32);
  return time;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }

// The rules of the year of `utc` applied to it.
bool UtcToLocal(const TZoneRules& source, int64_t utcTicks, int64_t& localTicks) {
  if (utcTicks < 0) return false;
  const FILETIME utcTime = FileTimeOf(utcTicks);
  SYSTEMTIME utc{};
  SYSTEMTIME local{};
  FILETIME localTime{};
  TIME_ZONE_INFORMATION rules{};
  if (!::FileTimeToSystemTime(&utcTime, &utc) || !source(utc.wYear, rules) ||
      !::SystemTimeToTzSpecificLocalTime(&rules, &utc, &local) || !::SystemTimeToFileTime(&local, &localTime))
    return false;
  localTicks = TicksOf(localTime);
  return true;
}

// The zone's offsets from UTC in minutes in `year`: standard and daylight
// saving time (the same when the zone had none that year).
struct TYearOffsets {
  int64_t Standard = 0;
  int64_t Daylight = 0;
  bool HasDaylight = false;
};

bool OffsetsInYear(const TZoneRules& source, int year, TYearOffsets& offsets) {
  if (year < 1601 || year > 30827) return false;
  TIME_ZONE_INFORMATION info{};
  if (!source(year, info)) return false;
  offsets.Standard = -(int64_t{info.Bias} + info.StandardBias);
  offsets.Daylight = -(int64_t{info.Bias} + info.DaylightBias);
  offsets.HasDaylight = info.DaylightDate.wMonth != 0 && info.DaylightBias != info.StandardBias;
  if (!offsets.HasDaylight) offsets.Daylight = offsets.Standard;
  return true;
}

bool ToLocalTimeFrom(const TZoneRules& source, int64_t utcTicks, std::tm& local) {
  int64_t localTicks = 0;
  if (!UtcToLocal(source, utcTicks, localTicks) || localTicks < 0) return false;
  const FILETIME localTime = FileTimeOf(localTicks);
  SYSTEMTIME fields{};
  if (!::FileTimeToSystemTime(&localTime, &fields)) return false;

  std::tm out{};
  out.tm_year = fields.wYear - 1900;
  out.tm_mon = fields.wMonth - 1;
  out.tm_mday = fields.wDay;
  out.tm_hour = fields.wHour;
  out.tm_min = fields.wMinute;
  out.tm_sec = fields.wSecond;
  out.tm_wday = fields.wDayOfWeek;
  out.tm_yday =
      static_cast<int>(DaysFromCivil(fields.wYear, fields.wMonth, fields.wDay) - DaysFromCivil(fields.wYear, 1, 1));
  TYearOffsets offsets;
  const int64_t offset = (localTicks - utcTicks) / kTicksPerMinute;
  out.tm_isdst = OffsetsInYear(source, fields.wYear, offsets) && offsets.HasDaylight && offset == offsets.Daylight;
  local = out;
  return true;
}

bool FromLocalTimeFrom(const TZoneRules& source, int64_t wallTicks, int isdst, std::time_t& result) {
  const FILETIME wallTime = FileTimeOf(wallTicks);
  SYSTEMTIME wallFields{};
  TYearOffsets offsets;
  if (!::FileTimeToSystemTime(&wallTime, &wallFields) || !OffsetsInYear(source, wallFields.wYear, offsets))
    return false;

  auto toTime = [](int64_t utcTicks) {
    return static_cast<std::time_t>(FloorDiv(utcTicks, kTicksPerSecond) - kSecondsFrom1601To1970);
  };
  // Told which offset holds: taken as told, as the C library does.
  if (isdst > 0 && offsets.HasDaylight) {
    result = toTime(wallTicks - offsets.Daylight * kTicksPerMinute);
    return true;
  }
  if (isdst == 0) {
    result = toTime(wallTicks - offsets.Standard * kTicksPerMinute);
    return true;
  }
  // Otherwise the offset under which this wall-clock time exists. In the hour
  // the clocks go back it exists twice: the earlier moment (still daylight
  // saving time) is taken. In the hour skipped in spring it does not exist:
  // read with the offset in force before, it lands that much later.
  for (const int64_t offset : {offsets.Daylight, offsets.Standard}) {
    const int64_t utcTicks = wallTicks - offset * kTicksPerMinute;
    int64_t back = 0;
    if (UtcToLocal(source, utcTicks, back) && back == wallTicks) {
      result = toTime(utcTicks);
      return true;
    }
  }
  result = toTime(wallTicks - offsets.Standard * kTicksPerMinute);
  return true;
}

}  // namespace

TZoneRules RulesOfZoneInYear(const DYNAMIC_TIME_ZONE_INFORMATION& zone) {
  // The Ex variant that takes the dynamic zone directly is missing from wine.
  return [zone](int year, TIME_ZONE_INFORMATION& rules) {
    if (year < 1601 || year > 30827) return false;
    DYNAMIC_TIME_ZONE_INFORMATION copy = zone;
    return ::GetTimeZoneInformationForYear(static_cast<USHORT>(year), &copy, &rules) != FALSE;
  };
}

TZoneRules RulesOfComputerZoneInYear() {
  return [](int year, TIME_ZONE_INFORMATION& rules) {
    DYNAMIC_TIME_ZONE_INFORMATION zone{};
    if (::GetDynamicTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) return false;
    // An empty key name is no zone, whatever the call then answers.
    if (zone.TimeZoneKeyName[0] == L'\0') return false;
    return RulesOfZoneInYear(zone)(year, rules);
  };
}

TZoneRules PresentRulesOfComputerZone() {
  return [](int, TIME_ZONE_INFORMATION& rules) {
    TIME_ZONE_INFORMATION info{};
    if (::GetTimeZoneInformation(&info) == TIME_ZONE_ID_INVALID) return false;
    rules = info;
    return true;
  };
}

TZoneRules FixedOffset(int minutesEast) {
  return [minutesEast](int, TIME_ZONE_INFORMATION& rules) {
    rules = TIME_ZONE_INFORMATION{};
    rules.Bias = -minutesEast;
    return true;
  };
}

TZoneRules PresentOffsetOfComputer() {
  return [](int year, TIME_ZONE_INFORMATION& rules) {
    FILETIME now{};
    FILETIME local{};
    ::GetSystemTimeAsFileTime(&now);
    if (!::FileTimeToLocalFileTime(&now, &local)) return false;
    const int64_t ticks = TicksOf(local) - TicksOf(now);
    // Offsets are whole minutes; the two readings may straddle a tick.
    const auto minutes = static_cast<int>(FloorDiv(ticks + kTicksPerMinute / 2, kTicksPerMinute));
    return FixedOffset(minutes)(year, rules);
  };
}

TZoneRules UniversalTime() { return FixedOffset(0); }

std::vector<TZoneRules> ComputerZoneRules() {
  return {RulesOfComputerZoneInYear(), PresentRulesOfComputerZone(), PresentOffsetOfComputer(), UniversalTime()};
}

bool ToLocalTimeWith(const std::vector<TZoneRules>& sources, std::time_t t, std::tm& local) {
  const auto seconds = static_cast<int64_t>(t);
  if (seconds < -kSecondsFrom1601To1970 || seconds > INT64_MAX / kTicksPerSecond - kSecondsFrom1601To1970) return false;
  const int64_t utcTicks = (seconds + kSecondsFrom1601To1970) * kTicksPerSecond;
  for (const TZoneRules& source : sources)
    if (ToLocalTimeFrom(source, utcTicks, local)) return true;
  return false;
}

std::time_t FromLocalTimeWith(const std::vector<TZoneRules>& sources, std::tm local) {
  // Fields out of their range carry over (the 32nd of a month, minute 75),
  // as the C library does.
  const int64_t year = int64_t{local.tm_year} + 1900 + FloorDiv(local.tm_mon, 12);
  const int64_t month = local.tm_mon - FloorDiv(local.tm_mon, 12) * 12 + 1;
  const int64_t days = DaysFromCivil(year, month, 1) + local.tm_mday - 1;
  const int64_t wallSeconds = days * 86400 + int64_t{local.tm_hour} * 3600 + int64_t{local.tm_min} * 60 + local.tm_sec;
  if (wallSeconds < -kSecondsFrom1601To1970 + 2 * 86400 ||
      wallSeconds > INT64_MAX / kTicksPerSecond - kSecondsFrom1601To1970 - 2 * 86400)
    return static_cast<std::time_t>(-1);
  const int64_t wallTicks = (wallSeconds + kSecondsFrom1601To1970) * kTicksPerSecond;
  std::time_t result = static_cast<std::time_t>(-1);
  for (const TZoneRules& source : sources)
    if (FromLocalTimeFrom(source, wallTicks, local.tm_isdst, result)) return result;
  return static_cast<std::time_t>(-1);
}

}  // namespace win32

bool ToLocalTime(std::time_t t, std::tm& local) { return win32::ToLocalTimeWith(win32::ComputerZoneRules(), t, local); }

std::time_t FromLocalTime(std::tm local) { return win32::FromLocalTimeWith(win32::ComputerZoneRules(), local); }

}  // namespace velmaro
