// The project list's "Utoljára módosítva" text, checked against the system's
// own formatting of the same moment, so that the test holds in any locale.
#include "ui/win32/regional_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ui/win32/ui_metrics.hpp"

namespace velmaro::win32 {
namespace {

TDateTime At(int year, int month, int day, int hour, int minute, int second) {
  TDateTime date = 0, time = 0;
  EXPECT_TRUE(TryEncodeDate(year, month, day, date));
  EXPECT_TRUE(TryEncodeTime(hour, minute, second, 0, time));
  return date + time;
}

std::string SystemDate(const SYSTEMTIME& at) {
  wchar_t text[128] = {};
  EXPECT_GT(::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &at, nullptr, text, 128, nullptr), 1);
  return Utf8FromWide(text);
}

std::string SystemTime(const SYSTEMTIME& at) {
  wchar_t text[128] = {};
  EXPECT_GT(::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &at, nullptr, text, 128), 1);
  return Utf8FromWide(text);
}

TEST(RegionalDateTimeText, ShortDateAndLongTimeOfTheUser) {
  const SYSTEMTIME at{2024, 3, 5, 15, 13, 5, 9, 0};
  EXPECT_EQ(RegionalDateTimeText(At(2024, 3, 15, 13, 5, 9)), SystemDate(at) + " " + SystemTime(at));
}

TEST(RegionalDateTimeText, MidnightShowsTheDateAlone) {
  const SYSTEMTIME at{2023, 12, 0, 31, 0, 0, 0, 0};
  EXPECT_EQ(RegionalDateTimeText(At(2023, 12, 31, 0, 0, 0)), SystemDate(at));
  // A second past midnight is a time of day again.
  const SYSTEMTIME second{2023, 12, 0, 31, 0, 0, 1, 0};
  EXPECT_EQ(RegionalDateTimeText(At(2023, 12, 31, 0, 0, 1)), SystemDate(second) + " " + SystemTime(second));
}

TEST(RegionalDateTimeText, NoTimeIsADash) {
  const TDateTime cases[] = {0.0, -1.5, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), 1e12};
  for (TDateTime value : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(RegionalDateTimeText(value), "-");
  }
}

}  // namespace
}  // namespace velmaro::win32
