/*
 * Reads the decimal separator from the user's numeric locale without touching the global locale.
 */
#include "platform/user_locale.hpp"

#include <langinfo.h>
#include <locale.h>

namespace velmaro {

std::string UserDecimalSeparator() {
  locale_t loc = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return ".";
  const char* radix = ::nl_langinfo_l(RADIXCHAR, loc);
  // Copied before freelocale, which may invalidate the text that radix points to.
  std::string separator = (radix != nullptr && *radix != '\0') ? std::string(radix) : std::string(".");
  ::freelocale(loc);
  return separator;
}

}  // namespace velmaro
