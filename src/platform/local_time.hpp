#pragma once
// Conversions between a moment and the wall-clock time of the computer's own
// time zone, daylight saving included.
#include <ctime>

namespace velmaro {

// The local calendar fields of the moment `t`; false when the system cannot
// convert it.
bool ToLocalTime(std::time_t t, std::tm& local);

// The moment of the local wall-clock time in `local` (tm_isdst as given:
// -1 lets the system decide); (time_t)-1 when there is none.
std::time_t FromLocalTime(std::tm local);

}  // namespace velmaro
