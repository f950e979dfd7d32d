#include "common/clean_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmaro {
namespace {

// The characters of a text with their kinds, as "P" (printable), "S" (TAB,
// LF, CR), "C" (control) or "B" (broken byte), each followed by its bytes'
// count.
std::string Kinds(std::string_view text) {
  std::string out;
  ForEachTextChar(text, [&](std::string_view bytes, TTextCharKind kind) {
    out += kind == TTextCharKind::Printable ? 'P'
           : kind == TTextCharKind::Space   ? 'S'
           : kind == TTextCharKind::Control ? 'C'
                                            : 'B';
    out += std::to_string(bytes.size());
  });
  return out;
}

TEST(CleanText, KindsOfCharacters) {
  const struct {
    std::string in, kinds;
  } cases[] = {
      {"", ""},
      {"a ~", "P1P1P1"},
      {"\t\n\r", "S1S1S1"},
      {std::string("\0\x01\x1F\x7F", 4), "C1C1C1C1"},
      {"ő€😀", "P2P3P4"},
      {"\xFF\xFE", "B1B1"},
      {"\x80", "B1"},  // a stray continuation byte
      {"\xC3", "B1"},  // cut short at the end
      {"\xC3"
       "A",
       "B1P1"},                                      // continuation missing
      {"\xE2\x82", "B1B1"},                          // each byte of a cut sequence on its own
      {"\xC0\xAF", "B1B1"},                          // overlong "/"
      {"\xE0\x80\xAF", "B1B1B1"},                    // overlong, three bytes
      {"\xED\xA0\x80", "B1B1B1"},                    // a surrogate
      {"\xF4\x90\x80\x80", "B1B1B1B1"},              // beyond U+10FFFF
      {"\xC2\x85", "B1B1"},                          // a C1 control
      {"\xC2\xA0", "P2"},                            // no-break space, printable
      {"\xEF\xBF\xBE\xEF\xBF\xBF", "B1B1B1B1B1B1"},  // U+FFFE, U+FFFF
      {"\xEF\xBF\xBD", "P3"},                        // the replacement character itself
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Kinds(c.in), c.kinds);
  }
}

}  // namespace
}  // namespace velmaro
