// The LandXML 1.2 export: the document byte for byte, names and their
// escaping, repeated names, points without a height or a position, and
// read-backs by Python's XML parser (the structure the schema asks, and every
// value) where the machine has it.
#include "exports/landxml_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "../support/temp_dir.hpp"
#include "common/date_time.hpp"
#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "export_test_support.hpp"

namespace velmaro {
namespace {

using test::TempDir;
using namespace test::exports;

// The same application identity is passed to every build, so the expected bytes do not depend on
// the program's own version.
const TLandXmlApplication kApplication{"Velmaro Survey Report", "1.0.0.0", "Velmaro"};

// Combines the date and the time of day into one TDateTime. An encoding failure marks the test
// failed but still returns a value.
TDateTime At(int year, int month, int day, int hour, int minute, int second) {
  TDateTime date = 0, time = 0;
  EXPECT_TRUE(TryEncodeDate(year, month, day, date));
  EXPECT_TRUE(TryEncodeTime(hour, minute, second, 0, time));
  return date + time;
}

// A measured point with a height and a fixed local time, which the document writes as timeStamp.
TSurveyPoint Measured(const std::string& name, double north, double east, double elev, const std::string& code) {
  TSurveyPoint p;
  p.PName = name;
  p.North = north;
  p.East = east;
  p.Elev = elev;
  p.HasElev = true;
  p.CodeName = code;
  p.LocalDateTime = At(2026, 5, 4, 9, 8, 7);
  return p;
}

// A database-only point with no height and no local time.
TSurveyPoint FromDatabase(const std::string& name, double north, double east) {
  TSurveyPoint p;
  p.PName = name;
  p.North = north;
  p.East = east;
  p.DatabaseOnly = true;
  p.HasElev = false;
  return p;
}

// Writes two lowercase hex digits per byte, the same as Python's bytes.hex(), so names compare
// byte for byte.
std::string Hex(std::string_view bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

// Points that exercise every branch: names the XML must escape or clean,
// repeated names, a point without a height and one without a position.
TSurveyPointArray HostilePoints() {
  // Nine points go in. The NaN northing is omitted, leaving 8 written, and the second and third
  // "P1", compared without letter case, become "p1_2" and "P1_3".
  TSurveyPointArray points;
  points.push_back(Measured("Ház & <kert> \"1\" 'ő'", 240123.4564, 650987.6546, 101.0006, "Épület"));
  points.push_back(Measured(std::string("hib\x01s\xFF\xC3"), 240000, 650000, -3.25, "Fa"));
  points.push_back(Measured("sor\r\ntörés\t", 240001, 650001, 1, ""));
  points.push_back(Measured("P1", 240002, 650002, 2, "Kút"));
  points.push_back(Measured("p1", 240003, 650003, 3, "Kút"));
  points.push_back(Measured("P1", 240004, 650004, 4, "Kút"));
  points.push_back(FromDatabase("DB 1", 240005.5, 650005.5));
  points.push_back(Measured("", 240006, 650006, 6, "]]>"));
  TSurveyPoint noPosition = Measured("nincs", std::numeric_limits<double>::quiet_NaN(), 650007, 7, "");
  points.push_back(noPosition);
  return points;
}

TEST(LandXml, WritesTheDocumentByteForByte) {
  TSurveyPointArray points;
  points.push_back(Measured("K1", 240123.4564, 650987.6546, 101.0006, "Épület"));
  points.push_back(FromDatabase("DB1", 240005.5, 650005.5));
  points.back().CodeNumber = 12;
  // The root date and time come from the now argument; the point's timeStamp comes from its
  // LocalDateTime.
  const TLandXmlContent content = BuildLandXml("Győr & Co", points, At(2026, 12, 14, 20, 5, 9), kApplication);
  // Coordinates are northing, easting and height, rounded to three decimals (240123.4564 →
  // 240123.456, 650987.6546 → 650987.655). The database point has no role or timeStamp; its code
  // is the number 12, since it has no code name.
  EXPECT_EQ(content.Xml,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xsi:schemaLocation=\"http://www.landxml.org/schema/LandXML-1.2 "
            "http://www.landxml.org/schema/LandXML-1.2/LandXML-1.2.xsd\" version=\"1.2\" date=\"2026-12-14\" "
            "time=\"20:05:09\">\r\n"
            "<Units><Metric linearUnit=\"meter\" areaUnit=\"squareMeter\" volumeUnit=\"cubicMeter\" "
            "temperatureUnit=\"celsius\" pressureUnit=\"milliBars\"/></Units>\r\n"
            "<CoordinateSystem name=\"HD72 / EOV\" desc=\"Egységes Országos Vetület\" epsgCode=\"23700\" "
            "horizontalDatum=\"HD72\" verticalDatum=\"EOMA 1980\" ellipsoidName=\"GRS 1967\" "
            "projectedCoordinateSystemName=\"HD72 / EOV\"/>\r\n"
            "<Project name=\"Győr &amp; Co\"/>\r\n"
            "<Application name=\"Velmaro Survey Report\" version=\"1.0.0.0\" manufacturer=\"Velmaro\"/>\r\n"
            "<CgPoints name=\"Győr &amp; Co\">\r\n"
            "<CgPoint name=\"K1\" code=\"Épület\" role=\"measured\" timeStamp=\"2026-05-04T09:08:07\">"
            "240123.456 650987.655 101.001</CgPoint>\r\n"
            "<CgPoint name=\"DB1\" code=\"12\">240005.500 650005.500</CgPoint>\r\n"
            "</CgPoints>\r\n"
            "</LandXML>\r\n");
  EXPECT_EQ(content.WrittenPoints, 2);
  EXPECT_EQ(content.OmittedPoints, 0);
  EXPECT_EQ(content.RenamedPoints, 0);
}

TEST(LandXml, NamesThisProgram) {
  const TLandXmlApplication program = ProgramLandXmlApplication();
  EXPECT_EQ(program.Name, "Velmaro Survey Report");
  EXPECT_EQ(program.Manufacturer, "Velmaro");
  // The project version: numbers and dots.
  ASSERT_FALSE(program.Version.empty());
  // The version must consist of digits and dots, with at least one dot.
  EXPECT_EQ(program.Version.find_first_not_of("0123456789."), std::string::npos) << program.Version;
  EXPECT_NE(program.Version.find('.'), std::string::npos) << program.Version;
}

TEST(LandXml, CleansAndEscapesNames) {
  struct TCase {
    const char* Label;
    std::string Name;
    std::string Attribute;  // as it stands in the document
  };
  // Each byte that cannot stand is replaced by U+FFFD: the lone 0xC3 gives one, the two-byte C1
  // control two, and U+FFFF three. CR, LF and tab each become a space.
  const std::vector<TCase> cases = {
      {"markup", "Ház & <kert> \"1\" 'ő'", "Ház &amp; &lt;kert&gt; &quot;1&quot; &apos;ő&apos;"},
      {"control and broken bytes", std::string("hib\x01s\xFF\xC3"), "hib\xEF\xBF\xBDs\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"line breaks and tab", "sor\r\ntörés\t", "sor  törés "},
      {"C1 control", "a\xC2\x85z", "a\xEF\xBF\xBD\xEF\xBF\xBDz"},
      {"U+FFFF", "a\xEF\xBF\xBFz", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz"},
      {"empty", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    const TLandXmlContent content =
        BuildLandXml("P", {Measured(c.Name, 240000, 650000, 1, "")}, At(2026, 1, 2, 3, 4, 5), kApplication);
    // An empty code leaves out the code attribute, so role follows the name directly.
    EXPECT_NE(content.Xml.find("<CgPoint name=\"" + c.Attribute + "\" role=\"measured\""), std::string::npos)
        << content.Xml;
  }
}

TEST(LandXml, GivesRepeatedNamesASuffix) {
  struct TCase {
    const char* Label;
    std::vector<std::string> Names;
    std::vector<std::string> Written;
    int32_t Renamed;
  };
  // Names are compared after cleaning and without regard to case; repeats get "_2", "_3" and so
  // on. A suffix held by a later point is skipped, so "P1", "P1", "P1_2" becomes "P1", "P1_3",
  // "P1_2".
  const std::vector<TCase> cases = {
      {"distinct", {"A", "B"}, {"A", "B"}, 0},
      {"three alike", {"X", "X", "X"}, {"X", "X_2", "X_3"}, 2},
      {"letter case", {"P1", "p1"}, {"P1", "p1_2"}, 1},
      {"suffix taken by a later point", {"P1", "P1", "P1_2"}, {"P1", "P1_3", "P1_2"}, 1},
      {"alike after cleaning", {std::string("a\x01"), std::string("a\x02")}, {"a\xEF\xBF\xBD", "a\xEF\xBF\xBD_2"}, 1},
      {"empty names", {"", ""}, {"", "_2"}, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TSurveyPointArray points;
    for (size_t i = 0; i < c.Names.size(); ++i)
      points.push_back(Measured(c.Names[i], 240000 + static_cast<double>(i), 650000, 1, ""));
    const TLandXmlContent content = BuildLandXml("P", points, At(2026, 1, 2, 3, 4, 5), kApplication);
    EXPECT_EQ(content.RenamedPoints, c.Renamed);
    // Each search starts just past the previous hit, which checks that the names appear in input
    // order.
    size_t from = 0;
    for (const std::string& name : c.Written) {
      const size_t at = content.Xml.find("<CgPoint name=\"" + name + "\"", from);
      ASSERT_NE(at, std::string::npos) << name << "\n" << content.Xml;
      from = at + 1;
    }
  }
}

TEST(LandXml, HeightsAndPositions) {
  struct TCase {
    const char* Label;
    TSurveyPoint Point;
    std::string Text;  // the CgPoint's coordinates; empty: left out
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  TSurveyPoint dbWithHeight = FromDatabase("D", 240000, 650000);
  dbWithHeight.HasElev = true;
  dbWithHeight.Elev = 12.3456;
  TSurveyPoint measuredFlagless = Measured("M", 240000, 650000, 0, "");
  measuredFlagless.HasElev = false;  // a measurement has a height whatever the flag says
  // A value of -0.0004 prints as "0.000". A database point writes a height only when it has one,
  // and a measured point unless the height is not finite. A 0,0 or non-finite position drops the
  // point.
  const std::vector<TCase> cases = {
      {"3D", Measured("A", 240000.0004, 650000.0006, -0.0004, ""), "240000.000 650000.001 0.000"},
      {"database point without height", FromDatabase("B", 1, 2), "1.000 2.000"},
      {"database point with height", dbWithHeight, "240000.000 650000.000 12.346"},
      {"measured, height 0", measuredFlagless, "240000.000 650000.000 0.000"},
      {"height not finite", Measured("C", 240000, 650000, inf, ""), "240000.000 650000.000"},
      {"no position", Measured("E", 0, 0, 5, ""), ""},
      {"northing not finite", Measured("F", nan, 650000, 5, ""), ""},
      {"easting not finite", Measured("G", 240000, -inf, 5, ""), ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    const TLandXmlContent content = BuildLandXml("P", {c.Point}, At(2026, 1, 2, 3, 4, 5), kApplication);
    // An empty expected text means the point counts as omitted and no CgPoint is written.
    if (c.Text.empty()) {
      EXPECT_EQ(content.WrittenPoints, 0);
      EXPECT_EQ(content.OmittedPoints, 1);
      EXPECT_EQ(content.Xml.find("<CgPoint "), std::string::npos);
    } else {
      EXPECT_EQ(content.WrittenPoints, 1);
      EXPECT_NE(content.Xml.find(">" + c.Text + "</CgPoint>"), std::string::npos) << content.Xml;
    }
  }
}

TEST(LandXml, TimeStampOnlyForAMeasuredPointWithAUsableDate) {
  TSurveyPoint noDate = Measured("A", 240000, 650000, 1, "");
  noDate.LocalDateTime = 0;
  TSurveyPoint farFuture = Measured("B", 240000, 650000, 1, "");
  farFuture.LocalDateTime = 4e6;  // beyond the year 9999
  // A zero date, a date past the year 9999, or a database-only point each leave out timeStamp.
  for (const TSurveyPoint& p : {noDate, farFuture, FromDatabase("C", 1, 2)}) {
    SCOPED_TRACE(p.PName);
    EXPECT_EQ(BuildLandXml("P", {p}, At(2026, 1, 2, 3, 4, 5), kApplication).Xml.find("timeStamp"), std::string::npos);
  }
}

TEST(LandXml, SameInputSameBytesAndTheFileHoldsThem) {
  const TSurveyPointArray points = HostilePoints();
  const TDateTime now = At(2026, 12, 14, 20, 5, 9);
  const TLandXmlContent first = BuildLandXml("Proj", points, now, kApplication);
  EXPECT_EQ(first.Xml, BuildLandXml("Proj", points, now, kApplication).Xml);
  // Of the nine hostile points, 8 are written: the NaN one is omitted and two repeats are renamed.
  EXPECT_EQ(first.WrittenPoints, 8);
  EXPECT_EQ(first.OmittedPoints, 1);
  EXPECT_EQ(first.RenamedPoints, 2);

  TempDir dir;
  const auto file = dir.path() / "Proj.xml";
  const TLandXmlContent written = WriteLandXmlFile(file, "Proj", points, now, kApplication);
  // The file holds exactly the bytes BuildLandXml produced.
  EXPECT_EQ(ReadFileBytes(file), first.Xml);
  EXPECT_EQ(written.RenamedPoints, 2);
  // A missing folder makes the write throw TFileError.
  EXPECT_THROW(WriteLandXmlFile(dir.path() / "missing" / "x.xml", "Proj", points, now, kApplication), TFileError);
}

// The structure the LandXML 1.2 schema asks of what the writer uses, checked
// by an independent XML reader: the root's namespace, version, date and time;
// Units/Metric with the required units first; the coordinate system naming
// EOV; the application; and points of two or three numbers in the C locale.
TEST(LandXml, StructureAsTheSchemaAsks) {
  const auto python = FindPython();
  if (!python) GTEST_SKIP() << "python3 is not installed";
  // The script exits non-zero on any failed assert and otherwise prints the CgPoint count. Names
  // must be unique after renaming.
  const std::string script =
      "import re, sys, xml.etree.ElementTree as ET\n"
      "ns = '{http://www.landxml.org/schema/LandXML-1.2}'\n"
      "root = ET.parse(sys.argv[1]).getroot()\n"
      "assert root.tag == ns + 'LandXML', root.tag\n"
      "assert root.get('version') == '1.2'\n"
      "assert re.fullmatch(r'\\d{4}-\\d\\d-\\d\\d', root.get('date'))\n"
      "assert re.fullmatch(r'\\d\\d:\\d\\d:\\d\\d', root.get('time'))\n"
      "kids = [c.tag[len(ns):] for c in root]\n"
      "assert kids[0] == 'Units' and 'CgPoints' in kids and kids.index('CgPoints') > kids.index('Application'), kids\n"
      "metric = root.find(ns + 'Units/' + ns + 'Metric')\n"
      "for unit, value in (('linearUnit', 'meter'), ('areaUnit', 'squareMeter'), ('volumeUnit', 'cubicMeter'),\n"
      "                    ('temperatureUnit', 'celsius'), ('pressureUnit', 'milliBars')):\n"
      "    assert metric.get(unit) == value, unit\n"
      "cs = root.find(ns + 'CoordinateSystem')\n"
      "assert cs.get('epsgCode') == '23700', cs.attrib\n"
      "app = root.find(ns + 'Application')\n"
      "assert app.get('name') and app.get('version'), app.attrib\n"
      "names = []\n"
      "for p in root.iter(ns + 'CgPoint'):\n"
      "    values = p.text.split()\n"
      "    assert len(values) in (2, 3), p.text\n"
      "    for v in values: assert re.fullmatch(r'-?\\d+\\.\\d{3}', v), v\n"
      "    names.append(p.get('name'))\n"
      "assert len(names) == len(set(names)), names\n"
      "print(len(names))\n";
  TempDir dir;
  const std::vector<std::tuple<const char*, TSurveyPointArray, const char*>> cases = {
      {"hostile", HostilePoints(), "8\n"},
      {"empty", {}, "0\n"},
      {"one 2D point", {FromDatabase("B", 1, 2)}, "1\n"},
  };
  for (const auto& [label, points, count] : cases) {
    SCOPED_TRACE(label);
    const auto file = dir.path() / (std::string(label) + ".xml");
    // The project name carries markup, so the parser checks its escaping too.
    WriteLandXmlFile(file, "Győr <&> \"x\"", points, At(2026, 12, 14, 20, 5, 9), kApplication);
    // The script is passed inline with -c, and the written file is its only argument.
    const auto r = RunCommand(*python + " -c " + ShellQuote(script) + " " + ShellQuote(file.string()));
    EXPECT_EQ(r.Status, 0) << r.Output;
    EXPECT_EQ(r.Output, count);
  }
}

TEST(LandXml, PythonReadsBackNamesCodesAndCoordinates) {
  const auto python = FindPython();
  if (!python) GTEST_SKIP() << "python3 is not installed";
  TempDir dir;
  const auto file = dir.path() / "p.xml";
  WriteLandXmlFile(file, "Proj", HostilePoints(), At(2026, 12, 14, 20, 5, 9), kApplication);
  // Prints name and code as hex so odd bytes compare exactly. An empty code gives an empty hex
  // field, hence the doubled spaces below.
  const std::string script =
      "import sys, xml.etree.ElementTree as ET\n"
      "ns = '{http://www.landxml.org/schema/LandXML-1.2}'\n"
      "root = ET.parse(sys.argv[1]).getroot()\n"
      "print(root.get('date'), root.get('time'))\n"
      "for p in root.iter(ns + 'CgPoint'):\n"
      "    print(p.get('name', '').encode().hex(), p.get('code', '').encode().hex(), p.text)\n";
  const auto r = RunCommand(*python + " -c " + ShellQuote(script) + " " + ShellQuote(file.string()));
  ASSERT_EQ(r.Status, 0) << r.Output;
  // The NaN point is absent, repeated P1 names show their suffixes, and escaped names decode back
  // to their original text.
  const std::string expected =
      "2026-12-14 20:05:09\n" + Hex("Ház & <kert> \"1\" 'ő'") + " " + Hex("Épület") +
      " 240123.456 650987.655 101.001\n" + Hex("hib\xEF\xBF\xBDs\xEF\xBF\xBD\xEF\xBF\xBD") + " " + Hex("Fa") +
      " 240000.000 650000.000 -3.250\n" + Hex("sor  törés ") + "  240001.000 650001.000 1.000\n" + Hex("P1") + " " +
      Hex("Kút") + " 240002.000 650002.000 2.000\n" + Hex("p1_2") + " " + Hex("Kút") +
      " 240003.000 650003.000 3.000\n" + Hex("P1_3") + " " + Hex("Kút") + " 240004.000 650004.000 4.000\n" +
      Hex("DB 1") + "  240005.500 650005.500\n" + " " + Hex("]]>") + " 240006.000 650006.000 6.000\n";
  EXPECT_EQ(r.Output, expected);
}

}  // namespace
}  // namespace velmaro
