#pragma once
// A Windows program receives its arguments as one string and splits it
// itself (CommandLineToArgvW and the C runtime follow the same rules). To hand
// a program an argument list unchanged, each argument is quoted so that this
// split gives it back exactly. Plain string work, built and tested everywhere.
#include <string>
#include <string_view>
#include <vector>

namespace velmaro {

// `argument` in the form the Windows split reads back as this one argument:
// as it is when it is not empty and holds no blank, tab, newline or quote;
// otherwise inside quotes, with every quote escaped by a backslash and the
// backslashes in front of a quote (or of the closing quote) doubled.
std::wstring QuoteWindowsArgument(std::wstring_view argument);
// The same on UTF-8 text (the characters that matter are all ASCII).
std::string QuoteWindowsArgument(std::string_view argument);

// The whole command line for `program` with `args`: the program name in
// quotes (it is read by other rules: up to the closing quote, backslashes
// taken as they are; a file name cannot hold a quote), then each argument
// quoted as above, separated by single blanks.
std::string BuildWindowsCommandLine(std::string_view program, const std::vector<std::string>& args);

}  // namespace velmaro
