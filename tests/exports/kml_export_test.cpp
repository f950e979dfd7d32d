// The KML/KMZ for Google Earth: the document's structure and escaping, and
// read-backs by GDAL, Python's XML parser and its zipfile module where the
// machine has them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "../support/temp_dir.hpp"
#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "eov_wgs84_test_support.hpp"
#include "export_test_support.hpp"
#include "exports/kml_export.hpp"

namespace velmaro {
namespace {

using test::TempDir;
using namespace test::exports;
using namespace test::eov;

// Four vertices of a 10 m square built through Measured, keeping only north and east. The name and
// description carry markup characters to check escaping.
TGisPolygonRow Square() {
  TGisPolygonRow polygon;
  polygon.ID = 3;
  polygon.Name = "Kert & <tó>";
  polygon.Description = "Pázsit \"A\"";
  polygon.Perimeter = 40;
  polygon.Area = 100;
  for (const auto& [east, north] :
       {std::pair{10.0, 10.0}, std::pair{10.0, 20.0}, std::pair{20.0, 20.0}, std::pair{20.0, 10.0}}) {
    const TSurveyPoint p = Measured("v", east, north);
    polygon.Vertices.push_back({p.North, p.East});
  }
  return polygon;
}

TEST(Kml, EscapesNamesAndGroupsByCode) {
  TSurveyPointArray points = Triangle();
  // Markup characters in a name become entities, apostrophe included.
  points[0].PName = "Ház & <kert> \"1\" 'ő'";
  points[1].CodeName = "Út";
  points[2].PName = std::string("hib\x01s\xFF");  // a control character and a broken UTF-8 byte
  // A point known only in EOV. It and the polygon are the two elements placed through the fit.
  points.push_back(DatabaseOnly("DB1", 50, 50));
  const TEovToWgs84Fit fit = TEovToWgs84Fit::FromPoints(points);
  const TKmlContent kml = BuildKml("Győr & Co", points, {Square()}, fit);
  // Five points placed: the four points of Triangle plus the database point.
  EXPECT_EQ(kml.PlacedPoints, 5);
  EXPECT_EQ(kml.PlacedPolygons, 1);
  EXPECT_EQ(kml.PlacedThroughFit, 2);
  EXPECT_EQ(kml.OmittedPoints + kml.OmittedPolygons, 0);
  const std::string& k = kml.Kml;
  EXPECT_EQ(k.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">", 0),
            0u);
  EXPECT_NE(k.find("<name>Győr &amp; Co</name>"), std::string::npos);
  EXPECT_NE(k.find("<name>Ház &amp; &lt;kert&gt; &quot;1&quot; &apos;ő&apos;</name>"), std::string::npos);
  // The control character becomes '?' and the stray 0xFF becomes U+FFFD (EF BF BD).
  EXPECT_NE(k.find("<name>hib?s\xEF\xBF\xBD</name>"), std::string::npos);
  // Points are grouped into folders by code name. The database-only point goes to "Bevitt" and
  // polygons to their own folder.
  EXPECT_NE(k.find("<Folder><name>Fa</name>"), std::string::npos);
  EXPECT_NE(k.find("<Folder><name>Út</name>"), std::string::npos);
  EXPECT_NE(k.find("<Folder><name>Bevitt</name>"), std::string::npos);
  EXPECT_NE(k.find("<Folder><name>GIS poligonok</name>"), std::string::npos);
  // The description is HTML that is escaped again as XML text. So <br> appears as &lt;br&gt;, and
  // the description's quote, already &quot;, becomes &amp;quot;.
  EXPECT_NE(k.find("Kód: Fa&lt;br&gt;Magasság: 101.250 m"), std::string::npos);
  EXPECT_NE(k.find("Megoldás: FIX"), std::string::npos);
  EXPECT_NE(k.find("Leírás: Pázsit &amp;quot;A&amp;quot;"), std::string::npos);
  EXPECT_NE(k.find("legnagyobb eltérés 0.00"), std::string::npos);
  // The measured position is written as it came, longitude first.
  EXPECT_NE(k.find("<coordinates>19.05000000,47.50000000</coordinates>"), std::string::npos);
  // The status note names the four common points the fit was made from.
  EXPECT_EQ(KmlStatusNote(kml, fit).rfind("KMZ: az EOV-ban ismert elemek illesztéssel átszámítva (4 közös pont", 0),
            0u);
}

// The description gives the point's quality as the documents do.
TEST(Kml, DescriptionCarriesTheQualityVerdict) {
  // A FLOAT point flagged as a breach: its verdict is prefixed with the breach label, and '>' is
  // escaped.
  TSurveyPoint breach = Measured("R", 0, 0);
  breach.Solution = "FLOAT";
  breach.QualityBreach = true;
  breach.SetQualityVerdict("HRMS > 0.030 m; FLOAT");
  TSurveyPoint repeated = Measured("I", 0, 0);
  // Repeat and check measurements each add a line with the horizontal deviation at three decimals
  // (0.0125 → 0.013) and their own verdict.
  repeated.EditRepeat() = {true, 0.01, 0.01, 0, 0.0125, true, false, 0, false, "megfelel"};
  TSurveyPoint checked = Measured("E", 0, 0);
  checked.EditCheck() = {true, 0.06, 0, 0, 0.06, true, false, 0, true, "ΔD > 0.050 m"};
  const struct {
    TSurveyPoint Point;
    std::string Expected;
  } cases[] = {
      {Measured("M", 0, 0), "<br>Megoldás: FIX<br>Minősítés: megfelel"},
      {breach, "<br>Megoldás: FLOAT<br>Minősítés: tűréshatár-túllépés: HRMS &gt; 0.030 m; FLOAT"},
      {DatabaseOnly("DB", 0, 0), "<br>Minősítés: nincs mérés"},
      {repeated, "<br>Minősítés: megfelel<br>Ismételt mérés: vízszintes eltérés 0.013 m – megfelel"},
      {checked, "<br>Minősítés: megfelel<br>Ellenőrző mérés: vízszintes eltérés 0.060 m – ΔD &gt; 0.050 m"},
  };
  for (const auto& c : cases) {
    const std::string description = KmlPointDescription(c.Point, false, 0);
    // Only the tail is compared, so the description's earlier lines are not constrained here.
    EXPECT_TRUE(description.ends_with(c.Expected)) << description;
  }
}

TEST(Kml, WithoutAUsableFitOnlyMeasuredPointsArePlaced) {
  // Two measured points are too few for a usable fit, which needs at least three points with both
  // EOV and WGS84 positions.
  TSurveyPointArray points = {Measured("A", 0, 0), Measured("B", 100, 0), DatabaseOnly("DB1", 50, 50)};
  const TEovToWgs84Fit fit = TEovToWgs84Fit::FromPoints(points);
  ASSERT_FALSE(fit.Usable());
  const TKmlContent kml = BuildKml("P", points, {Square()}, fit);
  EXPECT_EQ(kml.PlacedPoints, 2);
  EXPECT_EQ(kml.OmittedPoints, 1);
  EXPECT_EQ(kml.OmittedPolygons, 1);
  // Elements that would need the fit are left out entirely rather than written at a default
  // position.
  EXPECT_EQ(kml.Kml.find("DB1"), std::string::npos);
  EXPECT_EQ(kml.Kml.find("<Polygon>"), std::string::npos);
  EXPECT_EQ(kml.Kml.find("<coordinates>0"), std::string::npos);  // never at 0,0
  EXPECT_EQ(KmlStatusNote(kml, fit),
            "FIGYELEM: a KMZ-ből kimaradt 1 csak EOV-ban ismert pont és 1 GIS poligon (kevesebb mint 3 pontnak van "
            "EOV és WGS84 helyzete is).");
  // When nothing is omitted, the note is empty.
  EXPECT_EQ(KmlStatusNote(BuildKml("P", {Measured("A", 0, 0)}, {}, fit), fit), "");
}

TEST(Kmz, IsAZipWithDocKmlAndTheSameBytesEachTime) {
  const std::string kml = BuildKml("P", Triangle(), {Square()}, TEovToWgs84Fit::FromPoints(Triangle())).Kml;
  const std::string kmz = BuildKmz(kml);
  // This is the zip local file header signature; the entry name starts after the 30 fixed header
  // bytes.
  EXPECT_EQ(kmz.substr(0, 4), "PK\x03\x04");
  EXPECT_EQ(kmz.substr(30, 7), "doc.kml");  // the first entry's name
  // Building again yields identical bytes, so nothing time-dependent enters the archive.
  EXPECT_EQ(BuildKmz(kml), kmz);
}

// The written file read back by programs that are not ours.
TEST(Kmz, ReadBackByGdalAndPython) {
  TSurveyPointArray points = Triangle();
  points[0].PName = "Ház & <kert> \"1\"";
  points.push_back(DatabaseOnly("DB1", 50, 50));
  TempDir dir;
  const auto file = dir.path() / PathFromUtf8("Győr.kmz");
  // Without polygons first; the file is then written again with one.
  const std::string note = ExportKmz(file, "Győr", points, {});
  // ExportKmz writes the file and returns its status note.
  EXPECT_EQ(note.rfind("KMZ: ", 0), 0u) << note;
  ASSERT_TRUE(FileExists(file));
  WriteFileAtomic(file, BuildKmz(BuildKml("Győr", points, {Square()}, TEovToWgs84Fit::FromPoints(points)).Kml));

  if (const auto python = FindPython()) {
    // The script reads placemark and folder names in document order; the entities must decode back
    // to the original text.
    const std::string script =
        "import sys, zipfile, xml.etree.ElementTree as ET\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.namelist() == ['doc.kml'], z.namelist()\n"
        "ns = {'k': 'http://www.opengis.net/kml/2.2'}\n"
        "root = ET.fromstring(z.read('doc.kml'))\n"
        "names = [e.text for e in root.iterfind('.//k:Placemark/k:name', ns)]\n"
        "folders = [e.text for e in root.iterfind('.//k:Folder/k:name', ns)]\n"
        "print('|'.join(names)); print('|'.join(folders))\n";
    WriteFileAtomic(dir.path() / "read.py", script);
    const auto r =
        RunCommand(*python + " " + ShellQuote((dir.path() / "read.py").string()) + " " + ShellQuote(file.string()));
    ASSERT_EQ(r.Status, 0) << r.Output;
    // Order is the renamed first point, B, C, D, the database point, then the polygon. There is no
    // "Út" folder, since no code name was changed here.
    EXPECT_EQ(r.Output, "Ház & <kert> \"1\"|B|C|D|DB1|Kert & <tó>\nFa|Bevitt|GIS poligonok\n");
  }
  if (HaveOgrInfo()) {
    // The /vsizip/ path lets GDAL read doc.kml inside the archive, and each folder becomes a
    // layer.
    const auto r = RunCommand("ogrinfo -ro -al " + ShellQuote("/vsizip/" + file.string() + "/doc.kml"));
    ASSERT_EQ(r.Status, 0) << r.Output;
    for (const char* bad : {"ERROR", "Warning", "warning"})
      EXPECT_EQ(r.Output.find(bad), std::string::npos) << r.Output;
    for (const char* want :
         {"Layer name: Fa", "Layer name: Bevitt", "Name (String) = Ház & <kert> \"1\"", "POINT (19.05 47.5)",
          "Name (String) = DB1", "Layer name: GIS poligonok", "Name (String) = Kert & <tó>", "POLYGON ((19.05"})
      EXPECT_NE(r.Output.find(want), std::string::npos) << want << "\n" << r.Output;
  }
}

}  // namespace
}  // namespace velmaro
