// The DXF drawing: exact bytes of the fixed sections, the point insertions and
// the drawing entities, plus a read-back by ezdxf where it is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "../support/temp_dir.hpp"
#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "common/text.hpp"
#include "exports/dxf_group_writer.hpp"
#include "exports/dxf_writer.hpp"
#include "export_test_support.hpp"

namespace velmaro {
namespace {

using test::TempDir;
using namespace test::exports;

// Lines written one per text line here, turned into the file's CR LF form.
std::string Crlf(std::string_view lines) {
  std::string out;
  // Every LF becomes CR LF and every other byte, including a CR, is copied as is, so expected text
  // must use bare LF only.
  for (char c : lines) {
    if (c == '\n')
      out += "\r\n";
    else
      out += c;
  }
  return out;
}

// One group as read back: its code line and its value line, both kept as text so that tests
// compare the written formatting exactly.
struct TGroup {
  std::string Code;
  std::string Value;
};

// An independent reading of the file: pairs of CR LF lines.
std::vector<TGroup> ParseGroups(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t pos = 0;
  // Each line must end in CR LF. A tail without one fails the test and is dropped, and a lone CR
  // or LF left inside a line means a value broke the line structure.
  while (pos < bytes.size()) {
    const size_t end = bytes.find("\r\n", pos);
    if (end == std::string::npos) {
      ADD_FAILURE() << "last line without CR LF";
      break;
    }
    const std::string line = bytes.substr(pos, end - pos);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "bare line break in " << line;
    lines.push_back(line);
    pos = end + 2;
  }
  // Groups are code/value pairs, so an odd line count fails; the pairing loop below then ignores
  // the unpaired last line.
  EXPECT_EQ(lines.size() % 2, 0u);
  std::vector<TGroup> groups;
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    // A code line must be non-empty and digits only, which also catches a parse that has slipped
    // one line out of step.
    EXPECT_FALSE(lines[i].empty());
    EXPECT_EQ(lines[i].find_first_not_of("0123456789"), std::string::npos) << "group code " << lines[i];
    groups.push_back({lines[i], lines[i + 1]});
  }
  return groups;
}

// The groups from the first `0 <kind>` after `from` up to (not including) the
// next group 0.
std::vector<TGroup> EntityAt(const std::vector<TGroup>& groups, std::string_view kind, size_t from = 0) {
  // The search stops at the next group 0, so an INSERT's result excludes its ATTRIBs. It returns
  // an empty vector when `kind` is absent, which the size asserts then report. Passing a found
  // index as `from` restarts at that entity, as the ATTRIB loop does.
  for (size_t i = from; i < groups.size(); ++i) {
    if (groups[i].Code == "0" && groups[i].Value == kind) {
      std::vector<TGroup> out{groups[i]};
      for (size_t j = i + 1; j < groups.size() && groups[j].Code != "0"; ++j) out.push_back(groups[j]);
      return out;
    }
  }
  return {};
}

// Only group-0 values count, so the same word used as a layer name or an attribute value is not
// counted.
size_t CountEntities(const std::vector<TGroup>& groups, std::string_view kind) {
  size_t n = 0;
  for (const auto& g : groups)
    if (g.Code == "0" && g.Value == kind) ++n;
  return n;
}

// The layer entries of the LAYER table as name -> colour lines.
std::vector<std::string> LayerEntries(const std::vector<TGroup>& groups) {
  std::vector<std::string> out;
  // Each entry is expected as 0 LAYER, 2 name, 70 flags, 62 colour, so the colour sits three
  // groups after the entry start. The i + 3 bound keeps that lookup inside the vector.
  for (size_t i = 0; i + 3 < groups.size(); ++i)
    if (groups[i].Code == "0" && groups[i].Value == "LAYER" && groups[i + 1].Code == "2")
      out.push_back(groups[i + 1].Value + "=" + groups[i + 3].Value);
  return out;
}

// The whole file for no points and no entities. It holds the header with the code page and point
// display settings, the layer and text style tables, the GEOD_PONT block whose ATTDEFs fix the
// order of every insertion's ATTRIBs, a comment group and an empty ENTITIES section.
constexpr std::string_view kEmptyDrawing =
    "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n9\n$DWGCODEPAGE\n3\nANSI_1250\n"
    "9\n$PDMODE\n70\n3\n9\n$PDSIZE\n40\n0.300\n0\nENDSEC\n"
    "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n6\n"
    "0\nLAYER\n2\nGEOD_PONT\n70\n0\n62\n7\n6\nCONTINUOUS\n"
    "0\nLAYER\n2\nGEOD_PONT_JEL\n70\n0\n62\n5\n6\nCONTINUOUS\n"
    "0\nLAYER\n2\nGEOD_PONT_SZAM\n70\n0\n62\n1\n6\nCONTINUOUS\n"
    "0\nLAYER\n2\nGEOD_PONT_KOD\n70\n0\n62\n3\n6\nCONTINUOUS\n"
    "0\nLAYER\n2\nGEOD_PONT_LEIRAS\n70\n0\n62\n4\n6\nCONTINUOUS\n"
    "0\nLAYER\n2\nGEOD_PONT_MAGASSAG\n70\n0\n62\n2\n6\nCONTINUOUS\n"
    "0\nLAYER\n2\n0\n70\n0\n62\n7\n6\nCONTINUOUS\n"
    "0\nENDTAB\n"
    "0\nTABLE\n2\nSTYLE\n70\n1\n0\nSTYLE\n2\nSTANDARD\n70\n0\n40\n0.0\n41\n1.0\n50\n0.0\n71\n0\n42\n1.0\n"
    "3\ntxt\n4\n\n0\nENDTAB\n0\nENDSEC\n"
    "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nGEOD_PONT\n70\n2\n10\n0.0\n20\n0.0\n30\n0.0\n"
    "0\nPOINT\n8\nGEOD_PONT_JEL\n10\n0.0\n20\n0.0\n30\n0.0\n"
    "0\nATTDEF\n8\nGEOD_PONT_SZAM\n10\n0.500\n20\n0.700\n30\n0.000\n40\n1.000\n1\n\n2\nPSZ\n3\nPontszam\n70\n0\n"
    "7\nSTANDARD\n"
    "0\nATTDEF\n8\nGEOD_PONT_LEIRAS\n10\n0.500\n20\n-0.700\n30\n0.000\n40\n1.000\n1\n\n2\nLEIRAS\n3\nPontleiras\n"
    "70\n0\n7\nSTANDARD\n"
    "0\nATTDEF\n8\nGEOD_PONT_KOD\n10\n0.500\n20\n-2.000\n30\n0.000\n40\n1.000\n1\n\n2\nKOD\n3\nPontkod\n70\n0\n"
    "7\nSTANDARD\n"
    "0\nATTDEF\n8\nGEOD_PONT_MAGASSAG\n10\n-0.500\n20\n-0.700\n30\n0.000\n40\n1.000\n1\n\n2\nMAG\n3\nMagassag\n"
    "70\n0\n72\n2\n11\n-0.500\n21\n-0.700\n31\n0.000\n7\nSTANDARD\n"
    "0\nATTDEF\n8\n0\n10\n0.000\n20\n0.000\n30\n0.000\n40\n1.000\n1\n\n2\nMEGOLDAS\n3\nMegoldas (FIX/FLOAT)\n"
    "70\n1\n7\nSTANDARD\n"
    "0\nATTDEF\n8\n0\n10\n0.000\n20\n0.000\n30\n0.000\n40\n1.000\n1\n\n2\nVSTDEV\n3\nV.stdev\n70\n1\n7\nSTANDARD\n"
    "0\nATTDEF\n8\n0\n10\n0.000\n20\n0.000\n30\n0.000\n40\n1.000\n1\n\n2\nHSTDEV\n3\nH.stdev\n70\n1\n7\nSTANDARD\n"
    "0\nATTDEF\n8\n0\n10\n0.000\n20\n0.000\n30\n0.000\n40\n1.000\n1\n\n2\nPDOP\n3\nPDOP\n70\n1\n7\nSTANDARD\n"
    "0\nATTDEF\n8\n0\n10\n0.000\n20\n0.000\n30\n0.000\n40\n1.000\n1\n\n2\nPROJEKT\n3\nProjekt neve\n70\n1\n"
    "7\nSTANDARD\n"
    "0\nATTDEF\n8\n0\n10\n0.000\n20\n0.000\n30\n0.000\n40\n1.000\n1\n\n2\nDATUM\n3\nMeres datuma\n70\n1\n"
    "7\nSTANDARD\n"
    "0\nENDBLK\n8\n0\n0\nENDSEC\n"
    "999\nVelmaro Survey Report\n"
    "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n"
    "0\nEOF\n";

TEST(DxfWriter, EmptyDrawingHasExactlyTheFixedSections) {
  // With no points the output does not contain the project name or the date, so it does not depend
  // on them. The last argument is the scale, as the scale test shows.
  EXPECT_EQ(BuildDxfBytes({}, {}, "P1", 0, 1.0), Crlf(kEmptyDrawing));
}

TSurveyPoint SamplePoint() {
  // Values carry a fourth decimal so the three-decimal rounding shows: East 650000.1234 is written
  // as 650000.123, Elev 112.3456 as 112.346, HRMS 0.0123 as 0.012 and VRMS 0.0189 as 0.019.
  TSurveyPoint p;
  p.PName = "101";
  p.CodeNumber = 12;
  p.CodeName = "Kerítés sarok";
  p.East = 650000.1234;
  p.North = 250000.5;
  p.Elev = 112.3456;
  p.Solution = "FIX";
  p.HRMS = 0.0123;
  p.VRMS = 0.0189;
  p.PDOP = 1.4;
  return p;
}

TEST(DxfWriter, PointInsertionCarriesTheTenAttributes) {
  TDateTime date = 0;
  ASSERT_TRUE(TryEncodeDate(2024, 3, 7, date));
  // Adding 0.5 moves the date to midday; only the calendar day is written, as 2024-03-07.
  const std::string bytes = BuildDxfBytes({SamplePoint()}, {}, "Kőbánya", date + 0.5, 1.0);
  const std::string insertStart = Crlf("0\nINSERT\n");
  const size_t at = bytes.find(insertStart);
  ASSERT_NE(at, std::string::npos);
  // Group 10 holds East and group 20 holds North. Visible attributes sit at fixed offsets: PSZ at
  // (+0.5, +0.7) gives 650000.623 and 250001.200, LEIRAS sits at (+0.5, -0.7), KOD at (+0.5, -2.0)
  // and MAG at (-0.5, -0.7), with MAG repeating its point in 11/21 for its alignment. The hidden
  // attributes (70 1) sit on the insertion point. The project name is split after \xF5 so that b
  // does not extend the escape.
  const std::string expected = Crlf(
      "0\nINSERT\n8\nGEOD_PONT\n2\nGEOD_PONT\n66\n1\n10\n650000.123\n20\n250000.500\n30\n112.346\n"
      "41\n1.000\n42\n1.000\n43\n1.000\n"
      "0\nATTRIB\n8\nGEOD_PONT_SZAM\n10\n650000.623\n20\n250001.200\n30\n112.346\n40\n1.000\n1\n101\n2\nPSZ\n"
      "70\n0\n7\nSTANDARD\n"
      "0\nATTRIB\n8\nGEOD_PONT_LEIRAS\n10\n650000.623\n20\n249999.800\n30\n112.346\n40\n1.000\n"
      "1\nKer\xEDt\xE9s sarok\n2\nLEIRAS\n70\n0\n7\nSTANDARD\n"
      "0\nATTRIB\n8\nGEOD_PONT_KOD\n10\n650000.623\n20\n249998.500\n30\n112.346\n40\n1.000\n1\n12\n2\nKOD\n"
      "70\n0\n7\nSTANDARD\n"
      "0\nATTRIB\n8\nGEOD_PONT_MAGASSAG\n10\n649999.623\n20\n249999.800\n30\n112.346\n40\n1.000\n1\n112.346\n"
      "2\nMAG\n70\n0\n72\n2\n11\n649999.623\n21\n249999.800\n31\n112.346\n7\nSTANDARD\n"
      "0\nATTRIB\n8\n0\n10\n650000.123\n20\n250000.500\n30\n112.346\n40\n1.000\n1\nFIX\n2\nMEGOLDAS\n70\n1\n"
      "7\nSTANDARD\n"
      "0\nATTRIB\n8\n0\n10\n650000.123\n20\n250000.500\n30\n112.346\n40\n1.000\n1\n0.019\n2\nVSTDEV\n70\n1\n"
      "7\nSTANDARD\n"
      "0\nATTRIB\n8\n0\n10\n650000.123\n20\n250000.500\n30\n112.346\n40\n1.000\n1\n0.012\n2\nHSTDEV\n70\n1\n"
      "7\nSTANDARD\n"
      "0\nATTRIB\n8\n0\n10\n650000.123\n20\n250000.500\n30\n112.346\n40\n1.000\n1\n1.400\n2\nPDOP\n70\n1\n"
      "7\nSTANDARD\n"
      "0\nATTRIB\n8\n0\n10\n650000.123\n20\n250000.500\n30\n112.346\n40\n1.000\n1\nK\xF5"
      "b\xE1nya\n2\nPROJEKT\n"
      "70\n1\n7\nSTANDARD\n"
      "0\nATTRIB\n8\n0\n10\n650000.123\n20\n250000.500\n30\n112.346\n40\n1.000\n1\n2024-03-07\n2\nDATUM\n70\n1\n"
      "7\nSTANDARD\n"
      "0\nSEQEND\n8\n0\n"
      "0\nENDSEC\n0\nEOF\n");
  // Comparing from the INSERT to the end also checks that only the section end and EOF follow the
  // point's SEQEND.
  EXPECT_EQ(bytes.substr(at), expected);
}

TEST(DxfWriter, ScaleHeightCodeAndDateEdgeCases) {
  TSurveyPoint bare;  // a database-only point: no code, no observation data
  bare.PName = "DB1";
  bare.East = 1000;
  bare.North = 2000;
  bare.Elev = -1.5;
  TSurveyPoint second = bare;
  second.PName = "DB2";
  // Scale 2 doubles the 41/42/43 factors, the attribute offsets and the text height. The second
  // point checks that more than one insertion is written.
  const auto groups = ParseGroups(BuildDxfBytes({bare, second}, {}, "P", 0, 2.0));
  const auto insert = EntityAt(groups, "INSERT");
  // INSERT carries groups 0, 8, 2, 66, 10, 20, 30, 41, 42 and 43, so indexes 7 to 9 are the three
  // scale factors.
  ASSERT_EQ(insert.size(), 10u);
  EXPECT_EQ(insert[7].Value, "2.000");
  EXPECT_EQ(insert[8].Value, "2.000");
  EXPECT_EQ(insert[9].Value, "2.000");

  std::map<std::string, std::vector<TGroup>> byTag;
  // Each attribute tag keeps the first ATTRIB that carries it, so the values come from DB1.
  for (size_t i = 0; i < groups.size(); ++i) {
    if (groups[i].Code != "0" || groups[i].Value != "ATTRIB") continue;
    const auto attrib = EntityAt(groups, "ATTRIB", i);
    for (const auto& g : attrib)
      if (g.Code == "2" && !byTag.contains(g.Value)) byTag[g.Value] = attrib;
  }
  auto value = [&](const std::string& tag) {
    for (const auto& g : byTag[tag])
      if (g.Code == "1") return g.Value;
    return std::string("<none>");
  };
  auto group = [&](const std::string& tag, const std::string& code) {
    for (const auto& g : byTag[tag])
      if (g.Code == code) return g.Value;
    return std::string("<none>");
  };
  // A point given only a name and coordinates gets code 0, an empty solution, zero for the
  // deviations and PDOP, and date 0 written as 1899-12-30.
  EXPECT_EQ(value("MAG"), "-1.500");
  EXPECT_EQ(value("KOD"), "0");
  EXPECT_EQ(value("MEGOLDAS"), "");
  EXPECT_EQ(value("VSTDEV"), "0.000");
  EXPECT_EQ(value("HSTDEV"), "0.000");
  EXPECT_EQ(value("PDOP"), "0.000");
  EXPECT_EQ(value("DATUM"), "1899-12-30");
  EXPECT_EQ(group("KOD", "20"), "1996.000");  // 4 units below the point at scale 2
  EXPECT_EQ(group("KOD", "40"), "2.000");
  // 1000 + 0.5 × 2 = 1001.
  EXPECT_EQ(group("PSZ", "10"), "1001.000");
  EXPECT_EQ(CountEntities(groups, "INSERT"), 2u);
}

TEST(DxfWriter, LineBreaksInsideValuesNeverSplitAGroup) {
  // Each CR, LF or CR LF pair inside a value becomes one space, so "A\r\nB" gives "A B", not two
  // spaces. The overlong solution decodes to a LF and becomes a lone space, and the cut-off
  // sequence at the end of the text is dropped.
  TSurveyPoint p = SamplePoint();
  p.PName = "A\r\nB";
  p.CodeName = "x\ny\rz";
  p.Solution = "\xC0\x8A";  // an overlong form that decodes to a line feed
  TCadEntity text;
  text.Kind = TCadEntityKind::Text;
  text.LayerName = "L";
  text.Text = "sor1\r\nsor2\xC3";  // ends in a cut-off sequence
  text.TextHeight = 1;
  text.Vertices = {{200000, 600000, 0}};
  const std::string bytes = BuildDxfBytes({p}, {text}, "Pro\njekt", 0, 1.0);
  const auto groups = ParseGroups(bytes);
  std::vector<std::string> values;
  for (const auto& g : groups)
    if (g.Code == "1") values.push_back(g.Value);
  EXPECT_NE(std::find(values.begin(), values.end(), "A B"), values.end());
  EXPECT_NE(std::find(values.begin(), values.end(), "x y z"), values.end());
  EXPECT_NE(std::find(values.begin(), values.end(), " "), values.end());
  EXPECT_NE(std::find(values.begin(), values.end(), "Pro jekt"), values.end());
  EXPECT_NE(std::find(values.begin(), values.end(), "sor1 sor2"), values.end());
  // Ending on EOF shows that the parse stayed in step through the whole file.
  EXPECT_EQ(groups.back().Value, "EOF");
}

TEST(DxfGroupWriter, WritesCodeAndValueLines) {
  // Real prints three decimals: -0.0004 rounds to 0.000 with no minus sign, 1234567.8916 becomes
  // 1234567.892, and NaN is written as 0.000. Text converts to CP1250 and turns the line break
  // into one space.
  TDxfGroupWriter w;
  w.Fixed(0, "SECTION");
  w.Int(70, -3);
  w.Real(40, -0.0004);
  w.Real(41, 1234567.8916);
  w.Real(42, std::numeric_limits<double>::quiet_NaN());
  w.Text(1, "ő\r\n");
  EXPECT_EQ(w.Bytes(), Crlf("0\nSECTION\n70\n-3\n40\n0.000\n41\n1234567.892\n42\n0.000\n1\n\xF5 \n"));
}

TCadEntity Polyline(std::string layer, std::vector<TCadVertex> vs, bool closed = false) {
  // Every field not passed in stays at its default.
  TCadEntity e;
  e.Kind = TCadEntityKind::Polyline;
  e.LayerName = std::move(layer);
  e.Vertices = std::move(vs);
  e.Closed = closed;
  return e;
}

TEST(DxfWriter, EntitiesByKind) {
  struct TCase {
    const char* Name;
    TCadEntity Entity;
    std::string Expected;  // the entity's groups, empty when it is skipped
  };
  // The first vertex component is written as group 20 and the second as group 10, so {250000,
  // 650000, ...} comes out as 10 650000 and 20 250000.
  TCadEntity circle;
  circle.Kind = TCadEntityKind::Circle;
  circle.LayerName = "Fák";
  circle.Vertices = {{250000, 650000, 101.25}};
  circle.Radius = 0.75;
  TCadEntity zeroCircle = circle;
  zeroCircle.Radius = 0;
  TCadEntity noCentre = circle;
  noCentre.Vertices.clear();
  TCadEntity text;
  text.Kind = TCadEntityKind::Text;
  text.LayerName = "Felirat";
  text.Text = " Ház ";
  text.TextHeight = 0.02;
  text.Vertices = {{250001, 650002, 0}};
  TCadEntity blankText = text;
  blankText.Text = " \t\r\n";
  TCadEntity otherKind = circle;
  otherKind.Kind = static_cast<TCadEntityKind>(3);  // no kind the writer knows
  // A NaN in the second vertex makes the writer skip the whole entity.
  TCadEntity nanLine = Polyline("L", {{1, 2, 3}, {std::nan(""), 5, 6}});

  // Heights that differ by 0.0000005 still count as flat (70 0, vertices 70 0), while 0.0000011
  // makes the polyline 3D (70 8, vertices 70 32). Closing adds 1, giving 1 or 9. With only two
  // vertices a LINE is written even when the entity is closed. The POLYLINE header point is 0,0,0
  // in each case.
  const TCase cases[] = {
      {"two vertices make a LINE, even when closed", Polyline("Út", {{250000, 650000, 1}, {250000, 650000, 1}}, true),
       "0\nLINE\n8\n\xDAt\n10\n650000.000\n20\n250000.000\n30\n1.000\n11\n650000.000\n21\n250000.000\n31\n1.000\n"},
      {"flat open polyline", Polyline("Fal", {{1, 2, 12.0}, {3, 4, 12.0}, {5, 6, 12.0000005}}),
       "0\nPOLYLINE\n8\nFal\n66\n1\n70\n0\n10\n0.000\n20\n0.000\n30\n0.000\n"
       "0\nVERTEX\n8\nFal\n10\n2.000\n20\n1.000\n30\n12.000\n70\n0\n"
       "0\nVERTEX\n8\nFal\n10\n4.000\n20\n3.000\n30\n12.000\n70\n0\n"
       "0\nVERTEX\n8\nFal\n10\n6.000\n20\n5.000\n30\n12.000\n70\n0\n0\nSEQEND\n8\nFal\n"},
      {"flat closed polyline keeps its repeated last vertex", Polyline("Fal", {{1, 2, 0}, {3, 4, 0}, {1, 2, 0}}, true),
       "0\nPOLYLINE\n8\nFal\n66\n1\n70\n1\n10\n0.000\n20\n0.000\n30\n0.000\n"
       "0\nVERTEX\n8\nFal\n10\n2.000\n20\n1.000\n30\n0.000\n70\n0\n"
       "0\nVERTEX\n8\nFal\n10\n4.000\n20\n3.000\n30\n0.000\n70\n0\n"
       "0\nVERTEX\n8\nFal\n10\n2.000\n20\n1.000\n30\n0.000\n70\n0\n0\nSEQEND\n8\nFal\n"},
      {"3D open polyline", Polyline("Fal", {{1, 2, 12.0}, {3, 4, 12.0000011}, {5, 6, 12.0}}),
       "0\nPOLYLINE\n8\nFal\n66\n1\n70\n8\n10\n0.000\n20\n0.000\n30\n0.000\n"
       "0\nVERTEX\n8\nFal\n10\n2.000\n20\n1.000\n30\n12.000\n70\n32\n"
       "0\nVERTEX\n8\nFal\n10\n4.000\n20\n3.000\n30\n12.000\n70\n32\n"
       "0\nVERTEX\n8\nFal\n10\n6.000\n20\n5.000\n30\n12.000\n70\n32\n0\nSEQEND\n8\nFal\n"},
      {"3D closed polyline", Polyline("Fal", {{1, 2, 0}, {3, 4, 1}, {1, 2, 0}}, true),
       "0\nPOLYLINE\n8\nFal\n66\n1\n70\n9\n10\n0.000\n20\n0.000\n30\n0.000\n"
       "0\nVERTEX\n8\nFal\n10\n2.000\n20\n1.000\n30\n0.000\n70\n32\n"
       "0\nVERTEX\n8\nFal\n10\n4.000\n20\n3.000\n30\n1.000\n70\n32\n"
       "0\nVERTEX\n8\nFal\n10\n2.000\n20\n1.000\n30\n0.000\n70\n32\n0\nSEQEND\n8\nFal\n"},
      {"circle", circle, "0\nCIRCLE\n8\nF\xE1k\n10\n650000.000\n20\n250000.000\n30\n101.250\n40\n0.750\n"},
      {"text keeps its untrimmed value", text,
       "0\nTEXT\n8\nFelirat\n10\n650002.000\n20\n250001.000\n30\n0.000\n40\n0.020\n1\n H\xE1z \n"},
      {"polyline with one vertex", Polyline("Fal", {{1, 2, 3}}), ""},
      {"circle with radius 0", zeroCircle, ""},
      {"circle without centre", noCentre, ""},
      {"blank text", blankText, ""},
      {"unknown kind", otherKind, ""},
      {"vertex that is not a number", nanLine, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Everything between the ENTITIES header and ENDSEC is compared, so a skipped entity must
    // leave the section empty.
    const std::string bytes = BuildDxfBytes({}, {c.Entity}, "P", 0, 1);
    const std::string head = Crlf("0\nSECTION\n2\nENTITIES\n");
    const size_t at = bytes.find(head);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(bytes.substr(at + head.size()), Crlf(c.Expected + "0\nENDSEC\n0\nEOF\n"));
  }
}

TEST(DxfWriter, TextHeightOutsideItsRangeBecomesHalfAMetre) {
  struct TCase {
    double Height;
    const char* Written;
  };
  // Heights of 0.02 and 20 are kept, so both ends of the range are accepted. Heights of 0.01, 25,
  // zero, negative, NaN and infinity all become 0.5.
  const TCase cases[] = {
      {0, "0.500"},    {25, "0.500"}, {20, "20.000"},          {0.02, "0.020"},
      {0.01, "0.500"}, {-1, "0.500"}, {std::nan(""), "0.500"}, {std::numeric_limits<double>::infinity(), "0.500"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Height);
    TCadEntity text;
    text.Kind = TCadEntityKind::Text;
    text.LayerName = "T";
    text.Text = "x";
    text.TextHeight = c.Height;
    text.Vertices = {{1, 2, 3}};
    const auto groups = EntityAt(ParseGroups(BuildDxfBytes({}, {text}, "P", 0, 1)), "TEXT");
    // TEXT carries groups 0, 8, 10, 20, 30, 40 and 1, so the height is at index 5.
    ASSERT_EQ(groups.size(), 7u);
    EXPECT_EQ(groups[5].Code, "40");
    EXPECT_EQ(groups[5].Value, c.Written);
  }
}

TEST(DxfWriter, EntityLayersAreCollectedOnceInOrder) {
  TCadEntity fal = Polyline("Fal", {{1, 1, 0}, {2, 2, 0}});
  fal.Color = 0xFFFF0000;  // red
  TCadEntity falUpper = Polyline("FAL", {{1, 1, 0}, {2, 2, 0}});
  falUpper.Color = 0xFF0000FF;  // blue, but the layer is already listed
  TCadEntity slashed = Polyline(" a/b ", {{1, 1, 0}, {2, 2, 0}});
  slashed.Color = 0xFF00FF00;
  TCadEntity blank = Polyline("  ", {{1, 1, 0}, {2, 2, 0}});
  TCadEntity zero = Polyline("0", {{1, 1, 0}, {2, 2, 0}});
  zero.Color = 0xFFFF0000;
  TCadEntity skipped = Polyline("Only", {{1, 1, 0}});  // not drawn, but its layer is listed
  TCadEntity hacek = Polyline("ač", {{1, 1, 0}, {2, 2, 0}});
  TCadEntity acute = Polyline("ać", {{1, 1, 0}, {2, 2, 0}});  // same bytes in the file
  // The built-in layers come first, then each cleaned entity layer once, in first-seen order, with
  // the colour of its first entity. FAL is not listed again after Fal. The 0 layer is not repeated
  // and its red is ignored. The skipped one-vertex entity still lists Only. Both ač and ać encode
  // to a? and share one entry, and entities without a colour get 7.
  const auto groups =
      ParseGroups(BuildDxfBytes({}, {fal, falUpper, slashed, blank, zero, skipped, hacek, acute}, "P", 0, 1));
  const std::vector<std::string> expected = {"GEOD_PONT=7",
                                             "GEOD_PONT_JEL=5",
                                             "GEOD_PONT_SZAM=1",
                                             "GEOD_PONT_KOD=3",
                                             "GEOD_PONT_LEIRAS=4",
                                             "GEOD_PONT_MAGASSAG=2",
                                             "0=7",
                                             "Fal=1",
                                             "a_b=3",
                                             "CAD_ISMERETLEN=7",
                                             "Only=7",
                                             "a?=7"};
  EXPECT_EQ(LayerEntries(groups), expected);
  std::vector<std::string> lineLayers;
  for (size_t i = 0; i < groups.size(); ++i)
    if (groups[i].Code == "0" && groups[i].Value == "LINE") lineLayers.push_back(groups[i + 1].Value);
  // LINE entities keep their own spelling, so FAL is drawn on FAL although only Fal is in the
  // table. groups[i + 1] is the layer because each entity writes group 8 right after its group 0.
  EXPECT_EQ(lineLayers, (std::vector<std::string>{"Fal", "FAL", "a_b", "CAD_ISMERETLEN", "0", "a?", "a?"}));
}

TEST(DxfLayerName, CleansNamesFromTheDatabase) {
  struct TCase {
    std::string In, Out;
  };
  // Names are trimmed and blank ones become CAD_ISMERETLEN. Each of the twelve listed punctuation
  // characters and each control character becomes _, while accented letters and 0x7F are kept. The
  // result is still UTF-8 here, because encoding happens only when the name is written.
  const TCase cases[] = {
      {" a/b ", "a_b"},
      {"", "CAD_ISMERETLEN"},
      {" \t\r\n", "CAD_ISMERETLEN"},
      {"\"*,/:;<=>?\\|", "____________"},
      {"x\ty\x01z", "x_y_z"},
      {"Kerítés-2 (új)", "Kerítés-2 (új)"},
      {"\x7F", "\x7F"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.In);
    EXPECT_EQ(DxfLayerName(c.In), c.Out);
  }
}

TEST(ColorToAci, NearestPaletteEntry) {
  struct TCase {
    uint32_t Color;
    int32_t Aci;
  };
  // The colour is read with alpha in the top byte. A value of 0 gives 7, but alpha is otherwise
  // ignored, so 0x00FF0000 gives the same index as 0xFFFF0000.
  const TCase cases[] = {
      {0xFF808080, 7},
      {0xFFFF0000, 1},
      {0xFFFFA500, 30},
      {0xFF0000FF, 5},
      {0x00000000, 7},
      {0xFFC8BEB4, 9},
      {0xFF00FF00, 3},
      {0xFF00FFFF, 4},
      {0xFFFF00FF, 6},
      {0xFFFFFF00, 2},
      {0x00FF0000, 1},  // alpha only matters for
                        // the zero test
      {0xFF000000, 7},  // opaque black is grey
      {0xFF807F00, 8},  // (128,127,0) is not grey; mid grey is nearest
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Color);
    EXPECT_EQ(ColorToAci(c.Color), c.Aci);
  }
}

TEST(DxfWriter, WritesTheFileAndReportsFailures) {
  TempDir dir;
  const auto file = dir.path() / "P1.cad.dxf";
  // The old content must be replaced, and the file must match BuildDxfBytes byte for byte.
  WriteFileAtomic(file, "old");
  WriteDxfFile(file, {SamplePoint()}, {}, "P1", 0, 1);
  EXPECT_EQ(ReadFileBytes(file), BuildDxfBytes({SamplePoint()}, {}, "P1", 0, 1));

  const auto missing = dir.path() / "nincs" / "P1.cad.dxf";
  // A missing parent directory throws TFileError, and the writer must not create that directory.
  EXPECT_THROW(WriteDxfFile(missing, {}, {}, "P1", 0, 1), TFileError);
  EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
}

TEST(DxfWriter, EzdxfReadsAndAuditsTheDrawing) {
  // The test needs a Python that can import ezdxf and is skipped otherwise.
  const auto python = PythonWithEzdxf();
  if (!python) GTEST_SKIP() << "ezdxf is not installed";
  TempDir dir;
  const auto file = dir.path() / "Kőbánya.cad.dxf";
  TSurveyPoint p1 = SamplePoint();
  TSurveyPoint p2 = SamplePoint();
  p2.PName = "102";
  p2.East += 10;
  p2.CodeName = "Árvíztűrő tükörfúrógép";
  TCadEntity circle;
  circle.Kind = TCadEntityKind::Circle;
  circle.LayerName = "Fák";
  circle.Color = 0xFF00FF00;
  circle.Vertices = {{250010, 650010, 100}};
  circle.Radius = 1.5;
  TCadEntity text;
  text.Kind = TCadEntityKind::Text;
  text.LayerName = "Felirat";
  text.Text = "Ház";
  text.TextHeight = 1.2;
  text.Vertices = {{250020, 650020, 0}};
  // The drawing ends up with seven model space entities: two insertions, the two-vertex Fal
  // polyline written as a LINE, the Kerítés polyline written as 3D because its heights differ, the
  // closed flat polygon, the circle and the text.
  const TCadEntityArray entities = {
      Polyline("Fal", {{250000, 650000, 100}, {250005, 650000, 100}}),
      Polyline("Kerítés", {{250000, 650000, 100}, {250005, 650005, 101}, {250000, 650005, 100}}),
      Polyline("GEOD_GIS_POLIGON", {{250000, 650000, 0}, {250010, 650000, 0}, {250010, 650010, 0}}, true), circle,
      text};
  WriteDxfFile(file, {p1, p2}, entities, "Kőbánya", 0, 1);

  const std::string script = R"PY(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
print("errors", len(auditor.errors))
for e in auditor.errors: print("error", e)
print("fixes", len(auditor.fixes))
for e in auditor.fixes: print("fix", e)
msp = doc.modelspace()
print("count", len(msp))
for e in msp:
    t = e.dxftype()
    if t == "INSERT":
        print("insert", e.dxf.layer, e.dxf.name, "%.3f" % e.dxf.insert.x, "%.3f" % e.dxf.insert.y,
              ";".join("%s=%s" % (a.dxf.tag, a.dxf.text) for a in e.attribs))
    elif t == "POLYLINE":
        print("polyline", e.dxf.layer, e.is_closed, len(e.vertices), e.is_3d_polyline)
    elif t == "TEXT":
        print("text", e.dxf.layer, e.dxf.text)
    else:
        print(t.lower(), e.dxf.layer)
print("layers", ",".join(sorted(l.dxf.name for l in doc.layers)))
print("codepage", doc.header.get("$DWGCODEPAGE"))
)PY";
  const auto scriptFile = dir.path() / "read.py";
  WriteFileAtomic(scriptFile, script);
  // Both paths are shell-quoted because the drawing's name has accented letters and the temporary
  // directory path is not fixed by the test.
  const auto r = RunCommand(*python + " " + ShellQuote(scriptFile.string()) + " " + ShellQuote(file.string()));
  ASSERT_EQ(r.Status, 0) << r.Output;
  const std::string& out = r.Output;
  // The UTF-8 names below match only if the reader decodes the file's CP1250 bytes through the
  // declared code page.
  EXPECT_NE(out.find("errors 0\nfixes 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("count 7\n"), std::string::npos) << out;
  EXPECT_NE(out.find("insert GEOD_PONT GEOD_PONT 650000.123 250000.500 PSZ=101;LEIRAS=Kerítés sarok;KOD=12;"
                     "MAG=112.346;MEGOLDAS=FIX;VSTDEV=0.019;HSTDEV=0.012;PDOP=1.400;PROJEKT=Kőbánya;"
                     "DATUM=1899-12-30\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("LEIRAS=Árvíztűrő tükörfúrógép;"), std::string::npos) << out;
  EXPECT_NE(out.find("line Fal\n"), std::string::npos) << out;
  EXPECT_NE(out.find("polyline Kerítés False 3 True\n"), std::string::npos) << out;
  EXPECT_NE(out.find("polyline GEOD_GIS_POLIGON True 3 False\n"), std::string::npos) << out;
  EXPECT_NE(out.find("circle Fák\n"), std::string::npos) << out;
  EXPECT_NE(out.find("text Felirat Ház\n"), std::string::npos) << out;
  // The sorted layer list is joined with commas, so each name is searched with its delimiters to
  // avoid matching inside a longer name. Kerítés sorts last and is followed by the newline
  // instead.
  for (const char* layer : {",Fal,", ",Felirat,", ",Fák,", ",GEOD_GIS_POLIGON,", ",GEOD_PONT_SZAM,", ",Kerítés\n"})
    EXPECT_NE(out.find(layer), std::string::npos) << layer << "\n" << out;
  EXPECT_NE(out.find("codepage ANSI_1250\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Traceback"), std::string::npos) << out;
}

}  // namespace
}  // namespace velmaro
