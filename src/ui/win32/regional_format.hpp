#pragma once
// Dates and times in the user's regional format, for the project list.
#include <string>

#include "common/date_time.hpp"

namespace velmaro::win32 {

// Project list's "Utoljára módosítva": the user's short date, a space, the
// long time (GetDateFormatEx / GetTimeFormatEx with LOCALE_NAME_USER_DEFAULT);
// the time left out at exactly midnight; "-" for values <= 0.
std::string RegionalDateTimeText(TDateTime value);

}  // namespace velmaro::win32
