#include "platform/console.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmaro {
namespace {

// Console output arrives in pieces; a character split between two of them is
// written whole with the later piece.
TEST(ConsoleText, CompleteUtf8LengthHoldsBackACutCharacter) {
  const struct {
    std::string text;
    size_t complete;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xC3\xA1", 2},          // a with acute
      {"\xC3", 0},              // the same cut after its lead byte
      {"a\xC5\x91", 3},         // "a" and o with double acute
      {"a\xC5", 1},             // the same cut
      {"x\xE2\x82", 1},         // the euro sign cut after two of its three bytes
      {"x\xE2\x82\xAC", 4},     // the whole euro sign
      {"\xF0\x9F\x93", 0},      // a four-byte character cut after three
      {"\xF0\x9F\x93\x8D", 4},  // the whole of it
      {"a\x80", 2},             // a stray continuation byte stays
      {"\x80\x80\x80\x80", 4},  // so do four of them
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CompleteUtf8Length(c.text), c.complete);
  }
}

}  // namespace
}  // namespace velmaro
