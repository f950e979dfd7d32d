// The fall-backs of local time on Windows: a machine whose time-zone rules
// cannot be read still gets real dates.
#include <gtest/gtest.h>

#include <windows.h>

#include <ctime>
#include <string_view>
#include <vector>

#include "platform/local_time.hpp"
#include "platform/win32/zone_rules.hpp"

namespace velmaro::win32 {
namespace {

constexpr std::time_t kSummerNoonUtc = 1'719'835'200;  // 2024-07-01 12:00 UTC
constexpr std::time_t kWinterNoonUtc = 1'704'110'400;  // 2024-01-01 12:00 UTC

TZoneRules NoRules() {
  return [](int, TIME_ZONE_INFORMATION&) { return false; };
}

// The rules of a zone that has no key name: what a machine with an empty
// time-zone key has.
TZoneRules RulesOfNamelessZone() {
  DYNAMIC_TIME_ZONE_INFORMATION zone{};
  ::GetDynamicTimeZoneInformation(&zone);
  zone.TimeZoneKeyName[0] = L'\0';
  return RulesOfZoneInYear(zone);
}

bool IsCentralEurope() {
  DYNAMIC_TIME_ZONE_INFORMATION zone{};
  ::GetDynamicTimeZoneInformation(&zone);
  return std::wstring_view(zone.TimeZoneKeyName) == L"Central Europe Standard Time";
}

TEST(LocalTimeFallBack, TheFirstSourceWithRulesAnswers) {
  const struct {
    const char* name;
    std::vector<TZoneRules> sources;
    int summerHour;
  } cases[] = {
      {"the first source", {FixedOffset(120), FixedOffset(60)}, 14},
      {"after one without rules", {NoRules(), FixedOffset(60)}, 13},
      {"UTC as the last resort", {NoRules(), NoRules(), NoRules(), UniversalTime()}, 12},
      {"a zone west of UTC", {NoRules(), FixedOffset(-330)}, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::tm local{};
    ASSERT_TRUE(ToLocalTimeWith(c.sources, kSummerNoonUtc, local));
    EXPECT_EQ(local.tm_year, 124);
    EXPECT_EQ(local.tm_hour, c.summerHour);
    EXPECT_EQ(local.tm_isdst, 0) << "a fixed offset has no daylight saving time";
    EXPECT_EQ(FromLocalTimeWith(c.sources, local), kSummerNoonUtc);
    local.tm_isdst = -1;
    EXPECT_EQ(FromLocalTimeWith(c.sources, local), kSummerNoonUtc);
  }
}

TEST(LocalTimeFallBack, WithoutAnySourceThereIsNoLocalTime) {
  std::tm local{};
  EXPECT_FALSE(ToLocalTimeWith({}, kSummerNoonUtc, local));
  EXPECT_FALSE(ToLocalTimeWith({NoRules()}, kSummerNoonUtc, local));
  local.tm_year = 124;
  local.tm_mday = 1;
  EXPECT_EQ(FromLocalTimeWith({NoRules()}, local), static_cast<std::time_t>(-1));
}

TEST(LocalTimeFallBack, TheComputersOwnSourcesAlwaysAnswer) {
  for (const TZoneRules& source : {PresentRulesOfComputerZone(), PresentOffsetOfComputer(), UniversalTime()}) {
    TIME_ZONE_INFORMATION rules{};
    EXPECT_TRUE(source(2024, rules));
  }
  for (const std::time_t t : {std::time_t{0}, kWinterNoonUtc, kSummerNoonUtc, std::time_t{4'102'444'800}}) {
    SCOPED_TRACE(t);
    std::tm local{};
    ASSERT_TRUE(ToLocalTime(t, local));
    EXPECT_GE(local.tm_year, 69);
    EXPECT_EQ(FromLocalTime(local), t);
  }
}

// The real calls of a machine whose zone has no name: the year's rules cannot
// be had, and the system's present rules give the same times.
TEST(LocalTimeFallBack, AZoneWithoutANameFallsBackToThePresentRules) {
  TIME_ZONE_INFORMATION rules{};
  EXPECT_FALSE(RulesOfNamelessZone()(2024, rules));
  const std::vector<TZoneRules> sources = {RulesOfNamelessZone(), PresentRulesOfComputerZone(),
                                           PresentOffsetOfComputer(), UniversalTime()};
  for (const std::time_t t : {kWinterNoonUtc, kSummerNoonUtc}) {
    SCOPED_TRACE(t);
    std::tm fallBack{};
    std::tm normal{};
    ASSERT_TRUE(ToLocalTimeWith(sources, t, fallBack));
    ASSERT_TRUE(ToLocalTime(t, normal));
    EXPECT_EQ(fallBack.tm_hour, normal.tm_hour);
    EXPECT_EQ(fallBack.tm_isdst, normal.tm_isdst);
    EXPECT_EQ(FromLocalTimeWith(sources, fallBack), t);
  }
  if (!IsCentralEurope()) GTEST_SKIP() << "the hours below need the Central European zone (TZ=Europe/Budapest)";
  std::tm winter{};
  std::tm summer{};
  ASSERT_TRUE(ToLocalTimeWith(sources, kWinterNoonUtc, winter));
  ASSERT_TRUE(ToLocalTimeWith(sources, kSummerNoonUtc, summer));
  EXPECT_EQ(winter.tm_hour, 13);
  EXPECT_EQ(summer.tm_hour, 14);
  EXPECT_EQ(summer.tm_isdst, 1);
}

// Today's offset applies to every moment: without the zone's rules the
// other season is an hour off, but the day is right.
TEST(LocalTimeFallBack, ThePresentOffsetIsTheOffsetOfNow) {
  const std::time_t now = std::time(nullptr);
  std::tm byOffset{};
  std::tm byZone{};
  ASSERT_TRUE(ToLocalTimeWith({PresentOffsetOfComputer()}, now, byOffset));
  ASSERT_TRUE(ToLocalTime(now, byZone));
  EXPECT_EQ(byOffset.tm_hour, byZone.tm_hour);
  EXPECT_EQ(byOffset.tm_mday, byZone.tm_mday);
}

}  // namespace
}  // namespace velmaro::win32
