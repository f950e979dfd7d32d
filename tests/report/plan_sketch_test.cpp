// The plan of a project as inline SVG: well-formed XML whatever the names
// hold, a standard scale that fits, symbols drawn once per spot and names
// thinned out where they would collide, from an empty project to 10,000 points.
#include "report/plan_sketch.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_io.hpp"
#include "common/text.hpp"
#include "report/report_test_support.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

using test::DatabaseOnlyPoint;
using test::MeasuredPoint;

// ---------------------------------------------------------------- an XML check of our own

// Well-formedness as XML 1.0 asks it of this kind of document: one root
// element, matching tags, quoted attributes without "<" and without repeats,
// only the five predefined or numeric references, valid UTF-8 and no control
// characters. Returns an empty text or what is wrong.
class TXmlCheck {
 public:
  // Keeps only a view of the text, so the caller's buffer must outlive the checker. The tests
  // build and run it in one expression, which satisfies this.
  explicit TXmlCheck(std::string_view text) : s_(text) {}

  // Call once only: pos_ and error_ are never reset. An empty result means well-formed. "<a/><b/>"
  // parses the first element, stops at offset 4 and reports "content after the root element at 4".
  std::string Run() {
    // The byte-level pass covers the whole text before any parsing. A bad byte is therefore
    // reported by its offset wherever it sits, even inside markup.
    if (std::string e = CheckCharacters(); !e.empty()) return e;
    SkipBlanks();
    if (!Element()) return error_;
    SkipBlanks();
    if (pos_ != s_.size()) return "content after the root element at " + std::to_string(pos_);
    return {};
  }

 private:
  // Reads a UTF-8 sequence's length from its lead byte: below 0x80 one byte, 110xxxxx two,
  // 1110xxxx three, 11110xxx four. A stray continuation byte or 0xF8..0xFF gives 0 and fails, so
  // "\xFF" yields "bad UTF-8 at 3" in "<a>\xFF</a>".
  std::string CheckCharacters() const {
    for (size_t i = 0; i < s_.size();) {
      const auto c = static_cast<unsigned char>(s_[i]);
      // Tab, line feed and carriage return are the only characters below 0x20 that XML allows.
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return "control character at " + std::to_string(i);
      size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
      if (n == 0 || i + n > s_.size()) return "bad UTF-8 at " + std::to_string(i);
      for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s_[i + k]) & 0xC0) != 0x80) return "bad UTF-8 at " + std::to_string(i);
      // ED followed by A0..BF encodes U+D800..U+DFFF, the surrogate halves, which UTF-8 may not
      // carry. "\xED\xA0\x80" is caught here.
      if (n == 3 && c == 0xED && static_cast<unsigned char>(s_[i + 1]) >= 0xA0)
        return "surrogate at " + std::to_string(i);
      i += n;
    }
    return {};
  }

  // Only the first message is kept, with the cursor where it happened. Outer Element calls just
  // pass false upward, so the innermost cause is the one reported.
  bool Fail(const std::string& what) {
    if (error_.empty()) error_ = what + " at " + std::to_string(pos_);
    return false;
  }
  void SkipBlanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n')) ++pos_;
  }
  // Only ASCII letters, '_' and ':' can start a name. A start tag such as "<?xml", "<!--" or
  // "<!DOCTYPE" fails with "element name expected".
  static bool NameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }
  static bool NameChar(char c) { return NameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
  // Leaves pos_ untouched and returns an empty string when no name starts here. Every caller
  // treats empty as a failure.
  std::string Name() {
    const size_t start = pos_;
    if (pos_ >= s_.size() || !NameStart(s_[pos_])) return {};
    while (pos_ < s_.size() && NameChar(s_[pos_])) ++pos_;
    return std::string(s_.substr(start, pos_ - start));
  }
  // The ';' must come within 10 characters of the '&'. "x & y" has none and fails as unterminated.
  // "&nbsp;" is found but is not one of the five predefined names.
  bool Reference() {  // at "&"
    const size_t end = s_.find(';', pos_);
    if (end == std::string_view::npos || end - pos_ > 10) return Fail("unterminated reference");
    const std::string_view ref = s_.substr(pos_ + 1, end - pos_ - 1);
    static const std::set<std::string_view> kNamed = {"amp", "lt", "gt", "quot", "apos"};
    bool ok = kNamed.count(ref) > 0;
    if (!ok && ref.size() > 1 && ref[0] == '#') {
      ok = true;
      // Only a lowercase 'x' marks a hexadecimal reference, as in XML. "&#X41;" fails because 'X'
      // is not a decimal digit.
      const bool hex = ref[1] == 'x';
      for (size_t i = hex ? 2 : 1; i < ref.size(); ++i)
        ok = ok && (std::isdigit(static_cast<unsigned char>(ref[i])) ||
                    (hex && std::isxdigit(static_cast<unsigned char>(ref[i]))));
      // At least one digit is needed, so "&#;" and "&#x;" are refused. The numeric value itself is
      // not looked at.
      ok = ok && ref.size() > (hex ? 2u : 1u);
    }
    if (!ok) return Fail("unknown reference &" + std::string(ref) + ";");
    pos_ = end + 1;
    return true;
  }
  // Entered at '<'. It returns true after "/>" or after the matching end tag, and recurses for
  // each child. Nesting depth therefore sets the recursion depth.
  bool Element() {
    if (pos_ >= s_.size() || s_[pos_] != '<') return Fail("element expected");
    ++pos_;
    const std::string name = Name();
    if (name.empty()) return Fail("element name expected");
    std::set<std::string> attributes;
    for (;;) {
      // Remembers the cursor so an attribute must be preceded by a blank. In `<a b="1"c="2">` the
      // second name starts where the previous value ended, and the element fails.
      const size_t before = pos_;
      SkipBlanks();
      if (pos_ >= s_.size()) return Fail("unclosed start tag");
      if (s_.substr(pos_, 2) == "/>") {
        pos_ += 2;
        return true;
      }
      if (s_[pos_] == '>') {
        ++pos_;
        break;
      }
      if (pos_ == before) return Fail("blank expected before an attribute");
      const std::string attribute = Name();
      if (attribute.empty()) return Fail("attribute name expected");
      // The set lives per element, so the same attribute may recur on different elements but not
      // twice on one.
      if (!attributes.insert(attribute).second) return Fail("repeated attribute " + attribute);
      SkipBlanks();
      if (pos_ >= s_.size() || s_[pos_] != '=') return Fail("= expected");
      ++pos_;
      SkipBlanks();
      // The value ends at the same quote it opened with, so the other quote may appear inside it.
      if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) return Fail("quoted value expected");
      const char quote = s_[pos_++];
      while (pos_ < s_.size() && s_[pos_] != quote) {
        // Only '<' is forbidden in a value; '>' passes. '&' must begin a valid reference.
        if (s_[pos_] == '<') return Fail("< in an attribute value");
        if (s_[pos_] == '&') {
          if (!Reference()) return false;
        } else {
          ++pos_;
        }
      }
      if (pos_ >= s_.size()) return Fail("unclosed attribute value");
      ++pos_;
    }
    // Content up to the matching end tag.
    while (pos_ < s_.size()) {
      if (s_[pos_] == '&') {
        if (!Reference()) return false;
      } else if (s_.substr(pos_, 2) == "</") {
        pos_ += 2;
        // In "<a><b></a>", the child b meets "</a" and fails with "end tag does not match <b>".
        // Blanks are allowed before the closing '>'.
        if (Name() != name) return Fail("end tag does not match <" + name + ">");
        SkipBlanks();
        if (pos_ >= s_.size() || s_[pos_] != '>') return Fail("> expected");
        ++pos_;
        return true;
      } else if (s_[pos_] == '<') {
        if (!Element()) return false;
      } else if (s_.substr(pos_, 3) == "]]>") {
        return Fail("]]> in text");
      } else {
        ++pos_;
      }
    }
    // Input ended inside an element's content.
    return Fail("<" + name + "> is not closed");
  }

  // s_ is the caller's text. pos_ is the single cursor shared by every parsing method, and it only
  // moves forward.
  std::string_view s_;
  size_t pos_ = 0;
  std::string error_;
};

// The checker is the oracle for the sketch tests, so it is first shown to accept known good
// samples and refuse each kind of breakage. "\xC5\x90" is a valid two-byte sequence.
TEST(XmlCheck, TellsWellFormedFromBroken) {
  const struct {
    const char* xml;
    bool good;
  } cases[] = {
      {R"(<a b="1"><c/>x &amp; &#233; &#xE9;</a>)", true},
      {"<a>\xC5\x90</a>", true},
      {"<a><b></a>", false},
      {R"(<a b="1" b="2"/>)", false},
      {R"(<a b="<"/>)", false},
      {"<a>&nbsp;</a>", false},
      {"<a>x & y</a>", false},
      {"<a>\x01</a>", false},
      {"<a>\xFF</a>", false},
      {"<a/><b/>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(TXmlCheck(c.xml).Run().empty(), c.good);
  }
}

// ---------------------------------------------------------------- helpers

TSurveyPoint At(const std::string& name, double north, double east, const char* solution = "FIX") {
  // Puts north before east, the order used by every call below. The solution defaults to FIX,
  // which fixes the legend entry each point falls under.
  TSurveyPoint p = MeasuredPoint(name, 1);
  p.North = north;
  p.East = east;
  p.Solution = solution;
  return p;
}

// 10,000 points of a large site, seeded: most measured FIX, some FLOAT,
// other solutions and database points, in streets of dense detail.
TSurveyPointArray ManyPoints(int count) {
  // The fixed seed makes the same points in every run, so label and symbol counts are
  // reproducible. Every 97th index (0, 97, …) is a database point, and every 3rd lies on a street
  // 3 m wide at north 245200 running 600 m east.
  std::mt19937 rng(20240305);
  std::uniform_real_distribution<double> along(0, 600), across(0, 400), jitter(-1.5, 1.5);
  TSurveyPointArray points;
  for (int i = 0; i < count; ++i) {
    TSurveyPoint p = i % 97 == 0 ? DatabaseOnlyPoint("DB" + std::to_string(i), i + 1, false)
                                 : MeasuredPoint("P" + std::to_string(i + 1), i + 1);
    if (i % 3 == 0) {  // along a street: crowded
      p.North = 245000 + 200 + jitter(rng);
      p.East = 650000 + along(rng);
    } else {
      p.North = 245000 + across(rng);
      p.East = 650000 + along(rng);
    }
    // Database points get no solution. For the others FLOAT wins over DGPS: index 253 is divisible
    // by both 11 and 23 and becomes FLOAT.
    if (!p.DatabaseOnly) p.Solution = i % 11 == 0 ? "FLOAT" : i % 23 == 0 ? "DGPS" : "FIX";
    points.push_back(std::move(p));
  }
  return points;
}

// Holds one of each element kind, plus a polyline with a vertex at 0,0. DrawsTheDatabaseDrawing
// expects that polyline to be skipped rather than stretch the extent. The placed parts span 60 m
// north by 70 m east.
TPlanSketchDrawing SampleDrawing() {
  TPlanSketchDrawing d;
  TCadEntity line;
  line.Kind = TCadEntityKind::Polyline;
  // The test later expects the low three bytes back as stroke "#ff0000".
  line.Color = 0xFFFF0000u;
  line.Vertices = {{245010, 650010, 100}, {245030, 650040, 100}, {245030, 650060, 100}};
  d.Entities.push_back(line);
  TCadEntity ring = line;
  ring.Vertices = {{245050, 650010, 0}, {245060, 650010, 0}, {245060, 650020, 0}, {245050, 650010, 0}};
  ring.Closed = true;
  ring.Color = 0xFFFFFFFFu;  // white: printed dark
  d.Entities.push_back(ring);
  TCadEntity circle;
  circle.Kind = TCadEntityKind::Circle;
  circle.Vertices = {{245020, 650070, 0}};
  circle.Radius = 3;
  d.Entities.push_back(circle);
  TCadEntity text;
  text.Kind = TCadEntityKind::Text;
  text.Vertices = {{245040, 650030, 0}};
  text.Text = "Kút <régi> & \"új\"";
  text.TextHeight = 1;
  d.Entities.push_back(text);
  TCadEntity stray = line;  // no position: must not stretch the plan
  stray.Vertices = {{0, 0, 0}, {245030, 650040, 0}};
  d.Entities.push_back(stray);
  TGisPolygonRow polygon;
  polygon.ID = 3;
  polygon.Name = "Kert & <udvar>";
  polygon.Vertices = {{245000, 650000}, {245020, 650000}, {245020, 650025}, {245000, 650025}};
  d.Polygons.push_back(polygon);
  return d;
}

#ifndef _WIN32
// Runs a Python script on files; its output, or nullopt when the machine has
// no python3.
std::optional<std::string> RunPython(const std::string& script, const std::vector<std::filesystem::path>& files) {
  // The script sits inside shell double quotes, so it must contain no double quote and should use
  // Python's single quotes. Its newlines pass through the shell unchanged. Paths are single-quoted
  // and must not contain a quote.
  std::string command = "python3 -c \"" + script + "\"";
  for (const auto& file : files) command += " '" + file.string() + "'";
  // stderr is merged so a Python traceback ends up in the returned text.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buf[4096];
  size_t got = 0;
  while ((got = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, got);
  const int status = ::pclose(pipe);
  // 127 is the shell's "command not found" status, which turns a missing python3 into a skip.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return std::nullopt;  // no python3
  // Any other failure, such as an uncaught exception, comes back as text. The comparison then
  // fails and shows it, rather than the test being skipped.
  if (status != 0) return "python failed: " + out;
  return out;
}

// What Python's own XML parser says of each document: "ok" or its complaint.
std::optional<std::string> PythonParses(const std::vector<std::string>& documents) {
  // All documents go to one Python run. Each gets its own line, either "ok" or the file name with
  // the parser's complaint, so the output can be compared with one "ok" line per document.
  test::TempDir tmp;
  std::vector<std::filesystem::path> files;
  for (size_t i = 0; i < documents.size(); ++i) {
    files.push_back(tmp.path() / ("plan" + std::to_string(i) + ".svg"));
    WriteFileAtomic(files.back(), documents[i]);
  }
  return RunPython(
      "import sys, xml.etree.ElementTree as ET\n"
      "for name in sys.argv[1:]:\n"
      "    try:\n"
      "        ET.parse(name); print('ok')\n"
      "    except ET.ParseError as e:\n"
      "        print(name, e)\n",
      files);
}

// The texts of every <text> element as Python's XML parser reads them, one
// per line.
std::optional<std::string> PythonTexts(const std::string& svg) {
  test::TempDir tmp;
  const std::filesystem::path file = tmp.path() / "plan.svg";
  WriteFileAtomic(file, svg);
  // ElementTree reports elements in the SVG default namespace as "{uri}text", so that qualified
  // name is needed to find them. The output is written as UTF-8 bytes, so the locale cannot change
  // the encoding.
  return RunPython(
      "import sys, xml.etree.ElementTree as ET\n"
      "root = ET.parse(sys.argv[1]).getroot()\n"
      "sys.stdout.buffer.write(''.join((t.text or '') + '\\n' for t in "
      "root.iter('{http://www.w3.org/2000/svg}text')).encode('utf-8'))\n",
      {file});
}
#endif

// ---------------------------------------------------------------- cases

TEST(PlanSketch, WellFormedForEveryKindOfProject) {
  TSurveyPointArray coincident;
  // All 500 points sit on one spot. That spot is the degenerate case for the extent and for label
  // placement.
  for (int i = 0; i < 500; ++i) coincident.push_back(At("P" + std::to_string(i), 245100, 650100));
  // Names with markup characters, accented letters, bytes that are not valid UTF-8, control
  // characters, a surrogate, a 300-character name and "]]>". The output must still pass both
  // checkers, so none of these may reach it raw.
  TSurveyPointArray hostile = {
      At("A&B<C>\"D'E", 245000, 650000),
      At("Őrház ÁÉÍÓÖŐÚÜŰ", 245010, 650000),
      At(std::string("rossz\xFF\xFE bájt"), 245020, 650000),
      At(std::string("vezérlő\x01\x1F\x7Fjel\ttab"), 245030, 650000),
      At(std::string("felező \xED\xA0\x80 \xC0\xAF \xEF\xBF\xBE"), 245040, 650000),
      At(std::string(300, 'N'), 245050, 650000),
      At("]]>", 245060, 650000),
  };
  // Zero, NaN, infinite and huge coordinates. Each point must be drawn or counted as without a
  // place, and no such value may be printed.
  TSurveyPointArray unplaced = {At("nulla", 0, 0), At("nan", std::nan(""), 650000), At("végtelen", 245000, HUGE_VAL),
                                At("messze", 245000, 1e300)};
  const struct {
    const char* name;
    TSurveyPointArray points;
    TPlanSketchDrawing drawing;
  } cases[] = {
      {"empty project", {}, {}},
      {"single point", {At("P1", 245000.5, 650000.25)}, {}},
      {"coincident points", coincident, {}},
      {"names to escape", hostile, {}},
      {"points without a place only", unplaced, {}},
      {"drawing without points", {}, SampleDrawing()},
      {"points and drawing", {At("P1", 245005, 650005), At("P2", 245045, 650055, "FLOAT")}, SampleDrawing()},
      {"10,000 points", ManyPoints(10000), SampleDrawing()},
  };
  std::vector<std::string> documents;
  std::string expectedVerdicts;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPlanSketchStats stats;
    const std::string svg = BuildPlanSketchSvg(c.points, c.drawing, {}, &stats);
    documents.push_back(svg);
    expectedVerdicts += "ok\n";
    EXPECT_EQ(TXmlCheck(svg).Run(), "");
    EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\""));
    EXPECT_TRUE(svg.ends_with("</svg>"));
    // Non-finite doubles print as "nan" or "inf", which must never open an attribute value.
    // 2147483648 is 2^31, one past the largest 32-bit int.
    for (const char* broken : {"=\"nan", "=\"-nan", "=\"inf", "=\"-inf", "2147483648", "1000000\""})
      EXPECT_EQ(svg.find(broken), std::string::npos) << broken;
    EXPECT_EQ(stats.PointsDrawn + stats.PointsWithoutPlace, c.points.size());
    // Lines stay short enough for the preview panes.
    size_t longest = 0;
    ForEachLine(svg, [&](std::string_view line) { longest = std::max(longest, line.size()); });
    EXPECT_LT(longest, 2000u);
    // A second call without a stats pointer must give identical bytes. This shows that asking for
    // statistics does not change the drawing.
    EXPECT_EQ(BuildPlanSketchSvg(c.points, c.drawing), svg) << "the same input gives the same bytes";
  }
#ifndef _WIN32
  // Python runs once, after all documents are built. A skip here still leaves any earlier failed
  // expectation counted.
  const auto verdicts = PythonParses(documents);
  if (!verdicts) GTEST_SKIP() << "python3 is not installed";
  EXPECT_EQ(*verdicts, expectedVerdicts);
#endif
}

TEST(PlanSketch, NamesAreEscapedAndReadBackAsWritten) {
  const TSurveyPointArray points = {At("A&B<C>\"D'E", 245000, 650000), At("Őrház", 245040, 650000)};
  TPlanSketchDrawing drawing;
  TGisPolygonRow polygon;
  polygon.Name = "Kert & <udvar>";
  polygon.Vertices = {{244990, 650010}, {245030, 650010}, {245030, 650030}, {244990, 650030}};
  drawing.Polygons.push_back(polygon);
  const std::string svg = BuildPlanSketchSvg(points, drawing);
  // The apostrophe is expected as "&#39;", and the bare "A&B" must not appear anywhere.
  EXPECT_NE(svg.find(">A&amp;B&lt;C&gt;&quot;D&#39;E</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find(">Őrház</text>"), std::string::npos);
  EXPECT_NE(svg.find(">Kert &amp; &lt;udvar&gt;</text>"), std::string::npos);
  EXPECT_EQ(svg.find("A&B"), std::string::npos);
#ifndef _WIN32
  const auto texts = PythonTexts(svg);
  if (!texts) GTEST_SKIP() << "python3 is not installed";
  // Each text is followed by a newline, so the leading "\n" anchors the match to a whole text
  // element that is not the first one.
  EXPECT_NE(texts->find("\nA&B<C>\"D'E\n"), std::string::npos) << *texts;
  EXPECT_NE(texts->find("\nŐrház\n"), std::string::npos) << *texts;
  EXPECT_NE(texts->find("Kert & <udvar>\n"), std::string::npos) << *texts;
#endif
}

// 100 m is 100000 mm, and over 168 mm that needs 1:595, so 1:1000 is chosen. In the 10 by 100
// case, 100000 mm over 95 mm gives 1:1053, and the height decides on 1:2000.
TEST(PlanSketch, ChoosesTheSmallestStandardScaleThatFits) {
  // The content area is 168 mm wide and 95 mm high.
  const struct {
    double spanEast, spanNorth;
    int64_t scale;
  } cases[] = {
      {0, 0, 100},          // one point: no division by zero
      {10, 5, 100},         // 10 m over 168 mm: 1:60
      {40, 10, 250},        // 1:238
      {100, 20, 1000},      // 1:595
      {300, 50, 2000},      // 1:1786
      {10, 100, 2000},      // the height decides: 1:1053
      {5000, 1000, 50000},  // 1:29762
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.spanEast) + " x " + std::to_string(c.spanNorth));
    TSurveyPointArray points = {At("A", 245000, 650000), At("B", 245000 + c.spanNorth, 650000 + c.spanEast)};
    TPlanSketchStats stats;
    const std::string svg = BuildPlanSketchSvg(points, {}, {}, &stats);
    EXPECT_EQ(stats.ScaleDenominator, c.scale);
    // The '<' after the number stops "1:100" from matching inside "1:1000".
    EXPECT_NE(svg.find("M = 1:" + std::to_string(c.scale) + "<"), std::string::npos);
  }
}

TEST(PlanSketch, EmptyProjectSaysSoAndDrawsNoScale) {
  TPlanSketchStats stats;
  const std::string svg = BuildPlanSketchSvg({}, {}, {}, &stats);
  // A denominator of 0 is how the stats say that no scale was drawn.
  EXPECT_EQ(stats.ScaleDenominator, 0);
  EXPECT_NE(svg.find("Nincs megjeleníthető pont vagy rajzelem."), std::string::npos);
  EXPECT_EQ(svg.find("M = 1:"), std::string::npos);
}

TEST(PlanSketch, PointsWithoutAPlaceAreCountedNotDrawn) {
  const TSurveyPointArray placed = {At("A", 245000, 650000), At("B", 245050, 650080)};
  TSurveyPointArray withStrays = placed;
  withStrays.push_back(At("nulla", 0, 0));
  withStrays.push_back(At("nan", std::nan(""), 650000));
  TPlanSketchStats plain, strays;
  BuildPlanSketchSvg(placed, {}, {}, &plain);
  const std::string svg = BuildPlanSketchSvg(withStrays, {}, {}, &strays);
  // The point at 0,0 would stretch the extent to hundreds of kilometres. An equal scale proves
  // that unplaced points are left out of the extent.
  EXPECT_EQ(strays.ScaleDenominator, plain.ScaleDenominator);
  EXPECT_EQ(strays.PointsDrawn, 2u);
  EXPECT_EQ(strays.PointsWithoutPlace, 2u);
  EXPECT_NE(svg.find("2 pont koordináta nélkül nem szerepel a vázlaton."), std::string::npos);
  EXPECT_EQ(svg.find(">nulla<"), std::string::npos);
}

TEST(PlanSketch, CoincidentPointsShareOneSymbolAndLabelAroundIt) {
  TSurveyPointArray points;
  for (int i = 0; i < 1000; ++i) points.push_back(At("P" + std::to_string(i), 245100, 650100));
  TPlanSketchStats stats;
  BuildPlanSketchSvg(points, {}, {}, &stats);
  EXPECT_EQ(stats.SymbolsWritten, 1u);
  // One symbol for the spot, and only four names fit around it, one in each corner.
  EXPECT_EQ(stats.LabelsWritten, 4u);  // one in each corner around the spot
}

TEST(PlanSketch, SparsePointsAreAllNamedDenseOnesThinOut) {
  TSurveyPointArray sparse;
  // Each point sits 7 m north and 20 m east of the previous one, so they are sparse enough for
  // every name to fit.
  for (int i = 0; i < 10; ++i) sparse.push_back(At("S" + std::to_string(i), 245000 + i * 7.0, 650000 + i * 20.0));
  TPlanSketchStats stats;
  BuildPlanSketchSvg(sparse, {}, {}, &stats);
  EXPECT_EQ(stats.LabelsWritten, 10u);

  const TSurveyPointArray many = ManyPoints(10000);
  // 600 m over 168 mm needs 1:3571 and 400 m over 95 mm needs 1:4211, so the next standard scale
  // is 1:5000.
  const std::string svg = BuildPlanSketchSvg(many, SampleDrawing(), {}, &stats);
  EXPECT_EQ(stats.PointsDrawn, 10000u);
  // About one symbol per 1.4 mm of paper at 1:5000: names find room only at
  // the edges of the crowd.
  EXPECT_GT(stats.LabelsWritten, 20u);
  EXPECT_LT(stats.LabelsWritten, 1000u);
  // Points at one spot share a symbol, so symbols never outnumber points.
  EXPECT_LE(stats.SymbolsWritten, 10000u);
  EXPECT_LT(svg.size(), size_t{2} << 20);
}

// However many points there are, the symbols are bounded by what the paper
// can show.
TEST(PlanSketch, SizeFollowsThePaperNotThePoints) {
  TPlanSketchStats stats;
  // With 200,000 points the symbol count and the document size must stay under fixed bounds.
  const std::string svg = BuildPlanSketchSvg(ManyPoints(200000), {}, {}, &stats);
  EXPECT_EQ(stats.PointsDrawn, 200000u);
  EXPECT_LT(stats.SymbolsWritten, 150000u);
  EXPECT_LT(svg.size(), size_t{3} << 20);
}

TEST(PlanSketch, LegendShowsTheSymbolsInUse) {
  TSurveyPointArray points = {At("F1", 245000, 650000), At("F2", 245010, 650010, "FLOAT")};
  std::string svg = BuildPlanSketchSvg(points, {});
  EXPECT_NE(svg.find(">FIX megoldás<"), std::string::npos);
  EXPECT_NE(svg.find(">FLOAT megoldás<"), std::string::npos);
  EXPECT_EQ(svg.find(">egyéb megoldás<"), std::string::npos);
  EXPECT_EQ(svg.find(">adatbázis pont<"), std::string::npos);
  EXPECT_EQ(svg.find(">GIS poligon<"), std::string::npos);

  points.push_back(At("D1", 245020, 650000, "DGPS"));
  // A database point is given a place by hand so it appears on the plan. Together with the DGPS
  // point and the sample drawing, it makes the four remaining legend entries appear.
  points.push_back(DatabaseOnlyPoint("DB1", 4, false));
  points.back().North = 245005;
  points.back().East = 650020;
  svg = BuildPlanSketchSvg(points, SampleDrawing());
  for (const char* entry : {">egyéb megoldás<", ">adatbázis pont<", ">GIS poligon<", ">rajzelem<"})
    EXPECT_NE(svg.find(entry), std::string::npos) << entry;
}

TEST(PlanSketch, DrawsTheDatabaseDrawing) {
  TPlanSketchStats stats;
  const std::string svg = BuildPlanSketchSvg({}, SampleDrawing(), {}, &stats);
  // Five entities are given and four drawn. Their 70 m by 60 m needs 1:417 across and 1:632 down,
  // so 1:1000 is chosen.
  EXPECT_EQ(stats.EntitiesDrawn, 4u);  // the one reaching to 0,0 is left out
  EXPECT_EQ(stats.PolygonsDrawn, 1u);
  EXPECT_EQ(stats.ScaleDenominator, 1000);  // 70 m by 60 m of drawing
  EXPECT_NE(svg.find("stroke=\"#ff0000\""), std::string::npos);
  // The white ring must not print as "#ffffff".
  EXPECT_EQ(svg.find("#ffffff"), std::string::npos);  // the white ring prints dark
  EXPECT_NE(svg.find("<circle "), std::string::npos);
  EXPECT_NE(svg.find(">Kút &lt;régi&gt; &amp; &quot;új&quot;</text>"), std::string::npos);
  EXPECT_NE(svg.find("z\"/>"), std::string::npos);  // the closed ring and the polygon
  EXPECT_NE(svg.find(">Kert &amp; &lt;udvar&gt;</text>"), std::string::npos);
}

TEST(PlanSketch, HugeDrawingIsCutShortWithANote) {
  TPlanSketchDrawing drawing;
  TCadEntity line;
  line.Kind = TCadEntityKind::Polyline;
  // Each line zigzags between north 245000 and 245050 while stepping 0.5 m east, so 1000 vertices
  // span 499.5 m. 400 copies are far more than the sketch takes.
  for (int i = 0; i < 1000; ++i) line.Vertices.push_back({245000.0 + (i % 2) * 50, 650000.0 + i * 0.5, 0});
  drawing.Entities.assign(400, line);
  TPlanSketchStats stats;
  const std::string svg = BuildPlanSketchSvg({}, drawing, {}, &stats);
  EXPECT_EQ(stats.EntitiesDrawn, 200u);
  EXPECT_NE(svg.find("A rajzelemek egy része nem fért a vázlatra."), std::string::npos);
  EXPECT_LT(svg.size(), size_t{4} << 20);
  // The note and the cut must still leave a well-formed document.
  EXPECT_EQ(TXmlCheck(svg).Run(), "");
}

}  // namespace
}  // namespace velmaro
