/*
 * Checks the common helpers against fixed cases: fixed-point number text and parsing, half-even
 * rounding, day-count date-times, ASCII case folding, line and comma splitting, and file writing
 * and naming. The FormatFixed test also compares against std::to_chars over a reproducible
 * pseudo-random set of values. The file tests work in a TempDir and count its entries afterwards.
 * These counts show that a failed or repeated atomic write leaves no stray files behind.
 */
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/date_time.hpp"
#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "common/text.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

TEST(NumberFormat, FixedPatterns) {
  struct Case {
    double value;
    int decimals;
    const char* expected;
  } cases[] = {
      {650123.45678, 3, "650123.457"},
      {0.0, 3, "0.000"},
      {-0.0001, 3, "0.000"},
      {-1.5, 0, "-2"},
      {2.5, 0, "2"},
      {47.123456789, 8, "47.12345679"},
      {0.5, 3, "0.500"},
      {1e15, 3, "1000000000000000.000"},
      {-12.3456, 2, "-12.35"},
      {NAN, 3, "NAN"},
      {INFINITY, 3, "INF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(FormatFixed(c.value, c.decimals), c.expected);
  }
}

// The quick way of printing common values must give exactly the text of the
// exact conversion: values near a tie between two roundings, halves, powers of
// two, negatives that round to zero, and random coordinates and small figures.
TEST(NumberFormat, FixedMatchesTheExactConversionEverywhere) {
  // std::to_chars in fixed format rounds the exact binary value correctly, so it serves as the
  // reference text. 400 chars hold any double's fixed text at up to 8 decimals: 309 integer
  // digits, sign, point and decimals.
  auto exact = [](double value, int decimals) {
    std::array<char, 400> buf;
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, decimals);
    std::string text(buf.data(), res.ptr);
    // Text made only of '-', '0' and '.' that starts with '-' is a negative that rounded to zero,
    // and it drops the sign to match FormatFixed. For example, -0.00049 at 3 decimals gives
    // "-0.000", which becomes "0.000".
    if (text.find_first_not_of("-0.") == std::string::npos && text[0] == '-') text.erase(0, 1);
    return text;
  };
  // Values such as 2.675 or 1.005 sit just off a decimal tie in binary. 0.125 and 0.0625 are exact
  // halves at some precision, and 2^49 to 2^53 and 1e15 test large integers.
  std::vector<double> values = {0.0005, 0.0015,  0.0025,   1.0005,      2.675,       1.005,       0.125,
                                0.0625, -0.0005, -0.00049, 650000.0005, 240000.0015, 123456.7895, 0x1p49,
                                0x1p50, 0x1p53,  1e15,     -1e15,       1e-300,      -1e-300,     4.35,
                                8.345,  1.45,    0.045,    999999.9995, 5e-7,        0.5e-6};
  // The xorshift64 steps 13, 7 and 17 from a fixed seed give the same 200000 extra values on every
  // run, so a failure repeats.
  uint64_t state = 88172645463325252ull;
  for (int i = 0; i < 200000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // The top 53 bits scaled by 2^-53 give a uniform value in [0, 1).
    const double unit = static_cast<double>(state >> 11) * 0x1p-53;
    const int kind = i % 4;
    if (kind == 0) values.push_back(650000 + 400000 * unit);                  // grid coordinates
    if (kind == 1) values.push_back(0.05 * unit - 0.025);                     // small figures of both signs
    // This lands on multiples of 0.0005 and then adds 0.0005, so the values fall on or next to
    // ties at 3 decimals. For example, unit 0.5 gives 1e6 / 2000 + 0.0005 = 500.0005.
    if (kind == 2) values.push_back(std::round(unit * 2e6) / 2000 + 0.0005);  // on and near the ties
    // state % 80 gives 0..79, so the exponent shift runs from -30 to 49.
    if (kind == 3) values.push_back(std::ldexp(unit, static_cast<int>(state % 80) - 30));
  }
  for (double value : values)
    for (int decimals : {0, 1, 2, 3, 6, 8}) {
      const std::string expected = exact(value, decimals);
      // About 200000 values at six precisions give over a million checks. ASSERT stops at the
      // first mismatch, and hexfloat prints that value exactly.
      ASSERT_EQ(FormatFixed(value, decimals), expected) << std::hexfloat << value << " with " << decimals;
      std::string appended = "x";
      // AppendFixed must add the same text after what the string already holds.
      AppendFixed(appended, value, decimals);
      ASSERT_EQ(appended, "x" + expected);
    }
}

// Surrounding blanks, a sign, a bare point on either side and an exponent are accepted. A decimal
// comma, inf, nan, hex, a dangling exponent and a second point are refused, and on refusal v keeps
// 99.
TEST(NumberFormat, ParseFloat) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"1.234", true, 1.234}, {" 5000.000 ", true, 5000.0},
      {"-3", true, -3.0},     {"+2.5", true, 2.5},
      {".5", true, 0.5},      {"5.", true, 5.0},
      {"1e3", true, 1000.0},  {"1,5", false, 0},
      {"abc", false, 0},      {"", false, 0},
      {"inf", false, 0},      {"nan", false, 0},
      {"1e", false, 0},       {"0x10", false, 0},
      {"1.2.3", false, 0},    {"-", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    double v = 99;
    EXPECT_EQ(TryParseFloat(c.text, v), c.ok);
    // EXPECT_DOUBLE_EQ allows a few units in the last place between the parsed value and the
    // literal.
    EXPECT_DOUBLE_EQ(v, c.ok ? c.value : 99);
  }
}

// Integer parsing is stricter than float parsing: any blank or point is refused, and 2147483648 is
// one past the int32 maximum.
TEST(NumberFormat, ParseIntAndRound) {
  int32_t v = 7;
  EXPECT_TRUE(TryParseInt32("-42", v));
  EXPECT_EQ(v, -42);
  EXPECT_TRUE(TryParseInt32("+42", v));
  EXPECT_EQ(v, 42);
  for (const char* bad : {"", " 1", "1 ", "1.0", "2147483648", "abc", "+-1"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(TryParseInt32(bad, v));
  }
  // Only exact ties go to the even neighbour, so 22.5 gives 22, 23.5 gives 24 and -1.5 gives -2,
  // while 2.49 rounds to nearest.
  EXPECT_EQ(RoundHalfEven(22.5), 22);
  EXPECT_EQ(RoundHalfEven(23.5), 24);
  EXPECT_EQ(RoundHalfEven(2.49), 2);
  EXPECT_EQ(RoundHalfEven(-1.5), -2);
}

// Day 0 is 1899-12-30, so 1970-01-01 is day 25569. 1900-02-29 is refused because 1900 is not a
// leap year, while 2024 is.
TEST(DateTime, EncodeDecodeRoundTrip) {
  TDateTime d = 0;
  ASSERT_TRUE(TryEncodeDate(1899, 12, 30, d));
  EXPECT_EQ(d, 0.0);
  ASSERT_TRUE(TryEncodeDate(1970, 1, 1, d));
  EXPECT_EQ(d, 25569.0);
  ASSERT_TRUE(TryEncodeDate(2023, 6, 26, d));
  EXPECT_EQ(d, 45103.0);
  EXPECT_FALSE(TryEncodeDate(2023, 2, 30, d));
  EXPECT_FALSE(TryEncodeDate(2023, 13, 1, d));
  EXPECT_TRUE(TryEncodeDate(2024, 2, 29, d));
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, d));
  TDateTime t = 0;
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, t));
  EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, t));
  // The time is a fraction of a day, and DecodeDateTime must give back the same parts down to the
  // millisecond.
  ASSERT_TRUE(TryEncodeTime(9, 5, 3, 250, t));
  TDateTimeParts p = DecodeDateTime(t);
  EXPECT_EQ(p.Hour, 9);
  EXPECT_EQ(p.Minute, 5);
  EXPECT_EQ(p.Second, 3);
  EXPECT_EQ(p.MilliSecond, 250);
  // d is still 2024-02-29 here, because the refused 1900-02-29 left it unchanged.
  EXPECT_EQ(FormatDateTime(d + t), "2024-02-29 09:05:03");
  EXPECT_EQ(FormatDate(0), "1899-12-30");
}

TEST(DateTime, SubtractingSinglePrecisionTwoHoursKeepsTheSecond) {
  TDateTime d = 0, t = 0;
  ASSERT_TRUE(TryEncodeDate(2023, 6, 26, d));
  ASSERT_TRUE(TryEncodeTime(10, 15, 0, 0, t));
  // 0.0833333358168602 is slightly more than 2/24, so the exact result is about 0.2 ms before
  // 08:15. Formatting must round to the second rather than truncate to 08:14:59.
  EXPECT_EQ(FormatDateTime(d + t - 0.0833333358168602), "2023-06-26 08:15:00");
}

TEST(DateTime, NegativeValueCountsTimeOfDayFromTruncatedDay) {
  TDateTime t = 0;
  ASSERT_TRUE(TryEncodeTime(1, 0, 0, 0, t));
  // One o'clock without a date, minus two hours.
  EXPECT_EQ(FormatDateTime(t - 2.0 / 24.0), "1899-12-30 01:00:00");
}

TEST(Text, TrimCaseAndHash) {
  // Trim also strips control characters such as NUL and 0x1F, not only blanks.
  EXPECT_EQ(Trim("\t  a b \r\n"), "a b");
  EXPECT_EQ(Trim(std::string("\0x\x1f", 3)), "x");
  EXPECT_TRUE(EqualsNoCase("Ellenorzes", "ELLENORZES"));
  EXPECT_FALSE(EqualsNoCase("Ő", "ő"));  // only ASCII letters fold
  EXPECT_EQ(HashNoCase("PointA"), HashNoCase("pOINTa"));
  EXPECT_NE(HashNoCase("PointA"), HashNoCase("PointB"));
  // FindNoCase returns the byte offset of the match.
  EXPECT_EQ(FindNoCase("abcDEF", "def"), 3u);
}

// CR, LF and CR LF each end one line, and a break at the very end adds no empty line. "a\r\r\nb"
// is a CR followed by a CR LF, which makes two breaks.
TEST(Text, SplitLines) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"\n", {""}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = SplitLines(c.text);
    ASSERT_EQ(got.size(), c.lines.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.lines[i]);
  }
}

// A doubled quote inside quotes is one quote, and a quote that does not open the field stays
// literal along with its leading blank. An unclosed quote runs to the end of the text.
TEST(Text, SplitCommaFields) {
  struct Case {
    std::string text;
    std::vector<std::string> fields;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a,b", {"a", "b"}},
      {"a,", {"a", ""}},
      {",", {"", ""}},
      {"\"x, y\",102", {"x, y", "102"}},
      {"\"say \"\"hi\"\"\",1", {"say \"hi\"", "1"}},
      {" \"q\",1", {" \"q\"", "1"}},
      {"\"open", {"open"}},
      {"GS,PN12,N 5000.000", {"GS", "PN12", "N 5000.000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SplitCommaFields(c.text), c.fields);
  }
}

TEST(Text, Utf8LengthCountsCharacters) {
  // Utf8Length counts characters, not bytes, so the accented letters count once each.
  EXPECT_EQ(Utf8Length("P1"), 2u);
  EXPECT_EQ(Utf8Length("Ő1"), 2u);
  EXPECT_EQ(Utf8Length("árvíztűrő"), 9u);
}

TEST(FileIo, AtomicWriteReplacesOnlyWhenComplete) {
  test::TempDir dir;
  auto target = dir.path() / "out.txt";
  // The second write replaces the first.
  WriteFileAtomic(target, "first");
  WriteFileAtomic(target, "second");
  EXPECT_EQ(ReadFileBytes(target), "second");
  // A folder that does not exist: the error names the file, nothing is left.
  EXPECT_THROW(WriteFileAtomic(dir.path() / "missing" / "x.txt", "x"), std::exception);
  // Only out.txt is left, so the failed write left no temporary file behind.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

// A name that just fits is written: the temporary name does not grow with it.
TEST(FileIo, AtomicWriteOfANameAtTheLengthLimit) {
  test::TempDir dir;
  // Each name is exactly `length` bytes: length - 3 'n' characters plus ".md". At
  // kMaxFileNameBytes there is no room for a longer temporary name.
  for (const size_t length : {size_t{240}, size_t{250}, kMaxFileNameBytes}) {
    SCOPED_TRACE(length);
    const fs::path target = dir.path() / (std::string(length - 3, 'n') + ".md");
    WriteFileAtomic(target, "first");
    WriteFileAtomic(target, "second");
    EXPECT_EQ(ReadFileBytes(target), "second");
  }
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  // Three targets and nothing else, so no temporaries remain.
  EXPECT_EQ(entries, 3u);
}

TEST(FileIo, PathsKeepEveryCharacterOfTheirUtf8Names) {
  const std::string names[] = {
      "plain.txt", "\xC3\x81rv\xC3\xADzt\xC5\xB1r\xC5\x91 t\xC3\xBCk\xC3\xB6rf\xC3\xBAr\xC3\xB3g\xC3\xA9p.mjk",
      "jegyzet \xF0\x9F\x93\x90.txt", "\xE2\x82\xAC 100"};
  test::TempDir dir;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Converting to a path and back must reproduce the same UTF-8 bytes, including a four-byte
    // sequence.
    EXPECT_EQ(PathToUtf8(PathFromUtf8(name)), name);
    // The name reaches the file system as the same characters.
    const fs::path file = dir.path() / PathFromUtf8(name);
    WriteFileAtomic(file, "x");
    ASSERT_TRUE(FileExists(file));
    bool listed = false;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      listed = listed || PathToUtf8(entry.path().filename()) == name;
    EXPECT_TRUE(listed);
  }
}

// A stem is kept as it is when stem plus suffix fits kMaxFileNameBytes; otherwise it is cut and
// tagged.
TEST(FileIo, FitFileNameStem) {
  const std::string longA = std::string(300, 'a');
  const std::string longB = std::string(299, 'a') + "b";
  // 120 two-byte letters: a cut in the middle of one would break the text.
  std::string accented;
  for (int i = 0; i < 120; ++i) accented += "\xc5\x91";
  struct Case {
    std::string Stem;
    size_t Suffix;
    bool Shortened;
  };
  // 248 + 7 is exactly 255, which fits, while 249 + 7 is shortened. The accented stem is 240
  // bytes, so with suffix 15 it fits and with suffix 21 it does not.
  const Case cases[] = {
      {"site1", 7, false},
      {std::string(248, 'x'), 7, false},  // exactly 255 with the suffix
      {std::string(249, 'x'), 7, true},
      {longA, 4, true},
      {longB, 4, true},
      {accented, 21, true},
      {accented, 15, false},
      {"", 12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Stem.size());
    SCOPED_TRACE(c.Suffix);
    const std::string fitted = FitFileNameStem(c.Stem, c.Suffix);
    EXPECT_LE(fitted.size() + c.Suffix, kMaxFileNameBytes);
    EXPECT_EQ(FitFileNameStem(c.Stem, c.Suffix), fitted) << "the same name always gives the same result";
    if (!c.Shortened) {
      EXPECT_EQ(fitted, c.Stem);
      continue;
    }
    // The beginning of the name, as much as fits, then "~" and eight hex digits.
    ASSERT_GT(fitted.size(), 9u);
    // The last 9 characters of a shortened stem are "~" and eight hex digits.
    const std::string kept = fitted.substr(0, fitted.size() - 9);
    EXPECT_EQ(c.Stem.rfind(kept, 0), 0u);
    // The kept part must use all but at most 2 bytes of the room left. With suffix 4, a 300-byte
    // ASCII stem keeps 255 - 4 - 9 = 242 bytes.
    EXPECT_GT(kept.size() + 9 + c.Suffix, kMaxFileNameBytes - 2);
    EXPECT_EQ(fitted[fitted.size() - 9], '~');
    EXPECT_EQ(fitted.find_first_not_of("0123456789abcdef", fitted.size() - 8), std::string::npos);
    if (c.Stem == accented) {
      // With suffix 21, the room is 255 - 21 - 9 = 225 bytes, which is odd, so the kept part stops
      // at 224 rather than split a two-byte letter.
      EXPECT_EQ(kept.size() % 2, 0u) << "cut between two letters";
    }
  }
  // Two long names that differ only beyond the cut stay apart.
  EXPECT_NE(FitFileNameStem(longA, 4), FitFileNameStem(longB, 4));
}

// Names from a phone or the companion app become the same file name on
// every system, one that Windows can hold and that stays in its folder.
TEST(FileIo, SafeFileNameComponent) {
  // Separators, reserved characters, control bytes and every broken UTF-8 byte become "_", as do
  // trailing dots and spaces and names made only of dots. Device names such as CON, NUL, COM1 to
  // COM9 and LPT1 to LPT9 get a leading "_" even with an extension or a following blank.
  const struct {
    std::string Name;
    std::string Expected;
  } cases[] = {
      {"Mérés 2024.raw", "Mérés 2024.raw"},
      {"", ""},
      {".", "_"},
      {"..", "__"},
      {"...", "___"},
      {"..site", "..site"},
      {"a/b\\c", "a_b_c"},
      {"<a>:\"b\"|c?*", "_a___b__c__"},
      {"tab\there", "tab_here"},
      {std::string("nul\0byte", 8), "nul_byte"},
      {"del\x7f", "del_"},
      {"name.", "name_"},
      {"name. . ", "name____"},
      {"name ", "name_"},
      {" lead", " lead"},
      {"a.b", "a.b"},
      {"CON", "_CON"},
      {"con", "_con"},
      {"Nul.txt", "_Nul.txt"},
      {"aux.tar.gz", "_aux.tar.gz"},
      {"PRN", "_PRN"},
      {"COM1", "_COM1"},
      {"com9.log", "_com9.log"},
      {"LPT3", "_LPT3"},
      {"COM\xC2\xB9", "_COM\xC2\xB9"},
      {"CONIN$", "_CONIN$"},
      {"CON .txt", "_CON .txt"},
      {"CON.", "CON_"},  // no longer a device name once the dot is kept
      {"CONSOLE", "CONSOLE"},
      {"COM10", "COM10"},
      {"LPT", "LPT"},
      {"xCON", "xCON"},
      {"ok\xC3", "ok_"},        // a cut-off character
      {"\xFF\xFEx", "__x"},     // bytes that are no UTF-8 at all
      {"\xC0\xAF", "__"},       // an overlong "/"
      {"\xED\xA0\x80", "___"},  // a surrogate
      {"\xF0\x9F\x93\xB7 kép", "\xF0\x9F\x93\xB7 kép"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string safe = SafeFileNameComponent(c.Name);
    EXPECT_EQ(safe, c.Expected);
    // The result must already count as a finished name, so a second pass must not change it.
    EXPECT_EQ(SafeFileNameComponent(safe), safe) << "a safe name stays as it is";
  }
}

TEST(FileIo, ReadErrorsNameTheFile) {
  test::TempDir dir;
  try {
    // FAIL() is reached only when no exception was thrown.
    ReadFileBytes(dir.path() / "nincs.raw");
    FAIL();
  } catch (const std::exception& e) {
    // The error text must contain the file's name.
    EXPECT_NE(std::string(e.what()).find("nincs.raw"), std::string::npos);
  }
  // Reading a folder and reading an empty path both throw.
  EXPECT_THROW(ReadFileBytes(dir.path()), std::exception);  // a folder
  EXPECT_THROW(ReadFileBytes(""), std::exception);
}

// LF, CR LF and a lone CR all become CR LF.
TEST(FileIo, ToCrLf) { EXPECT_EQ(ToCrLf("a\nb\r\nc\rd"), "a\r\nb\r\nc\r\nd"); }

}  // namespace
}  // namespace velmaro
