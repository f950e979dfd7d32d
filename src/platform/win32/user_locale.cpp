/*
 * Returns the user's locale decimal separator in UTF-8, or a period when none is given.
 */
#include "platform/user_locale.hpp"

#include <windows.h>

#include "platform/win32/wide_text.hpp"

namespace velmaro {

std::string UserDecimalSeparator() {
  wchar_t separator[8] = {};  // the system allows up to three characters
  const int n = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator,
                                  static_cast<int>(sizeof separator / sizeof separator[0]));
  // The count includes the terminating zero, so 0 means failure and 1 means empty.
  if (n <= 1) return ".";
  return Utf8FromWide(std::wstring_view(separator, static_cast<size_t>(n - 1)));
}

}  // namespace velmaro
