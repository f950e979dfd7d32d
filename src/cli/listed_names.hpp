#pragma once
// Project names as the command line prints them and takes them back.
#include <string>
#include <string_view>

namespace velmaro {

// A project name as `list` prints it: one line with no TAB in it, so the
// columns stay apart and every name can be given back to `export`. A
// backslash becomes "\\", TAB "\t", LF "\n", CR "\r" and any other control
// character "\xHH"; everything else is kept.
std::string EscapeListedName(std::string_view name);
// The reverse, for `export`. A backslash that starts none of these sequences
// is kept as it is.
std::string UnescapeListedName(std::string_view text);

}  // namespace velmaro
