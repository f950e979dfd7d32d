/*
 * Quotes arguments so that the Windows command-line split gives them back unchanged. One template
 * serves both narrow and wide strings, and the file also joins a program and its arguments into a
 * single command line.
 */
#include "platform/command_line.hpp"

namespace velmaro {

namespace {

template <typename TChar>
bool NeedsQuotes(std::basic_string_view<TChar> argument) {
  // An empty argument is quoted, or it would vanish from the split.
  if (argument.empty()) return true;
  for (const TChar c : argument)
    if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '"') return true;
  return false;
}

template <typename TChar>
std::basic_string<TChar> Quote(std::basic_string_view<TChar> argument) {
  constexpr TChar kQuote = '"';
  constexpr TChar kBackslash = '\\';
  if (!NeedsQuotes(argument)) return std::basic_string<TChar>(argument);

  std::basic_string<TChar> quoted;
  quoted.reserve(argument.size() + 2);
  quoted.push_back(kQuote);
  size_t backslashes = 0;
  for (const TChar c : argument) {
    // Backslashes are counted rather than written until the next character shows whether a quote
    // follows them.
    if (c == kBackslash) {
      ++backslashes;
      continue;
    }
    // Backslashes only escape when a quote follows them: then each one is
    // doubled and the quote itself gets one more.
    if (c == kQuote) {
      // For example, a\"b is written as a\\\"b: the single backslash doubles to two, and a third
      // escapes the quote.
      quoted.append(backslashes * 2 + 1, kBackslash);
    } else {
      quoted.append(backslashes, kBackslash);
    }
    backslashes = 0;
    quoted.push_back(c);
  }
  // Before the closing quote they would escape it.
  quoted.append(backslashes * 2, kBackslash);
  quoted.push_back(kQuote);
  return quoted;
}

}  // namespace

std::wstring QuoteWindowsArgument(std::wstring_view argument) { return Quote(argument); }

std::string QuoteWindowsArgument(std::string_view argument) { return Quote(argument); }

std::string BuildWindowsCommandLine(std::string_view program, const std::vector<std::string>& args) {
  std::string line;
  line.reserve(program.size() + 2 + args.size() * 16);
  line.push_back('"');
  line.append(program);
  line.push_back('"');
  for (const std::string& arg : args) {
    line.push_back(' ');
    line += QuoteWindowsArgument(std::string_view(arg));
  }
  return line;
}

}  // namespace velmaro
