#pragma once
// Where the local-time conversion of Windows takes the rules of the
// computer's time zone from, one source after the other.
//
// A zone's rules can be missing: a machine whose time-zone key is empty or
// names a zone that is not installed, a stripped-down or damaged registry. A
// date then must not drop to "no date"; the next source answers instead:
//   1. the Windows zone's rules as they were in the year in question;
//   2. the rules the system applies now (GetTimeZoneInformation), for every
//      year: right wherever the zone's rules have not changed since;
//   3. the offset from UTC in force now, as FileTimeToLocalFileTime applies
//      it: right to within the daylight saving hour;
//   4. UTC itself.
#include <windows.h>

#include <ctime>
#include <functional>
#include <vector>

namespace velmaro::win32 {

// The rules of the zone for `year` (bias, standard and daylight saving dates,
// as SystemTimeToTzSpecificLocalTime takes them); false when this source has
// none.
using TZoneRules = std::function<bool(int year, TIME_ZONE_INFORMATION& rules)>;

// Source 1 for the given zone (the computer's: GetDynamicTimeZoneInformation).
TZoneRules RulesOfZoneInYear(const DYNAMIC_TIME_ZONE_INFORMATION& zone);
TZoneRules RulesOfComputerZoneInYear();
// Source 2: the rules in force now, for every year.
TZoneRules PresentRulesOfComputerZone();
// Source 3: today's offset from UTC, without daylight saving changes.
TZoneRules PresentOffsetOfComputer();
// Source 4: no offset.
TZoneRules UniversalTime();
// A fixed offset east of UTC, in minutes (UniversalTime is FixedOffset(0)).
TZoneRules FixedOffset(int minutesEast);

// Sources 1 to 4, in that order.
std::vector<TZoneRules> ComputerZoneRules();

// ToLocalTime and FromLocalTime with the first of `sources` that has the
// rules each conversion needs.
bool ToLocalTimeWith(const std::vector<TZoneRules>& sources, std::time_t t, std::tm& local);
std::time_t FromLocalTimeWith(const std::vector<TZoneRules>& sources, std::tm local);

}  // namespace velmaro::win32
