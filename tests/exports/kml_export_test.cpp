// The KML/KMZ for Google Earth: the EOV -> WGS84 fit and its rules, the
// document's structure and escaping, and read-backs by GDAL, Python's XML
// parser and its zipfile module where the machine has them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "../support/temp_dir.hpp"
#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "export_test_support.hpp"
#include "exports/kml_export.hpp"

namespace velmaro {
namespace {

using test::TempDir;
using namespace test::exports;

// Metres per degree at latitude 47.5 on WGS84 (meridian and parallel): over a
// few hundred metres a linear map from these is exact to well below a
// millimetre, so the EOV positions below are a rotated, slightly scaled copy
// of the WGS84 ones, as real EOV is locally.
constexpr double kLat0 = 47.5, kLon0 = 19.05;
constexpr double kMetresPerDegreeLat = 111180.2, kMetresPerDegreeLon = 75337.7;
constexpr double kEovEast0 = 650000, kEovNorth0 = 240000;
const double kRotation = 0.4 * 3.14159265358979 / 180, kScale = 0.99995;

// A measured point at local (east, north) metres from the origin.
TSurveyPoint Measured(const std::string& name, double east, double north, const std::string& code = "Fa") {
  TSurveyPoint p;
  p.PName = name;
  p.CodeName = code;
  p.Solution = "FIX";
  p.HasElev = true;
  p.Elev = 101.25;
  p.Lat = kLat0 + north / kMetresPerDegreeLat;
  p.Lon = kLon0 + east / kMetresPerDegreeLon;
  p.East = kEovEast0 + kScale * (std::cos(kRotation) * east - std::sin(kRotation) * north);
  p.North = kEovNorth0 + kScale * (std::sin(kRotation) * east + std::cos(kRotation) * north);
  return p;
}

// The same place known only by its EOV position.
TSurveyPoint DatabaseOnly(const std::string& name, double east, double north) {
  TSurveyPoint p = Measured(name, east, north, "Bevitt");
  p.DatabaseOnly = true;
  p.HasElev = false;
  p.Lat = p.Lon = 0;
  return p;
}

TSurveyPointArray Triangle() {
  return {Measured("A", 0, 0), Measured("B", 120, 10), Measured("C", 30, 90), Measured("D", 80, 60)};
}

TEST(EovToWgs84Fit, RulesForUsingTheFit) {
  struct TCase {
    const char* Name;
    TSurveyPointArray Points;
    bool Usable;
    const char* Problem;  // the start of it
  };
  TSurveyPointArray outlier = Triangle();
  outlier[3].North += 2.0;
  TSurveyPointArray twoAndDatabase = {Measured("A", 0, 0), Measured("B", 100, 0), DatabaseOnly("X", 50, 50)};
  TSurveyPointArray noWgs = Triangle();
  noWgs[2].Lat = noWgs[2].Lon = 0;  // a measured point without a position from the raw data
  TSurveyPointArray otherGrid = Triangle();
  for (TSurveyPoint& p : otherGrid) {
    p.East = (p.East - kEovEast0) * 0.3048 + 100;  // feet, somewhere else
    p.North = (p.North - kEovNorth0) * 0.3048 + 100;
  }
  const TCase cases[] = {
      {"four points", Triangle(), true, ""},
      {"three points", {Measured("A", 0, 0), Measured("B", 100, 0), Measured("C", 0, 100)}, true, ""},
      {"two measured", twoAndDatabase, false, "kevesebb mint 3"},
      {"one without WGS84", noWgs, true, ""},
      {"on one line",
       {Measured("A", 0, 0), Measured("B", 100, 0.3), Measured("C", 200, -0.2)},
       false,
       "a közös pontok egy egyenesre"},
      {"outlier", outlier, false, "az illesztés legnagyobb eltérése"},
      {"other grid", otherGrid, false, "az EOV és a WGS84 koordináták nem illeszthetők"},
      {"none", {}, false, "kevesebb mint 3"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TEovToWgs84Fit fit = TEovToWgs84Fit::FromPoints(c.Points);
    EXPECT_EQ(fit.Usable(), c.Usable) << fit.Problem();
    EXPECT_EQ(fit.Problem().rfind(c.Problem, 0), 0u) << fit.Problem();
    if (c.Usable) {
      EXPECT_LT(fit.MaxResidual(), 0.005);
    }
  }
  const TEovToWgs84Fit bad = TEovToWgs84Fit::FromPoints(outlier);
  EXPECT_GT(bad.MaxResidual(), 0.5);
  EXPECT_LT(bad.MaxResidual(), 2.0);
}

TEST(EovToWgs84Fit, PlacesEovPointsWhereTheyAre) {
  const TEovToWgs84Fit fit = TEovToWgs84Fit::FromPoints(Triangle());
  ASSERT_TRUE(fit.Usable());
  EXPECT_EQ(fit.PointCount(), 4);
  for (const auto& [east, north] : {std::pair{60.0, 40.0}, std::pair{-150.0, 300.0}, std::pair{0.0, 0.0}}) {
    SCOPED_TRACE(east);
    const TSurveyPoint expected = Measured("X", east, north);
    double lat = 0, lon = 0;
    fit.ToWgs84(expected.North, expected.East, lat, lon);
    EXPECT_NEAR((lat - expected.Lat) * kMetresPerDegreeLat, 0, 0.01);
    EXPECT_NEAR((lon - expected.Lon) * kMetresPerDegreeLon, 0, 0.01);
  }
}

// Real EOV from GDAL for a grid of positions 2 km across: the fit reproduces
// them to a few centimetres.
TEST(EovToWgs84Fit, AgreesWithGdalOverAProject) {
  if (RunCommand("command -v gdaltransform >/dev/null").Status != 0) GTEST_SKIP() << "gdaltransform is not installed";
  std::string input;
  std::vector<std::pair<double, double>> positions;  // lat, lon
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      positions.push_back({47.49 + 0.0045 * i, 19.04 + 0.0065 * j});
      input += FormatFixed(positions.back().second, 7) + " " + FormatFixed(positions.back().first, 7) + "\n";
    }
  TempDir dir;
  WriteFileAtomic(dir.path() / "in.txt", input);
  const auto r = RunCommand("gdaltransform -s_srs EPSG:4326 -t_srs EPSG:23700 -output_xy < " +
                            ShellQuote((dir.path() / "in.txt").string()));
  ASSERT_EQ(r.Status, 0) << r.Output;
  TSurveyPointArray points;
  size_t at = 0;
  for (const auto& [lat, lon] : positions) {
    const size_t end = r.Output.find('\n', at);
    ASSERT_NE(end, std::string::npos) << r.Output;
    const std::string line = r.Output.substr(at, end - at);
    at = end + 1;
    TSurveyPoint p;
    p.PName = "P";
    p.Lat = lat;
    p.Lon = lon;
    p.East = std::stod(line.substr(0, line.find(' ')));
    p.North = std::stod(line.substr(line.find(' ') + 1));
    points.push_back(p);
  }
  // Fit on the corners and the centre, check on every grid point.
  const TSurveyPointArray fitPoints = {points[0], points[4], points[20], points[24], points[12]};
  const TEovToWgs84Fit fit = TEovToWgs84Fit::FromPoints(fitPoints);
  ASSERT_TRUE(fit.Usable()) << fit.Problem();
  EXPECT_LT(fit.MaxResidual(), 0.05);
  for (const TSurveyPoint& p : points) {
    double lat = 0, lon = 0;
    fit.ToWgs84(p.North, p.East, lat, lon);
    EXPECT_NEAR((lat - p.Lat) * kMetresPerDegreeLat, 0, 0.05);
    EXPECT_NEAR((lon - p.Lon) * kMetresPerDegreeLon, 0, 0.05);
  }
}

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
  points[0].PName = "Ház & <kert> \"1\" 'ő'";
  points[1].CodeName = "Út";
  points[2].PName = std::string("hib\x01s\xFF");  // a control character and a broken UTF-8 byte
  points.push_back(DatabaseOnly("DB1", 50, 50));
  const TEovToWgs84Fit fit = TEovToWgs84Fit::FromPoints(points);
  const TKmlContent kml = BuildKml("Győr & Co", points, {Square()}, fit);
  EXPECT_EQ(kml.PlacedPoints, 5);
  EXPECT_EQ(kml.PlacedPolygons, 1);
  EXPECT_EQ(kml.PlacedThroughFit, 2);
  EXPECT_EQ(kml.OmittedPoints + kml.OmittedPolygons, 0);
  const std::string& k = kml.Kml;
  EXPECT_EQ(k.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">", 0),
            0u);
  EXPECT_NE(k.find("<name>Győr &amp; Co</name>"), std::string::npos);
  EXPECT_NE(k.find("<name>Ház &amp; &lt;kert&gt; &quot;1&quot; &apos;ő&apos;</name>"), std::string::npos);
  EXPECT_NE(k.find("<name>hib?s\xEF\xBF\xBD</name>"), std::string::npos);
  EXPECT_NE(k.find("<Folder><name>Fa</name>"), std::string::npos);
  EXPECT_NE(k.find("<Folder><name>Út</name>"), std::string::npos);
  EXPECT_NE(k.find("<Folder><name>Bevitt</name>"), std::string::npos);
  EXPECT_NE(k.find("<Folder><name>GIS poligonok</name>"), std::string::npos);
  EXPECT_NE(k.find("Kód: Fa&lt;br&gt;Magasság: 101.250 m"), std::string::npos);
  EXPECT_NE(k.find("Megoldás: FIX"), std::string::npos);
  EXPECT_NE(k.find("Leírás: Pázsit &amp;quot;A&amp;quot;"), std::string::npos);
  EXPECT_NE(k.find("legnagyobb eltérés 0.00"), std::string::npos);
  // The measured position is written as it came, longitude first.
  EXPECT_NE(k.find("<coordinates>19.05000000,47.50000000</coordinates>"), std::string::npos);
  EXPECT_EQ(KmlStatusNote(kml, fit).rfind("KMZ: az EOV-ban ismert elemek illesztéssel átszámítva (4 közös pont", 0),
            0u);
}

// The description gives the point's quality as the documents do.
TEST(Kml, DescriptionCarriesTheQualityVerdict) {
  TSurveyPoint breach = Measured("R", 0, 0);
  breach.Solution = "FLOAT";
  breach.QualityBreach = true;
  breach.SetQualityVerdict("HRMS > 0.030 m; FLOAT");
  TSurveyPoint repeated = Measured("I", 0, 0);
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
    EXPECT_TRUE(description.ends_with(c.Expected)) << description;
  }
}

TEST(Kml, WithoutAUsableFitOnlyMeasuredPointsArePlaced) {
  TSurveyPointArray points = {Measured("A", 0, 0), Measured("B", 100, 0), DatabaseOnly("DB1", 50, 50)};
  const TEovToWgs84Fit fit = TEovToWgs84Fit::FromPoints(points);
  ASSERT_FALSE(fit.Usable());
  const TKmlContent kml = BuildKml("P", points, {Square()}, fit);
  EXPECT_EQ(kml.PlacedPoints, 2);
  EXPECT_EQ(kml.OmittedPoints, 1);
  EXPECT_EQ(kml.OmittedPolygons, 1);
  EXPECT_EQ(kml.Kml.find("DB1"), std::string::npos);
  EXPECT_EQ(kml.Kml.find("<Polygon>"), std::string::npos);
  EXPECT_EQ(kml.Kml.find("<coordinates>0"), std::string::npos);  // never at 0,0
  EXPECT_EQ(KmlStatusNote(kml, fit),
            "FIGYELEM: a KMZ-ből kimaradt 1 csak EOV-ban ismert pont és 1 GIS poligon (kevesebb mint 3 pontnak van "
            "EOV és WGS84 helyzete is).");
  EXPECT_EQ(KmlStatusNote(BuildKml("P", {Measured("A", 0, 0)}, {}, fit), fit), "");
}

TEST(Kmz, IsAZipWithDocKmlAndTheSameBytesEachTime) {
  const std::string kml = BuildKml("P", Triangle(), {Square()}, TEovToWgs84Fit::FromPoints(Triangle())).Kml;
  const std::string kmz = BuildKmz(kml);
  EXPECT_EQ(kmz.substr(0, 4), "PK\x03\x04");
  EXPECT_EQ(kmz.substr(30, 7), "doc.kml");  // the first entry's name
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
  EXPECT_EQ(note.rfind("KMZ: ", 0), 0u) << note;
  ASSERT_TRUE(FileExists(file));
  WriteFileAtomic(file, BuildKmz(BuildKml("Győr", points, {Square()}, TEovToWgs84Fit::FromPoints(points)).Kml));

  if (const auto python = FindPython()) {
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
    EXPECT_EQ(r.Output, "Ház & <kert> \"1\"|B|C|D|DB1|Kert & <tó>\nFa|Bevitt|GIS poligonok\n");
  }
  if (HaveOgrInfo()) {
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
