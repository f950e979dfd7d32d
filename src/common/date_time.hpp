#pragma once
// Date-time values are days since 1899-12-30 00:00 as a double, the fraction
// being the time of day; 0 means "no date". This is the form the reports, the
// project list and the stored files agree on.
#include <cstdint>
#include <ctime>
#include <string>

namespace velmaro {

using TDateTime = double;

struct TDateTimeParts {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

bool IsValidDate(int year, int month, int day);
// Fails for an impossible calendar date (month 13, 30 February, year 0).
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
// Fails for hour >= 24, minute or second >= 60, millisecond >= 1000 or negatives.
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& out);

// Splits a value after rounding it to the nearest millisecond, so that a value a
// hair below a full second (as left by subtracting a single-precision constant)
// still prints that second. Negative values count their time of day backwards
// from midnight of the day given by truncation, as the stored format defines.
TDateTimeParts DecodeDateTime(TDateTime value);

std::string FormatDate(TDateTime value);      // yyyy-mm-dd
std::string FormatTime(TDateTime value);      // hh:nn:ss
std::string FormatDateTime(TDateTime value);  // yyyy-mm-dd hh:nn:ss

// Local wall-clock conversions.
TDateTime DateTimeFromUnixLocal(std::time_t t);
TDateTime DateTimeFromUnixUtc(std::time_t t);
std::time_t UnixFromDateTimeLocal(TDateTime value);
TDateTime NowLocal();

}  // namespace velmaro
