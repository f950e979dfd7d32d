// The GeoEasy data set (.coo and .geo): the files byte for byte, Tcl list
// quoting of any name, and read-backs by a Tcl list reader written here from
// Tcl's list syntax and by tclsh itself where the machine has it. The codes
// the readers map are those of GeoEasy's reference of its data format:
// 5 point ID, 4 point code, 37 north, 38 east, 39 elevation, 6 signal height.
#include "exports/geoeasy_writer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../support/temp_dir.hpp"
#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "common/text.hpp"
#include "export_test_support.hpp"

namespace velmaro {
namespace {

using test::TempDir;
using namespace test::exports;

// ---- a Tcl list reader, independent of the writer ----

bool IsListSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// One backslash sequence at text[i] (the backslash), appended to `out`; returns
// the index after it. Covers the sequences Tcl's list syntax shares with its
// scripts that a writer would use.
size_t Unescape(std::string_view text, size_t i, std::string& out) {
  // A backslash as the last character has nothing to escape and is kept as it is.
  if (i + 1 >= text.size()) {
    out += '\\';
    return i + 1;
  }
  // The listed letters map to control characters. Any other character, such as a brace, blank,
  // quote or second backslash, stands for itself, so a backslash before "{" gives "{" and a
  // doubled backslash gives one.
  const char c = text[i + 1];
  switch (c) {
    case 'a':
      out += '\a';
      break;
    case 'b':
      out += '\b';
      break;
    case 'f':
      out += '\f';
      break;
    case 'n':
      out += '\n';
      break;
    case 'r':
      out += '\r';
      break;
    case 't':
      out += '\t';
      break;
    case 'v':
      out += '\v';
      break;
    default:
      out += c;
  }
  // Consumes both the backslash and the character it escapes.
  return i + 2;
}

// The elements of a Tcl list, or nothing when the text is not a well-formed
// list (an unmatched brace or quote, or text right after a closing one).
std::optional<std::vector<std::string>> SplitTclList(std::string_view text) {
  // Each pass skips whitespace, then reads one element in one of three forms chosen by its first
  // character. Empty or all-blank text gives an empty list.
  std::vector<std::string> elements;
  size_t i = 0;
  const size_t n = text.size();
  while (true) {
    while (i < n && IsListSpace(text[i])) ++i;
    if (i >= n) break;
    std::string element;
    // Braced element: the text between the braces is taken verbatim, with no backslash sequences
    // applied. Nested braces are counted, so "{a {b} c}" gives "a {b} c".
    if (text[i] == '{') {
      int depth = 1;
      size_t j = i + 1;
      for (; j < n; ++j) {
        // A backslash hides the next character from the depth count, so a brace after it neither
        // opens nor closes, and the backslash itself stays in the element.
        if (text[j] == '\\' && j + 1 < n) {
          ++j;
        } else if (text[j] == '{') {
          ++depth;
        } else if (text[j] == '}' && --depth == 0) {
          break;
        }
      }
      // No matching closing brace before the end.
      if (j >= n) return std::nullopt;
      element.assign(text.substr(i + 1, j - i - 1));
      i = j + 1;
    } else if (text[i] == '"') {
      size_t j = i + 1;
      while (j < n && text[j] != '"') {
        if (text[j] == '\\')
          j = Unescape(text, j, element);
        else
          element += text[j++];
      }
      if (j >= n) return std::nullopt;
      i = j + 1;
    } else {
      // Bare element: runs to the next whitespace. An escaped blank stays inside, so a backslash
      // and blank between "a" and "b" gives the single element "a b".
      while (i < n && !IsListSpace(text[i])) {
        if (text[i] == '\\')
          i = Unescape(text, i, element);
        else
          element += text[i++];
      }
    }
    // After a closing brace or quote the element must end, so "{a}b" is rejected. For a bare word
    // the loop above already stopped at whitespace or the end, so this check only affects the
    // braced and quoted forms.
    if (i < n && !IsListSpace(text[i])) return std::nullopt;
    elements.push_back(std::move(element));
  }
  return elements;
}

// A GeoEasy record: code -> value, from a line of {code value} pairs.
using TRecord = std::map<int, std::string>;

// Each line is one record, and each of its elements is itself a two-element list {code value}. A
// malformed line or pair fails the test and is skipped; the rest of the record is kept.
std::vector<TRecord> ReadRecords(std::string_view file) {
  std::vector<TRecord> records;
  for (std::string_view line : SplitLines(file)) {
    const auto pairs = SplitTclList(line);
    EXPECT_TRUE(pairs) << line;
    if (!pairs) continue;
    TRecord record;
    for (const std::string& pair : *pairs) {
      const auto codeValue = SplitTclList(pair);
      EXPECT_TRUE(codeValue && codeValue->size() == 2) << pair;
      if (!codeValue || codeValue->size() != 2) continue;
      int32_t code = 0;
      EXPECT_TRUE(TryParseInt32((*codeValue)[0], code)) << pair;
      // map::emplace doesn't overwrite, so a repeated code fails the test and the first value
      // stays.
      EXPECT_TRUE(record.emplace(code, (*codeValue)[1]).second) << "code twice in " << line;
    }
    records.push_back(std::move(record));
  }
  return records;
}

// ---- points ----

TSurveyPoint Measured(const std::string& name, double north, double east, double elev, const std::string& code,
                      double poleHeight = 2) {
  // Takes north before east, unlike the east-north helpers of the EOV tests. The pole height
  // defaults to 2, which reads back as "2.000".
  TSurveyPoint p;
  p.PName = name;
  p.North = north;
  p.East = east;
  p.Elev = elev;
  p.HasElev = true;
  p.CodeName = code;
  p.PoleHeight = poleHeight;
  return p;
}

// Sets only the name, the position and the database flag: no elevation, code or pole height.
TSurveyPoint FromDatabase(const std::string& name, double north, double east) {
  TSurveyPoint p;
  p.PName = name;
  p.North = north;
  p.East = east;
  p.DatabaseOnly = true;
  return p;
}

// The bytes the writer puts in place of each character it cannot keep.
const char* const kReplacement = "\xEF\xBF\xBD";

// Names that Tcl's list syntax must quote, and names the writer must clean,
// each with the ID it should read back as.
struct TNameCase {
  const char* Label;
  std::string Name;
  std::string Id;
};
// Id is what should read back as code 5. Most names return unchanged however much quoting they
// need. A line break or tab becomes a blank, so "\r\n" gives two blanks. Each control byte and
// each invalid UTF-8 byte becomes kReplacement.
std::vector<TNameCase> HostileNames() {
  const std::string r = kReplacement;
  return {
      {"plain", "K12", "K12"},
      {"blank", "Kút 1", "Kút 1"},
      {"braces", "{a} b{", "{a} b{"},
      {"closing brace first", "}x{", "}x{"},
      {"backslash", "a\\b\\", "a\\b\\"},
      {"quote", "\"idéz\"", "\"idéz\""},
      {"script characters", "$x[y];z", "$x[y];z"},
      {"comment sign", "#1", "#1"},
      {"comment sign and brace", "#{", "#{"},
      {"blank at the ends", " szél ", " szél "},
      {"all of them", "{ \\ \" $ [ ] ; }", "{ \\ \" $ [ ] ; }"},
      {"line break and tab", "a\r\nb\tc", "a  b c"},
      {"control", std::string("a\x01z"), "a" + r + "z"},
      {"broken UTF-8", std::string("\xFFó\xC3"), r + "ó" + r},
      {"empty", "", ""},
  };
}

TEST(GeoEasy, QuotesListElements) {
  struct TCase {
    std::string Text;
    std::string Element;
  };
  // These cases show the writer's rule. Empty text becomes {}. Blanks, quotes, script characters
  // and a leading # get braces. Any brace or backslash switches to escaping each special character
  // with a backslash, and a tab is written as \t. "a#" stays bare because only a leading #
  // matters.
  const std::vector<TCase> cases = {
      {"P1", "P1"},           {"ő-12.5", "ő-12.5"}, {"", "{}"},       {"a b", "{a b}"},       {"a\"b", "{a\"b}"},
      {"$x[y];", "{$x[y];}"}, {"#1", "{#1}"},       {"a#", "a#"},     {"a{b", "a\\{b"},       {"a}b", "a\\}b"},
      {"{ab}", "\\{ab\\}"},   {"a\\b", "a\\\\b"},   {"#{", "\\#\\{"}, {"{ \\", "\\{\\ \\\\"}, {"x\ty{", "x\\ty\\{"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    std::string out;
    AppendTclListElement(out, c.Text);
    EXPECT_EQ(out, c.Element);
    // Every quoted form must parse back to exactly one element equal to the input.
    const auto back = SplitTclList(out);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 1u);
    EXPECT_EQ(back->front(), c.Text);
  }
}

// Values have three decimals, rounded: 240123.4564 gives 240123.456 and 650987.6546 gives
// 650987.655. Lines end in CR LF.
TEST(GeoEasy, WritesBothFilesByteForByte) {
  TSurveyPointArray points;
  points.push_back(Measured("K1", 240123.4564, 650987.6546, 101.0006, "Épület", 1.8));
  points.push_back(FromDatabase("DB 1", 240005.5, 650005.5));
  points.back().CodeNumber = 12;
  // K2's empty code leaves out the code 4 pair. DB 1 has no code name, so its code number 12
  // appears as code 4; it has no elevation and no geo line.
  points.push_back(Measured("K2", 240001, 650002, -3, "", 0));
  const TGeoEasyFiles files = BuildGeoEasy(points);
  EXPECT_EQ(files.Coo,
            "{5 K1} {4 Épület} {37 240123.456} {38 650987.655} {39 101.001}\r\n"
            "{5 {DB 1}} {4 12} {37 240005.500} {38 650005.500}\r\n"
            "{5 K2} {37 240001.000} {38 650002.000} {39 -3.000}\r\n");
  EXPECT_EQ(files.Geo,
            "{5 K1} {4 Épület} {6 1.800}\r\n"
            "{5 K2} {6 0.000}\r\n");
  EXPECT_EQ(files.WrittenPoints, 3);
  EXPECT_EQ(files.OmittedPoints, 0);
  EXPECT_EQ(files.RenamedPoints, 0);
}

// Each hostile name gets code "Kód " + name. The index i shifts each position so the records can
// be told apart: i = 3 gives 240003.000 and 650003.250.
TEST(GeoEasy, ReadsBackEveryPoint) {
  TSurveyPointArray points;
  const std::vector<TNameCase> names = HostileNames();
  for (size_t i = 0; i < names.size(); ++i)
    points.push_back(Measured(names[i].Name, 240000 + static_cast<double>(i), 650000.25 + static_cast<double>(i), 100.5,
                              "Kód " + names[i].Name));
  points.push_back(FromDatabase("{DB}", 240100, 650100));
  // A point at north 0 and east 0 counts as having no position, so it is left out of both files.
  points.push_back(Measured("nincs", 0, 0, 1, ""));  // no position: in neither file
  const TGeoEasyFiles files = BuildGeoEasy(points);
  EXPECT_EQ(files.OmittedPoints, 1);

  const std::vector<TRecord> coo = ReadRecords(files.Coo);
  const std::vector<TRecord> geo = ReadRecords(files.Geo);
  // The database point comes last in the coo file and appears only there.
  ASSERT_EQ(coo.size(), names.size() + 1);
  ASSERT_EQ(geo.size(), names.size());  // the database point was not measured
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i].Label);
    // The writer trims the code: for the empty name, "Kód " becomes "Kód".
    const std::string code = Trim("Kód " + names[i].Id);
    const TRecord expectedCoo{{5, names[i].Id},
                              {4, code},
                              {37, IntToStr(240000 + static_cast<int64_t>(i)) + ".000"},
                              {38, IntToStr(650000 + static_cast<int64_t>(i)) + ".250"},
                              {39, "100.500"}};
    EXPECT_EQ(coo[i], expectedCoo);
    const TRecord expectedGeo{{5, names[i].Id}, {4, code}, {6, "2.000"}};
    EXPECT_EQ(geo[i], expectedGeo);
  }
  EXPECT_EQ(coo.back(), (TRecord{{5, "{DB}"}, {37, "240100.000"}, {38, "650100.000"}}));
}

// Names clash without regard to case, so "p1" clashes with "P1". It can't take "P1_2", which a
// later point uses, so it becomes "p1_3", and the database "P1" becomes "P1_4". The geo file uses
// the same IDs, minus the database point.
TEST(GeoEasy, RepeatedNamesGetTheSameSuffixInBothFiles) {
  const TGeoEasyFiles files = BuildGeoEasy({Measured("P1", 1, 1, 1, ""), Measured("p1", 2, 2, 2, ""),
                                            FromDatabase("P1", 3, 3), Measured("P1_2", 4, 4, 4, "")});
  EXPECT_EQ(files.RenamedPoints, 2);
  std::vector<std::string> cooIds, geoIds;
  for (const TRecord& r : ReadRecords(files.Coo)) cooIds.push_back(r.at(5));
  for (const TRecord& r : ReadRecords(files.Geo)) geoIds.push_back(r.at(5));
  EXPECT_EQ(cooIds, (std::vector<std::string>{"P1", "p1_3", "P1_4", "P1_2"}));
  EXPECT_EQ(geoIds, (std::vector<std::string>{"P1", "p1_3", "P1_2"}));
}

TEST(GeoEasy, ManyPointsOfOneNameTakeOneLookUpEach) {
  // Probing "_2", "_3", ... from the start for every repeat would take
  // hundreds of millions of steps here.
  constexpr int kCount = 30000;
  // 30000 copies of one point named "X". The first keeps its name and each later one gets the next
  // suffix.
  const TSurveyPointArray points(kCount, Measured("X", 1, 1, 1, ""));
  const TGeoEasyFiles files = BuildGeoEasy(points);
  EXPECT_EQ(files.RenamedPoints, kCount - 1);
  const std::vector<TRecord> coo = ReadRecords(files.Coo);
  ASSERT_EQ(coo.size(), static_cast<size_t>(kCount));
  EXPECT_EQ(coo[1].at(5), "X_2");
  // The last copy's suffix equals its position, X_30000.
  EXPECT_EQ(coo.back().at(5), "X_" + IntToStr(kCount));
}

// A non-finite height or pole height is left out rather than written. Database points get no geo
// line, whether or not they have an elevation.
TEST(GeoEasy, HeightsAndPoleHeights) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  TSurveyPoint dbWithHeight = FromDatabase("D", 1, 2);
  dbWithHeight.HasElev = true;
  // Reads back as "7.000".
  dbWithHeight.Elev = 7.0004;
  struct TCase {
    const char* Label;
    TSurveyPoint Point;
    std::optional<std::string> Elevation;   // code 39 in the coo file
    std::optional<std::string> PoleHeight;  // code 6 in the geo file
  };
  const std::vector<TCase> cases = {
      {"measured", Measured("A", 1, 2, 3.25, "", 1.5), "3.250", "1.500"},
      {"height not finite", Measured("B", 1, 2, nan, "", 1.5), std::nullopt, "1.500"},
      {"pole height not finite", Measured("C", 1, 2, 3, "", nan), "3.000", std::nullopt},
      {"database point with height", dbWithHeight, "7.000", std::nullopt},
      {"database point without height", FromDatabase("E", 1, 2), std::nullopt, std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    const TGeoEasyFiles files = BuildGeoEasy({c.Point});
    const std::vector<TRecord> coo = ReadRecords(files.Coo);
    const std::vector<TRecord> geo = ReadRecords(files.Geo);
    ASSERT_EQ(coo.size(), 1u);
    EXPECT_EQ(coo[0].contains(39) ? std::optional<std::string>(coo[0].at(39)) : std::nullopt, c.Elevation);
    // A measured point keeps its geo line even when its pole height is left out.
    ASSERT_EQ(geo.size(), c.Point.DatabaseOnly ? 0u : 1u);
    if (!geo.empty()) {
      EXPECT_EQ(geo[0].contains(6) ? std::optional<std::string>(geo[0].at(6)) : std::nullopt, c.PoleHeight);
    }
  }
}

// No points give empty files, not even a line break, both in memory and on disk.
TEST(GeoEasy, EmptyListGivesEmptyFiles) {
  const TGeoEasyFiles files = BuildGeoEasy({});
  EXPECT_EQ(files.Coo, "");
  EXPECT_EQ(files.Geo, "");
  EXPECT_EQ(files.WrittenPoints, 0);
  TempDir dir;
  WriteGeoEasyFiles(dir.path() / "ures.coo", dir.path() / "ures.geo", {});
  EXPECT_EQ(ReadFileBytes(dir.path() / "ures.coo"), "");
  EXPECT_EQ(ReadFileBytes(dir.path() / "ures.geo"), "");
}

// Two builds give the same bytes, and WriteGeoEasyFiles writes exactly what BuildGeoEasy returns.
TEST(GeoEasy, SameInputSameBytesAndTheFilesHoldThem) {
  TSurveyPointArray points;
  for (const TNameCase& c : HostileNames()) points.push_back(Measured(c.Name, 240000, 650000, 1, c.Name));
  const TGeoEasyFiles first = BuildGeoEasy(points);
  const TGeoEasyFiles second = BuildGeoEasy(points);
  EXPECT_EQ(first.Coo, second.Coo);
  EXPECT_EQ(first.Geo, second.Geo);
  TempDir dir;
  const auto coo = dir.path() / "Projekt.coo", geo = dir.path() / "Projekt.geo";
  WriteGeoEasyFiles(coo, geo, points);
  EXPECT_EQ(ReadFileBytes(coo), first.Coo);
  EXPECT_EQ(ReadFileBytes(geo), first.Geo);
  // A missing folder throws TFileError.
  EXPECT_THROW(WriteGeoEasyFiles(dir.path() / "nincs" / "a.coo", dir.path() / "nincs" / "a.geo", points), TFileError);
}

// ---- tclsh as the reader ----

std::string Hex(std::string_view bytes) {
  // Writes each byte as two lowercase digits, high nibble first: "1." gives "312e".
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

// tclsh parses the files as real Tcl lists, independent of SplitTclList. The script exits with 3
// unless every pair splits into exactly two elements.
TEST(GeoEasy, TclReadsBackEveryValue) {
  if (RunCommand("command -v tclsh >/dev/null").Status != 0) GTEST_SKIP() << "tclsh is not installed";
  TSurveyPointArray points;
  for (const TNameCase& c : HostileNames()) points.push_back(Measured(c.Name, 240000.5, 650000.25, 1, c.Name, 1.25));
  TempDir dir;
  const auto coo = dir.path() / "p.coo", geo = dir.path() / "p.geo", script = dir.path() / "read.tcl";
  WriteGeoEasyFiles(coo, geo, points);
  // Each line as a list of {code value} pairs; each value as the hex of its
  // UTF-8 bytes, so that nothing depends on the terminal's encoding.
  WriteFileAtomic(script,
                  "foreach name $argv {\n"
                  "  set f [open $name r]\n"
                  "  fconfigure $f -encoding utf-8 -translation auto\n"
                  "  while {[gets $f line] >= 0} {\n"
                  "    set out {}\n"
                  "    foreach pair $line {\n"
                  "      if {[llength $pair] != 2} { exit 3 }\n"
                  "      lappend out \"[lindex $pair 0]=[binary encode hex [encoding convertto utf-8 [lindex $pair "
                  "1]]]\"\n"
                  "    }\n"
                  "    puts [join $out { }]\n"
                  "  }\n"
                  "  close $f\n"
                  "}\n");
  // The script reads its arguments in order, so its output is the coo lines followed by the geo
  // lines.
  const auto r = RunCommand("tclsh " + ShellQuote(script.string()) + " " + ShellQuote(coo.string()) + " " +
                            ShellQuote(geo.string()));
  ASSERT_EQ(r.Status, 0) << r.Output;
  std::string expectedCoo, expectedGeo;
  for (const TNameCase& c : HostileNames()) {
    const std::string code = Trim(c.Id);
    // The empty name trims to an empty code, and its line has no code 4 pair.
    const std::string codePair = code.empty() ? "" : " 4=" + Hex(code);
    expectedCoo += "5=" + Hex(c.Id) + codePair + " 37=" + Hex("240000.500") + " 38=" + Hex("650000.250") +
                   " 39=" + Hex("1.000") + "\n";
    expectedGeo += "5=" + Hex(c.Id) + codePair + " 6=" + Hex("1.250") + "\n";
  }
  // RunCommand merges stderr into the output, so any Tcl error message would also break the match.
  EXPECT_EQ(r.Output, expectedCoo + expectedGeo);
}

}  // namespace
}  // namespace velmaro
