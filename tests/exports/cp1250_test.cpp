// UTF-8 to Windows-1250 through the fixed Hungarian table.
#include <gtest/gtest.h>

#include <string>

#include "exports/cp1250.hpp"

namespace velmaro {
namespace {

// Each of the eighteen letters takes two bytes in UTF-8 and one byte in the output. The expected
// string is therefore half the input length, in the same letter order. The second check mixes the
// letters with ASCII and a space, which pass through unchanged.
TEST(Cp1250, AllEighteenHungarianLettersBecomeOneByteEach) {
  const std::string letters = "ÁáÉéÍíÓóÖöŐőÚúÜüŰű";
  const std::string expected = "\xC1\xE1\xC9\xE9\xCD\xED\xD3\xF3\xD6\xF6\xD5\xF5\xDA\xFA\xDC\xFC\xDB\xFB";
  EXPECT_EQ(Utf8ToCp1250(letters), expected);
  EXPECT_EQ(Utf8ToCp1250("Árvíztűrő tükörfúrógép"), "\xC1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p");
}

// ASCII from 0x00 to 0x7F maps to itself, including the NUL byte. Code points next to the table,
// such as 0x80 and 0xB0, and values up to 0xFFFFFFFF all give '?'.
TEST(Cp1250, CodePointsOutsideTheTableBecomeQuestionMarks) {
  struct TCase {
    uint32_t CodePoint;
    char Byte;
  };
  const TCase cases[] = {
      {0x41, 'A'}, {0x00, '\0'}, {0x7F, '\x7F'}, {0x150, '\xD5'}, {0x171, '\xFB'}, {0x10D, '?'},
      {0xE4, '?'}, {0xB0, '?'},  {0x80, '?'},    {0x20AC, '?'},   {0x1F600, '?'},  {0xFFFFFFFF, '?'},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.CodePoint);
    EXPECT_EQ(CodePointToCp1250(c.CodePoint), c.Byte);
  }
}

TEST(Cp1250, DecodesLenientlyAndDropsWhatCannotBeDecoded) {
  struct TCase {
    const char* Name;
    std::string Input;
    std::string Expected;
  };
  // Literals are split after a hex escape when the next character, such as A or b, is a hex digit
  // that would otherwise extend the escape. In the unchecked case, 0xC3 takes A (0x41) as its
  // continuation: (0x03 << 6) | (0x41 & 0x3F) = 0xC1, which the table keeps as the byte 0xC1.
  const TCase cases[] = {
      {"ascii", "Pont 12;x", "Pont 12;x"},
      {"other letters", "č ä °", "? ? ?"},
      {"four-byte sequence",
       "a\xF0\x9F\x98\x80"
       "b",
       "a?b"},
      {"two-byte lead at the end", "a\xC3", "a"},
      {"three-byte lead cut short", "a\xE2\x82", "a"},
      {"four-byte lead cut short", "a\xF0\x9F\x98", "a"},
      {"stray continuation",
       "a\x80\xBF"
       "b",
       "ab"},
      {"bytes F8 to FF",
       "a\xF8\xFF"
       "b",
       "ab"},
      // Continuation bytes are not checked: an overlong form decodes as such.
      {"overlong A", "\xC1\x81", "A"},
      {"unchecked continuation",
       "\xC3"
       "A",
       "\xC1"},
      {"three-byte euro", "\xE2\x82\xAC", "?"},
      {"empty", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Utf8ToCp1250(c.Input), c.Expected);
  }
}

}  // namespace
}  // namespace velmaro
