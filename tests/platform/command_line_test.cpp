// Quoting arguments for a Windows command line. The table holds the quoted
// forms the Windows rules ask for; each row is also split again, by the rules
// as a separate reader here and, on Windows, by the system itself.
#include "platform/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>

#include "platform/win32/wide_text.hpp"
#endif

namespace velmaro {
namespace {

// Splits the arguments after the program name as the C runtime and
// CommandLineToArgvW do: blanks and tabs separate outside quotes; 2n
// backslashes before a quote are n backslashes and the quote opens or closes;
// 2n+1 are n backslashes and a literal quote; other backslashes are literal.
std::vector<std::string> SplitArguments(std::string_view line) {
  std::vector<std::string> args;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') {
        ++backslashes;
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          arg.push_back('"');
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(backslashes, '\\');
        if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) arg.push_back(line[i++]);
      }
    }
    args.push_back(arg);
  }
  return args;
}

struct TQuoteCase {
  std::string argument;
  std::string quoted;
};

const TQuoteCase kCases[] = {
    {"plain", "plain"},
    {"--headless", "--headless"},
    {"", "\"\""},
    {"two words", "\"two words\""},
    {"with  two  blanks", "\"with  two  blanks\""},
    {"tab\there", "\"tab\there\""},
    {"new\nline", "\"new\nline\""},
    {"C:\\Program Files\\Edge\\msedge.exe", "\"C:\\Program Files\\Edge\\msedge.exe\""},
    {"C:\\no\\blanks\\", "C:\\no\\blanks\\"},      // no quotes, so backslashes stay as they are
    {"C:\\my folder\\", "\"C:\\my folder\\\\\""},  // doubled before the closing quote
    {"C:\\my folder\\\\", "\"C:\\my folder\\\\\\\\\""},
    {"say \"hi\"", "\"say \\\"hi\\\"\""},
    {"\"", "\"\\\"\""},
    {"a\\\"b", "\"a\\\\\\\"b\""},        // a\"b: the backslash doubled, the quote escaped
    {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},  // a\\"b
    {"\\\\server\\share\\x", "\\\\server\\share\\x"},
    {"--print-to-pdf=C:\\Temp\\P 1.pdf", "\"--print-to-pdf=C:\\Temp\\P 1.pdf\""},
    {"\xC3\x81rv\xC3\xADzt\xC5\xB1r\xC5\x91 t\xC3\xBCk\xC3\xB6rf\xC3\xBAr\xC3\xB3g\xC3\xA9p",
     "\"\xC3\x81rv\xC3\xADzt\xC5\xB1r\xC5\x91 t\xC3\xBCk\xC3\xB6rf\xC3\xBAr\xC3\xB3g\xC3\xA9p\""},
    {"%PATH%&|<>^*", "%PATH%&|<>^*"},  // no shell reads this line: nothing else needs escaping
};

TEST(CommandLine, ArgumentsAreQuotedByTheWindowsRules) {
  for (const TQuoteCase& c : kCases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(QuoteWindowsArgument(std::string_view(c.argument)), c.quoted);
    EXPECT_EQ(SplitArguments(c.quoted), std::vector<std::string>{c.argument});
    // The wide form follows the same rules.
    const std::wstring wide(c.argument.begin(), c.argument.end());
    const std::wstring wideQuoted(c.quoted.begin(), c.quoted.end());
    EXPECT_EQ(QuoteWindowsArgument(std::wstring_view(wide)), wideQuoted);
  }
}

TEST(CommandLine, TheWholeLineQuotesTheProgramAndSeparatesArguments) {
  const std::vector<std::string> args{"--headless", "", "x y", "a\\\"b"};
  const std::string line = BuildWindowsCommandLine("C:\\Program Files\\Edge\\msedge.exe", args);
  EXPECT_EQ(line, "\"C:\\Program Files\\Edge\\msedge.exe\" --headless \"\" \"x y\" \"a\\\\\\\"b\"");
  EXPECT_EQ(BuildWindowsCommandLine("C:\\b.exe", {}), "\"C:\\b.exe\"");
  // Everything after the program name splits back into the arguments.
  const size_t afterProgram = line.find("\" ") + 2;
  EXPECT_EQ(SplitArguments(std::string_view(line).substr(afterProgram)), args);
}

#ifdef _WIN32
TEST(CommandLine, WindowsSplitsTheLineBackIntoTheArguments) {
  std::vector<std::string> args{"C:\\Program Files\\x.exe"};
  for (const TQuoteCase& c : kCases) args.push_back(c.argument);
  const std::vector<std::string> arguments(args.begin() + 1, args.end());
  const std::wstring line = WideFromUtf8(BuildWindowsCommandLine(args[0], arguments));
  int count = 0;
  wchar_t** split = ::CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(split, nullptr);
  std::vector<std::string> got;
  for (int i = 0; i < count; ++i) got.push_back(Utf8FromWide(split[i]));
  ::LocalFree(split);
  EXPECT_EQ(got, args);
}
#endif

}  // namespace
}  // namespace velmaro
