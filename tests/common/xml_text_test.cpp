#include "common/xml_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmaro {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

// What goes into a document unchanged, what becomes a reference and what is
// replaced, for both ways of writing: the plan sketch's (in HTML as well as
// SVG: line breaks as spaces, "&#39;") and the default one the KML uses with "?"
// for a control character.
TEST(XmlText, ReplacesWhatXmlCannotCarry) {
  const TXmlEscaping sketch{true, kFffd, "&#39;"};
  const TXmlEscaping kml{false, "?", "&apos;"};
  const struct {
    std::string in, sketchOut, kmlOut;
  } cases[] = {
      {"P1", "P1", "P1"},
      {"&<>\"'", "&amp;&lt;&gt;&quot;&#39;", "&amp;&lt;&gt;&quot;&apos;"},
      {"Őrház ű", "Őrház ű", "Őrház ű"},
      {"a\tb\nc\rd", "a b c d", "a\tb\nc\rd"},
      {std::string("a\x01") + "b\x7F", "a" + kFffd + "b" + kFffd, "a?b?"},
      {std::string("a\0b", 3), "a" + kFffd + "b", "a?b"},
      {"\xFF", kFffd, kFffd},
      {"\xC3", kFffd, kFffd},  // cut short at the end
      {"\xC3"
       "A",
       kFffd + "A", kFffd + "A"},                                                          // continuation missing
      {"\xC0\xAF", kFffd + kFffd, kFffd + kFffd},                                          // overlong "/"
      {"\xED\xA0\x80", kFffd + kFffd + kFffd, kFffd + kFffd + kFffd},                      // a surrogate
      {"\xEF\xBF\xBE", kFffd + kFffd + kFffd, kFffd + kFffd + kFffd},                      // U+FFFE
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd, kFffd + kFffd + kFffd + kFffd},  // beyond U+10FFFF
      {"\xC2\x85", kFffd + kFffd, kFffd + kFffd},                                          // a C1 control, NEL
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                        // outside the BMP is fine
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::string sketchOut, kmlOut;
    AppendXmlText(sketchOut, c.in, sketch);
    AppendXmlText(kmlOut, c.in, kml);
    EXPECT_EQ(sketchOut, c.sketchOut);
    EXPECT_EQ(kmlOut, c.kmlOut);
  }
  std::string appended = "<x>";
  AppendXmlText(appended, "ő&");
  EXPECT_EQ(appended, "<x>ő&amp;");
}

}  // namespace
}  // namespace velmaro
