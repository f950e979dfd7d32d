// Line breaks written as CR LF while text streams through, whatever way the
// text is cut into pieces.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/text.hpp"
#include "common/text_sink.hpp"

namespace velmaro {
namespace {

// What splitting the whole text into lines and ending each with CR LF gives.
std::string WholeTextLines(std::string_view text) {
  // Each line from ForEachLine gets CR LF, including a last line that had no break.
  std::string out;
  ForEachLine(text, [&](std::string_view line) {
    out.append(line);
    out.append("\r\n");
  });
  return out;
}

// Sends the text in three pieces cut at cutA and cutB, which requires cutA <= cutB, and then calls
// Finish. The output must not depend on where the cuts fall.
std::string ThroughSink(std::string_view text, size_t cutA, size_t cutB) {
  std::string out;
  TStringSink strings(out);
  TCrLfLineSink lines(strings);
  lines.Write(text.substr(0, cutA));
  lines.Write(text.substr(cutA, cutB - cutA));
  lines.Write(text.substr(cutB));
  lines.Finish();
  return out;
}

TEST(CrLfLineSink, MatchesWholeTextLinesForEveryCut) {
  const std::string_view cases[] = {
      "",
      "a",
      "a\r\n",
      "a\r\nb",
      "a\nb\rc\r\nd",
      "\r\n\r\n",
      "\r\r\n\n",
      "\n\r",
      "x\r",
      "ő\r\nű\n\nlast line without break",
      "header\r\n| 1 | P1 |\r\n| 2 | P2 |\r\n",
  };
  for (const std::string_view text : cases) {
    const std::string expected = WholeTextLines(text);
    // Every pair a <= b is tried, including empty pieces, a cut between CR and LF, and a cut
    // inside a two-byte letter.
    for (size_t a = 0; a <= text.size(); ++a) {
      for (size_t b = a; b <= text.size(); ++b) {
        SCOPED_TRACE(testing::Message() << "text \"" << std::string(text) << "\" cut at " << a << ", " << b);
        ASSERT_EQ(ThroughSink(text, a, b), expected);
      }
    }
  }
}

TEST(CrLfLineSink, LargeTextArrivesWholeAndReportsTheTargetFull) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "row " + std::to_string(i) + (i % 3 == 0 ? "\n" : "\r\n");
  std::string out;
  // The sink is created with 1000. Writing far more than that must set Full, yet out must still
  // receive the whole converted text.
  TStringSink strings(out, 1000);
  TCrLfLineSink lines(strings);
  EXPECT_FALSE(lines.Full());
  lines.Write(text);
  lines.Finish();
  EXPECT_TRUE(lines.Full());
  EXPECT_EQ(out, WholeTextLines(text));
}

}  // namespace
}  // namespace velmaro
