// The tuned .raw reader against the rule-by-rule reference reader on random
// inputs: same points, same fields bit for bit, the same error or none, from
// text in memory and from files that span several read pieces.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "support/raw_reference.hpp"
#include "support/temp_dir.hpp"
#include "survey/raw_reader.hpp"

namespace velmaro {
namespace {

using TOutcome = test::TRawOutcome;

template <typename Fn>
TOutcome Outcome(Fn&& parse) {
  return test::RawOutcome(std::forward<Fn>(parse));
}

// Stops at the first mismatch and prints the input: the error flag first, then the point count,
// then the first differing field of each point in turn.
void ExpectSame(const TOutcome& expected, const TOutcome& actual, std::string_view input) {
  ASSERT_EQ(expected.Raised, actual.Raised) << input;
  ASSERT_EQ(expected.Points.size(), actual.Points.size()) << input;
  for (size_t i = 0; i < expected.Points.size(); ++i) {
    const std::string field = test::FirstDifference(expected.Points[i], actual.Points[i]);
    ASSERT_TRUE(field.empty()) << "point " << i << ", field " << field << " in:\n" << input;
  }
}

// A new reader for each text, so sequence numbers and job date start over.
TOutcome Reference(std::string_view text) {
  return Outcome([&] { return test::TReferenceRawReader().Parse(text); });
}

// Number texts of every form the reader may meet: the usual decimals, signs,
// exponents, units, lone dots, overlong digit runs, values at the int32 edge.
std::string RandomNumber(std::mt19937& rng) {
  static const char* const kOdd[] = {"",
                                     ".",
                                     "-",
                                     "+.5",
                                     "1e5",
                                     "1.5E-3",
                                     "12.",
                                     "-0",
                                     "abc",
                                     "1.5m",
                                     "47.5°",
                                     "0x10",
                                     "1,5",
                                     " 3 ",
                                     "0.",
                                     "--1",
                                     "2147483647",
                                     "2147483648",
                                     "-2147483648",
                                     "nan",
                                     "inf",
                                     "00000000000000000000012.5",
                                     "123456789012345678901",
                                     "9007199254740993",
                                     "0.30000000000000004",
                                     "1.7976931348623157e308",
                                     "4.9e-324",
                                     "1e-400"};
  // One draw in ten takes the odd list. Otherwise k shapes a decimal: 1 adds a sign, 2 allows an
  // empty integer part such as ".37", 3 drops the dot and fraction, 4 allows up to 25 fraction
  // digits, and 5 appends "m" or a space. A zero-digit fraction gives forms like "12.".
  std::uniform_int_distribution<int> kind(0, 9);
  const int k = kind(rng);
  if (k == 0) return kOdd[std::uniform_int_distribution<size_t>(0, std::size(kOdd) - 1)(rng)];
  std::string s;
  if (k == 1) s += std::uniform_int_distribution<int>(0, 1)(rng) != 0 ? "-" : "+";
  const int intDigits = std::uniform_int_distribution<int>(k == 2 ? 0 : 1, 12)(rng);
  for (int i = 0; i < intDigits; ++i) s += static_cast<char>('0' + std::uniform_int_distribution<int>(0, 9)(rng));
  if (k != 3) {
    s += '.';
    const int frac = std::uniform_int_distribution<int>(0, k == 4 ? 25 : 10)(rng);
    for (int i = 0; i < frac; ++i) s += static_cast<char>('0' + std::uniform_int_distribution<int>(0, 9)(rng));
  }
  if (k == 5) s += std::uniform_int_distribution<int>(0, 1)(rng) != 0 ? "m" : " ";
  return s;
}

// Times of day, valid or read as zeros; with `invalid` also ones the reader
// must refuse.
std::string RandomTime(std::mt19937& rng, bool invalid) {
  // With invalid set, one call in eight gives an hour of 24; otherwise a time is drawn from the
  // fixed list.
  if (invalid && std::uniform_int_distribution<int>(0, 7)(rng) == 0) return "24:00:00";
  // These vary length and character positions: "09:05:03.25" has 11 characters, so the reference
  // reads no milliseconds, and "1é:05:03.250" puts a two-byte character among the positions.
  static const char* const kTimes[] = {
      "09:05:03.250", "09:05:03.25", "9:5:3",          "23:59:59.999", "00:00:00",     "",
      "ab:cd:ef",     "09:05",       "09:05:03.2500x", "1é:05:03.250", " 9:05:03.250", "09:05:03,250"};
  return kTimes[std::uniform_int_distribution<size_t>(0, std::size(kTimes) - 1)(rng)];
}

std::string RandomLine(std::mt19937& rng, bool invalid) {
  // "GS," and "HCBS," appear twice so they are drawn more often; "G", "GS", "--" and " EP," start
  // no record the reference knows.
  static const char* const kPrefixes[] = {"JB,",
                                          "--GNSS Statistics RT: ",
                                          "--Antenna: ",
                                          "EP,",
                                          "HCRV,",
                                          "HCBS,",
                                          "GS,",
                                          "GS,",
                                          "AH,DC1,",
                                          "AH,DC2,",
                                          "--",
                                          "G",
                                          "GS",
                                          " EP,",
                                          "",
                                          "HCBS,",
                                          "GS,PN",
                                          "EP,PN"};
  // Tags of every record kind, the prefixes Emit strips, and separators, quotes and non-ASCII
  // text, so tags land in the wrong record or run into each other.
  static const char* const kTags[] = {
      "Obs=", "Solution=", "PDOPMax=", "SVMin=", "StdDevH=", "StdDevV=", "MountPoint=", "Desc=", "True=", "LA",
      "LN",   "HT",        "NALL",     "BSNM",   "BSWB",     "BSWL",     "BSWH",        ",DT",   "DT",    "PN",
      "N ",   "E ",        "EL",       "N",      "E",        "SBT",      "base_",       "base",  "--",    "-",
      "\"",   "\"\"",      "é",        "Ő",      " ",        "\t",       "=",           ",",     ", "};
  std::string line = kPrefixes[std::uniform_int_distribution<size_t>(0, std::size(kPrefixes) - 1)(rng)];
  const int parts = std::uniform_int_distribution<int>(0, 9)(rng);
  for (int i = 0; i < parts; ++i) {
    // Two cases in seven add a tag with a number, one adds a TM time, and one adds a DT date with
    // day 0 to 32 and month 0 to 13, so impossible dates occur. The rest add a bare tag, and a
    // comma follows one part in three.
    switch (std::uniform_int_distribution<int>(0, 6)(rng)) {
      case 0:
      case 1:
        line += kTags[std::uniform_int_distribution<size_t>(0, std::size(kTags) - 1)(rng)];
        line += RandomNumber(rng);
        break;
      case 2:
        line += "TM" + RandomTime(rng, invalid);
        break;
      case 3:
        line += ",DT";
        line += std::to_string(std::uniform_int_distribution<int>(0, 32)(rng)) + "-" +
                std::to_string(std::uniform_int_distribution<int>(0, 13)(rng)) + "-" +
                std::to_string(std::uniform_int_distribution<int>(1990, 2030)(rng));
        break;
      default:
        line += kTags[std::uniform_int_distribution<size_t>(0, std::size(kTags) - 1)(rng)];
        break;
    }
    if (std::uniform_int_distribution<int>(0, 2)(rng) == 0) line += ',';
  }
  return line;
}

// A stored point line that passes or nearly passes the emit conditions.
std::string RandomStoredPoint(std::mt19937& rng) {
  // Names and codes sit on the edges of Emit's checks: "PN" and "" leave no name, "SBT1" and
  // "PNSBT" are refused, "-" and "" leave no code, and "k1" is kept as text.
  static const char* const kNames[] = {"PN12", "PN", "12", "SBT1", "PNSBT", "\"PN1,2\"", " PN7", "PNő", ""};
  static const char* const kCodes[] = {"--101", "101", "-", "", " fa ", "\"a,b\"", "2147483648", "-5", "k1"};
  std::string line = "GS,";
  line += kNames[std::uniform_int_distribution<size_t>(0, std::size(kNames) - 1)(rng)];
  line += ",N " + RandomNumber(rng) + ",E" + RandomNumber(rng) + ", EL" + RandomNumber(rng);
  // One line in six gets no code field; if ",x" is then added, "x" becomes its code, otherwise
  // Emit skips the line.
  if (std::uniform_int_distribution<int>(0, 5)(rng) != 0)
    line += std::string(",") + kCodes[std::uniform_int_distribution<size_t>(0, std::size(kCodes) - 1)(rng)];
  if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) line += ",x";
  return line;
}

std::string RandomText(std::mt19937& rng, size_t lines, bool invalid = false) {
  static const char* const kBreaks[] = {"\r\n", "\n", "\r", "\n\n", "\r\n\r\n"};
  std::string text;
  for (size_t i = 0; i < lines; ++i) {
    // One line in six is a stored point and one a base record, so enough stored points pass the
    // base check; the breaks mix CR, LF, CR LF and blank lines.
    const int k = std::uniform_int_distribution<int>(0, 5)(rng);
    text += k == 0   ? RandomStoredPoint(rng)
            : k == 1 ? "HCBS,BSNMbase_X,BSWB" + RandomNumber(rng)
                     : RandomLine(rng, invalid);
    text += kBreaks[std::uniform_int_distribution<size_t>(0, std::size(kBreaks) - 1)(rng)];
  }
  // Half the texts lose their last byte, so a text may end on a lone CR, or with no line break at
  // all where the break was "\n".
  if (std::uniform_int_distribution<int>(0, 1)(rng) == 0 && !text.empty()) text.pop_back();
  return text;
}

TEST(RawParserReference, RandomTextsReadAlike) {
  std::mt19937 rng(20261213);
  size_t points = 0, raised = 0;
  for (int round = 0; round < 3000; ++round) {
    // invalid is on, so some texts raise, and both readers must then raise alike.
    const std::string text = RandomText(rng, std::uniform_int_distribution<size_t>(1, 40)(rng), true);
    const TOutcome expected = Reference(text);
    const TOutcome actual = Outcome([&] { return ParseRawObservationsText(text); });
    ExpectSame(expected, actual, text);
    if (HasFatalFailure()) return;
    // Read in stretches at the same time, cut after any stored-point line.
    const unsigned stretches = 2 + static_cast<unsigned>(round % 4);
    // The stretch count cycles through 2 to 5 with the round number, and that reading must match
    // the reference too.
    ExpectSame(expected, Outcome([&] { return detail::ParseRawObservationsText(text, stretches); }), text);
    if (HasFatalFailure()) return;
    points += expected.Points.size();
    raised += expected.Raised ? 1 : 0;
  }
  // The inputs must reach both outcomes often enough to mean something.
  EXPECT_GT(points, 1000u);
  EXPECT_GT(raised, 100u);
  // If most rounds raised, few points would be compared, so the count of raising rounds is bounded
  // above as well.
  EXPECT_LT(raised, 2000u);
}

// Many numbers through every numeric slot of a point.
TEST(RawParserReference, RandomNumbersReadAlike) {
  // Each block has a valid time and its own base record, so nothing raises; a point is lost only
  // when its random code text leaves nothing once the minus signs are stripped.
  std::mt19937 rng(7);
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    text += "EP,TM09:05:03.250,LA" + RandomNumber(rng) + ",LN" + RandomNumber(rng) + ",HT" + RandomNumber(rng) + "\n";
    text += "HCRV,NALL" + RandomNumber(rng) + "\n";
    text += "--Antenna: Desc=x, True=" + RandomNumber(rng) + "\n";
    text += "--GNSS Statistics RT: Obs=" + RandomNumber(rng) + ", PDOPMax=" + RandomNumber(rng) +
            ", SVMin=" + RandomNumber(rng) + ", StdDevH=" + RandomNumber(rng) + ", StdDevV=" + RandomNumber(rng) + "\n";
    text += "HCBS,BSNMb,BSWB" + RandomNumber(rng) + ",BSWL" + RandomNumber(rng) + ",BSWH" + RandomNumber(rng) + "\n";
    text += "GS,PN" + std::to_string(i) + ",N " + RandomNumber(rng) + ",E " + RandomNumber(rng) + ",EL" +
            RandomNumber(rng) + "," + RandomNumber(rng) + "\n";
  }
  ExpectSame(Reference(text), Outcome([&] { return ParseRawObservationsText(text); }), "(numbers)");
}

// Stretches read on their own still number their points on from the ones
// before and date them with the job date of the stretches before, up to their
// own first job record; an error is the first one in file order.
TEST(RawParserReference, StretchesJoinLikeOneReading) {
  std::string text = "JB,NMa,DT26-06-2023\r\n";
  for (int i = 1; i <= 4000; ++i) {
    // The seconds run from 10 to 59 (10 + i % 50), so every time encodes, and each point gets its
    // own base record and is emitted.
    text += "EP,TM09:05:" + std::to_string(10 + i % 50) + ".250\r\nHCBS,BSNMbase_X\r\n";
    text += "GS,PN" + std::to_string(i) + ",N1,E2,EL3,7\r\n";
    if (i == 2500) text += "JB,NMb,DT31-02-2023\r\n";  // clears the date from here on
    if (i == 3000) text += "JB,NMc,DT01-07-2023\r\n";
  }
  const TOutcome expected = Reference(text);
  ASSERT_EQ(expected.Points.size(), 4000u);
  for (unsigned stretches : {2u, 3u, 5u, 8u}) {
    SCOPED_TRACE(stretches);
    ExpectSame(expected, Outcome([&] { return detail::ParseRawObservationsText(text, stretches); }), "(dates)");
  }
  // The first bad time follows one full copy of the text, and a second sits at the very end. A
  // reader that reports a later error, or one from a later stretch, fails the check for
  // "25:00:00".
  const std::string failing = text + "EP,TM25:00:00\r\n" + text;
  for (unsigned stretches : {1u, 2u, 4u}) {
    try {
      detail::ParseRawObservationsText(failing + "EP,TM26:00:00\r\n", stretches);
      ADD_FAILURE() << "no error";
    } catch (const TAppError& e) {
      EXPECT_NE(std::string(e.what()).find("25:00:00"), std::string::npos) << e.what();
    }
  }
}

// Files are read in pieces: lines, CR LF pairs and tags cut at every kind of
// piece boundary, and a line longer than a piece, must read as the text does.
TEST(RawParserReference, FilesReadInPiecesReadAlike) {
  std::mt19937 rng(99);
  test::TempDir dir;
  const std::string path = (dir.path() / "job.raw").string();
  std::vector<std::string> texts;
  // Three texts of 90000 lines each, long enough to span several read pieces, drawn without the
  // hour-24 time.
  for (int i = 0; i < 3; ++i) texts.push_back(RandomText(rng, 90000));
  // The 700000-character base line is longer than a piece, and the last text ends on a stored
  // point with no line break after it.
  std::string longLine = "HCBS,BSNM" + std::string(700000, 'x') + ",BSWB1.5\r\n";
  texts.push_back(RandomText(rng, 100) + "\r\n" + longLine + RandomText(rng, 9000) + "\r\n" + longLine +
                  "GS,PN1,N1,E2,EL3,4");
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    // The same text is written to a file, so the piece-by-piece file reader is checked against the
    // reference next to the in-memory reader.
    WriteFileAtomic(path, text);
    const TOutcome expected = Reference(text);
    ExpectSame(expected, Outcome([&] { return ParseRawObservationsText(text); }), "(text)");
    ExpectSame(expected, Outcome([&] { return ParseRawObservations(path); }), "(file)");
  }
}

}  // namespace
}  // namespace velmaro
