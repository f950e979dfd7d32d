#pragma once
// The user's regional settings, read without touching the process's global
// locale (which stays "C" so that every other number conversion is fixed).
#include <string>

namespace velmaro {

// The decimal separator of the user's regional settings (on POSIX systems
// the numeric locale from LC_ALL, LC_NUMERIC, LANG), or "." when none is set
// or it cannot be loaded.
std::string UserDecimalSeparator();

}  // namespace velmaro
