// GIS polygons: the exact bytes of the Shapefile set against the published
// layouts, the DXF outlines and the extra points, and a read-back by GDAL where
// it is installed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "../support/temp_dir.hpp"
#include "common/file_io.hpp"
#include "exports/dxf_writer.hpp"
#include "exports/gis_polygon_export.hpp"
#include "exports/shapefile_writer.hpp"
#include "export_test_support.hpp"

namespace velmaro {
namespace {

using test::TempDir;
using namespace test::exports;

// The published header: big-endian file code and length, little-endian rest.
TBytes ExpectedShapeHeader(int32_t words, int32_t type, double xmin, double ymin, double xmax, double ymax) {
  // Builds the 100-byte main header that .shp and .shx share: 4 + 20 zero bytes + 4 + 4 + 4 + 32
  // (bounding box) + 32 zero bytes (Z and M ranges) = 100. A file with no records is therefore 50
  // words long.
  TBytes b;
  PutBeInt32(b, 9994);
  PutZeros(b, 20);
  PutBeInt32(b, words);
  PutLeInt32(b, 1000);
  PutLeInt32(b, type);
  for (double d : {xmin, ymin, xmax, ymax}) PutLeDouble(b, d);
  PutZeros(b, 32);
  return b;
}

// One polygon row over the 10 m square kClockwiseSquare. The name and accented description feed
// the .dbf expectations below, and the perimeter 1234.5 checks the three-decimal numeric field.
TGisPolygonRow SquarePolygon() {
  TGisPolygonRow p;
  p.ID = 7;
  p.Name = "Kert";
  p.Description = "Ház";
  p.Perimeter = 1234.5;
  p.Area = 40;
  p.Vertices = Vertices(kClockwiseSquare);
  return p;
}

TEST(Shapefile, PolygonSetOfOneSquareMatchesTheLayoutByteForByte) {
  TempDir dir;
  const auto base = dir.path() / "P_poligon";
  WritePolygonShapefile(base, {SquarePolygon()});

  // Record content is 4 (type) + 32 (box) + 4 (parts) + 4 (points) + 4 (one part start) + 5 × 16
  // (points) = 128 bytes. With the 8-byte record header the file is 100 + 8 + 128 = 236 bytes, the
  // 118 words in the header.
  TBytes shp = ExpectedShapeHeader(118, 5, 650000, 250000, 650010, 250010);
  PutBeInt32(shp, 1);   // record number
  PutBeInt32(shp, 64);  // 128 bytes of content
  PutLeInt32(shp, 5);
  for (double d : {650000.0, 250000.0, 650010.0, 250010.0}) PutLeDouble(shp, d);
  PutLeInt32(shp, 1);  // parts
  PutLeInt32(shp, 5);  // points
  PutLeInt32(shp, 0);  // start of the part
  // X is the easting v[1] and Y the northing v[0], written in the stored clockwise order.
  for (const auto& v : kClockwiseSquare) {
    PutLeDouble(shp, v[1]);
    PutLeDouble(shp, v[0]);
  }
  // The ring is closed by repeating the first vertex, so four stored vertices become five points.
  PutLeDouble(shp, 650000);
  PutLeDouble(shp, 250000);
  ASSERT_EQ(shp.size(), 236u);
  EXPECT_EQ(ReadFileBytes(dir.path() / "P_poligon.shp"), ToString(shp));

  // The index holds one 8-byte entry per record: offset 50 words (right after the header) and
  // content length 64. That gives 100 + 8 = 108 bytes, or 54 words.
  TBytes shx = ExpectedShapeHeader(54, 5, 650000, 250000, 650010, 250010);
  PutBeInt32(shx, 50);
  PutBeInt32(shx, 64);
  ASSERT_EQ(shx.size(), 108u);
  EXPECT_EQ(ReadFileBytes(dir.path() / "P_poligon.shx"), ToString(shx));
  // The .cpg names code page 1250, matching the single-byte accented letters the .dbf tests
  // expect.
  EXPECT_EQ(ReadFileBytes(dir.path() / "P_poligon.cpg"), "1250\r\n");
  // The .dbf is a header of 32 + 5 × 32 + 1 bytes, one 141-byte record (deletion flag plus widths
  // 10 + 50 + 50 + 15 + 15) and the end-of-file byte.
  EXPECT_EQ(ReadFileBytes(dir.path() / "P_poligon.dbf").size(), 193u + 141u + 1u);
}

TEST(Shapefile, PointSetOfOneSquare) {
  TempDir dir;
  WritePointShapefile(dir.path() / "P_pont", {SquarePolygon()});
  // Each vertex becomes its own point record: an 8-byte header plus 20 bytes of content (type and
  // two doubles, 10 words). So .shp is 100 + 4 × 28 = 212 bytes (106 words), and the index is 100
  // + 4 × 8 = 132 bytes (66 words). No closing vertex is repeated here.
  TBytes shp = ExpectedShapeHeader(106, 1, 650000, 250000, 650010, 250010);
  TBytes shx = ExpectedShapeHeader(66, 1, 650000, 250000, 650010, 250010);
  // Index offsets start after the 50-word header and advance by 4 header words plus 10 content
  // words per record: 50, 64, 78, 92.
  int32_t offset = 50;
  for (size_t i = 0; i < kClockwiseSquare.size(); ++i) {
    // Record numbers count from 1.
    PutBeInt32(shp, static_cast<int32_t>(i + 1));
    PutBeInt32(shp, 10);
    PutLeInt32(shp, 1);
    PutLeDouble(shp, kClockwiseSquare[i][1]);
    PutLeDouble(shp, kClockwiseSquare[i][0]);
    PutBeInt32(shx, offset);
    PutBeInt32(shx, 10);
    offset += 14;
  }
  ASSERT_EQ(shp.size(), 212u);
  ASSERT_EQ(shx.size(), 132u);
  // Bytes 108..111 are the second index entry's offset, stored big-endian, so 64 lands in the last
  // byte.
  EXPECT_EQ(shx[108 + 0], 0);
  EXPECT_EQ(shx[108 + 3], 64);  // second record at 50 + 4 + 10 words
  EXPECT_EQ(ReadFileBytes(dir.path() / "P_pont.shp"), ToString(shp));
  EXPECT_EQ(ReadFileBytes(dir.path() / "P_pont.shx"), ToString(shx));
  // The point table also has a 193-byte header (five fields), followed by four 97-byte records,
  // one per vertex, and the end byte.
  EXPECT_EQ(ReadFileBytes(dir.path() / "P_pont.dbf").size(), 193u + 4 * 97u + 1u);
}

TEST(Shapefile, EmptyRecordListGivesHeadersOnly) {
  // With no records both files are the bare header, length 50 words and an all-zero bounding box,
  // so .shp and .shx come out identical.
  const TShapefileBytes pair = BuildShapefilePair(TShapeType::Point, {}, {});
  EXPECT_EQ(pair.Shp, ToString(ExpectedShapeHeader(50, 1, 0, 0, 0, 0)));
  EXPECT_EQ(pair.Shx, pair.Shp);
}

// Builds a 32-byte dBASE field descriptor: name zero-padded to 11 bytes, type letter, 4 reserved
// bytes, length, decimal count, 14 reserved bytes. Callers pass names of at most 11 bytes.
TBytes Descriptor(std::string_view name, char type, uint8_t length, uint8_t decimals) {
  TBytes d;
  PutText(d, name);
  PutZeros(d, 11 - name.size());
  d.push_back(static_cast<uint8_t>(type));
  PutZeros(d, 4);
  d.push_back(length);
  d.push_back(decimals);
  PutZeros(d, 14);
  return d;
}

TEST(Dbf, PolygonTableMatchesTheLayoutByteForByte) {
  TDateTime today = 0;
  ASSERT_TRUE(TryEncodeDate(2024, 3, 7, today));
  // The time of day (0.75, that is 18:00) is added to show that only the date reaches the header.
  const std::string bytes = BuildDbfBytes(PolygonTableFields(), PolygonTableRows({SquarePolygon()}), today + 0.75);

  // The version byte 0x03 comes first, then the year as an offset from 1900 (2024 → 124), the
  // month and the day.
  TBytes expected = {0x03, 124, 3, 7};
  PutLeInt32(expected, 1);  // records
  // Header length 193 and record length 141, each a little-endian 16-bit value.
  expected.insert(expected.end(), {193, 0, 141, 0});
  // Bytes 12..28 are zero, byte 29 holds 0xC8, and two zero bytes close the 32-byte table header.
  PutZeros(expected, 17);
  expected.push_back(0xC8);
  PutZeros(expected, 2);
  for (const TBytes& d : {Descriptor("ID", 'N', 10, 0), Descriptor("NEV", 'C', 50, 0), Descriptor("LEIRAS", 'C', 50, 0),
                          Descriptor("KERULET", 'N', 15, 3), Descriptor("TERULET", 'N', 15, 3)})
    expected.insert(expected.end(), d.begin(), d.end());
  expected.push_back(0x0D);
  ASSERT_EQ(expected.size(), 193u);
  // The record starts with a blank deletion flag. Numbers are right-aligned in their width; text
  // is left-aligned and space-padded.
  PutText(expected, " ");
  PutText(expected, "         7");
  PutText(expected, "Kert" + std::string(46, ' '));
  // The accented letter is the single byte 0xE1, so "Ház" takes three bytes and 47 spaces fill the
  // 50-byte field.
  PutText(expected, "H\xE1z" + std::string(47, ' '));
  // Both reals are written with three decimals, right-aligned in 15 bytes: 1234.5 → "1234.500".
  PutText(expected, "       1234.500");
  PutText(expected, "         40.000");
  // 0x1A marks the end of the records.
  expected.push_back(0x1A);
  EXPECT_EQ(bytes, ToString(expected));
}

TEST(Dbf, ValuesAreCutAndPaddedToTheirFields) {
  TGisPolygonRow p = SquarePolygon();
  // Sixty characters go into a 50-byte field, so only the first 50 (30 'a' and 20 'b') are kept.
  p.Name = std::string(30, 'a') + std::string(30, 'b');
  p.Description = "";
  p.Perimeter = 1e20;  // longer than the field: its first bytes are kept
  TGisPolygonRow accented = SquarePolygon();
  accented.Name = std::string(45, 'x') + "őűéáúö";  // one byte each in the file
  const std::string bytes = BuildDbfBytes(PolygonTableFields(), PolygonTableRows({p, accented}), 0);
  ASSERT_EQ(bytes.size(), 193u + 2 * 141u + 1u);
  // The date 0 is 1899-12-30: the year byte is -1 taken modulo 256.
  EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 255);
  EXPECT_EQ(bytes[2], 12);
  EXPECT_EQ(bytes[3], 30);
  // Field offsets inside a record: flag at 0, ID at 1..10, name at 11, description at 61,
  // perimeter at 111.
  const std::string first = bytes.substr(193, 141);
  EXPECT_EQ(first.substr(11, 50), std::string(30, 'a') + std::string(20, 'b'));
  EXPECT_EQ(first.substr(61, 50), std::string(50, ' '));
  // 1e20 with three decimals is "100000000000000000000.000", 25 characters, of which the first 15
  // remain.
  EXPECT_EQ(first.substr(111, 15), "100000000000000");
  const std::string second = bytes.substr(193 + 141, 141);
  // 45 'x' plus six accented letters is 51 bytes, so the last letter is dropped.
  EXPECT_EQ(second.substr(11, 50), std::string(45, 'x') + "\xF5\xFB\xE9\xE1\xFA");

  const TDbfFieldDefArray longName = {{"HOSSZU_MEZONEV", TDbfFieldType::Character, 3, 0}};
  const std::string table = BuildDbfBytes(longName, {{"abcdef"}, {}}, 0);
  // A name longer than 10 characters is cut to 10, and the 11th name byte is the zero. The only
  // descriptor starts at byte 32.
  EXPECT_EQ(table.substr(32, 11), std::string("HOSSZU_MEZ") + '\0');
  // With one field the header is 32 + 32 + 1 = 65 bytes and each record is the flag plus 3 bytes.
  // So "abcdef" becomes "abc", and the empty row is the flag and three spaces.
  EXPECT_EQ(table.substr(65, 8), " abc    ");  // a missing value is blank
}

TEST(Dbf, PointTableFollowsTheStoredVertexOrder) {
  TGisPolygonRow p = SquarePolygon();
  p.Vertices = Vertices(kCounterClockwiseSquare);
  // The counterclockwise ring is reversed in place. The point rows then follow that stored order,
  // numbering vertices from 1.
  OrientClockwise(p.Vertices);
  const auto rows = PointTableRows({p}, ListVertexRefs({p}));
  ASSERT_EQ(rows.size(), 4u);
  // Row fields are polygon ID, polygon name, vertex number, then northing and easting with three
  // decimals.
  EXPECT_EQ(rows[0], (TDbfRow{"7", "Kert", "1", "250010.000", "650000.000"}));
  EXPECT_EQ(rows[3], (TDbfRow{"7", "Kert", "4", "250000.000", "650000.000"}));
}

using GisDatabase = TGisDatabaseTest;

TEST_F(GisDatabase, NoDatabaseOrNoTableGivesNoPolygonsAndNoFiles) {
  TempDir out;
  // Before any database file exists, reading yields no polygons and the export reports false.
  EXPECT_TRUE(ReadGisPolygons(DbPath()).empty());
  EXPECT_FALSE(ExportGisShapefiles(ReadGisPolygons(DbPath()), out.path(), "P"));
  {
    TFixtureDb db(DbPath());
    // A database holding only some other table still has no polygon table to read.
    db.Exec("CREATE TABLE CoordinatePointTable (ID INTEGER)");
  }
  EXPECT_FALSE(ExportGisShapefiles(ReadGisPolygons(DbPath()), out.path(), "P"));
  CreateTable();
  // A ring of only two vertices produces no files, no outline and no survey points; the folder
  // stays empty.
  AddPolygon(1, std::string("Kicsi"), TNull{}, 1.0, 1.0, PolygonBlob({{2000, 3000}, {2001, 3000}}));
  EXPECT_FALSE(ExportGisShapefiles(ReadGisPolygons(DbPath()), out.path(), "P"));
  EXPECT_TRUE(std::filesystem::is_empty(out.path()));
  EXPECT_TRUE(PolygonsAsCadEntities(ReadGisPolygons(DbPath())).empty());
  EXPECT_TRUE(PolygonsAsSurveyPoints(ReadGisPolygons(DbPath()), 1).empty());
}

// Collects the names of the entries directly inside dir, without descending. A set is used so
// order does not matter.
std::set<std::string> FileNames(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TEST_F(GisDatabase, ExportWritesBothSetsInsideTheFolderWhateverTheProjectName) {
  FillSample();
  struct TCase {
    std::string Project;
    std::string Stem;
  };
  // Slashes, backslashes, CR and LF become '_' while accents are kept: "../kint" → ".._kint", ".."
  // → "__". Every file must land inside the target folder and nothing in its parent.
  const TCase cases[] = {
      {"Kőbánya 2024", "Kőbánya 2024"},
      {"../kint", ".._kint"},
      {"..", "__"},
      {"a\\b/c\r\n", "a_b_c__"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Project);
    TempDir parent;
    const auto folder = parent.path() / "export";
    std::filesystem::create_directory(folder);
    // Called without the projection flag, which still writes the .prj, as the expected names show.
    ASSERT_TRUE(ExportGisShapefiles(ReadGisPolygons(DbPath()), folder, c.Project));
    std::set<std::string> expected;
    for (const char* set : {"_poligon", "_pont"})
      for (const char* ext : {".shp", ".shx", ".dbf", ".cpg", ".prj"}) expected.insert(c.Stem + set + ext);
    EXPECT_EQ(FileNames(folder), expected);
    EXPECT_EQ(FileNames(parent.path()), std::set<std::string>{"export"});
  }
}

TEST_F(GisDatabase, ProjectionFileIsWrittenOnlyWhenAskedFor) {
  FillSample();
  for (const bool eov : {true, false}) {
    SCOPED_TRACE(eov);
    TempDir out;
    // The flag decides only the .prj files; the shapefiles are written either way.
    ASSERT_TRUE(ExportGisShapefiles(ReadGisPolygons(DbPath()), out.path(), "P", eov));
    for (const char* set : {"P_poligon.prj", "P_pont.prj"}) {
      SCOPED_TRACE(set);
      const auto file = out.path() / set;
      ASSERT_EQ(std::filesystem::exists(file), eov);
      if (eov) {
        EXPECT_EQ(ReadFileBytes(file), std::string(kEovPrjText));
      }
    }
    EXPECT_TRUE(std::filesystem::exists(out.path() / "P_pont.shp"));
  }
}

// GDAL's own text for the code is the reference: a .prj that differs makes
// QGIS and ArcGIS show a custom system instead of EPSG:23700.
TEST(Shapefile, EovProjectionTextIsWhatGdalWritesForEpsg23700) {
  // Uses a POSIX shell, and is skipped when ogr2ogr is not on the PATH.
  if (RunCommand("command -v ogr2ogr >/dev/null").Status != 0) GTEST_SKIP() << "ogr2ogr is not installed";
  TempDir dir;
  // One point in a CSV is enough for GDAL to write a .prj for the assigned EPSG:23700.
  WriteFileAtomic(dir.path() / "p.csv", std::string("x,y\n650000,240000\n"));
  // The open options name the coordinate columns; GDAL writes gdal.shp and gdal.prj inside the
  // temporary folder.
  const auto made = RunCommand("cd " + ShellQuote(dir.path().string()) +
                               " && ogr2ogr -f 'ESRI Shapefile' -a_srs EPSG:23700 -oo X_POSSIBLE_NAMES=x "
                               "-oo Y_POSSIBLE_NAMES=y gdal.shp p.csv");
  ASSERT_EQ(made.Status, 0) << made.Output;
  EXPECT_EQ(ReadFileBytes(dir.path() / "gdal.prj"), std::string(kEovPrjText));
}

TEST_F(GisDatabase, OgrinfoReportsEpsg23700ForBothSets) {
  if (!HaveOgrInfo()) GTEST_SKIP() << "ogrinfo is not installed";
  FillSample();
  TempDir out;
  ASSERT_TRUE(ExportGisShapefiles(ReadGisPolygons(DbPath()), out.path(), "Projekt"));
  for (const char* set : {"Projekt_poligon.shp", "Projekt_pont.shp"}) {
    SCOPED_TRACE(set);
    // With -so, ogrinfo prints only the summary, which includes the spatial reference GDAL
    // recognised from the .prj.
    const auto r = RunCommand("ogrinfo -ro -so -al " + ShellQuote((out.path() / set).string()));
    ASSERT_EQ(r.Status, 0) << r.Output;
    EXPECT_NE(r.Output.find("ID[\"EPSG\",23700]]"), std::string::npos) << r.Output;
    EXPECT_NE(r.Output.find("HD72 / EOV"), std::string::npos) << r.Output;
    // Any error or warning text in the output fails the read-back.
    for (const char* bad : {"ERROR", "Warning", "warning"})
      EXPECT_EQ(r.Output.find(bad), std::string::npos) << r.Output;
  }
}

TEST_F(GisDatabase, OgrinfoReadsBothSetsWithoutComplaint) {
  if (!HaveOgrInfo()) GTEST_SKIP() << "ogrinfo is not installed";
  FillSample();
  TempDir out;
  ASSERT_TRUE(ExportGisShapefiles(ReadGisPolygons(DbPath()), out.path(), "Projekt"));

  const auto poly = RunCommand("ogrinfo -ro -al " + ShellQuote((out.path() / "Projekt_poligon.shp").string()));
  ASSERT_EQ(poly.Status, 0) << poly.Output;
  const std::string& p = poly.Output;
  for (const char* bad : {"ERROR", "Warning", "warning"}) EXPECT_EQ(p.find(bad), std::string::npos) << p;
  // The sample holds three polygons. The square comes back closed, with its accented texts
  // readable and numbers at three decimals.
  for (const char* want : {"Geometry: Polygon", "Feature Count: 3", "NEV (String) = Kert", "LEIRAS (String) = Ház",
                           "KERULET (Real) = 1234.500", "NEV (String) = Rét", "ID (Integer64) = 7",
                           "POLYGON ((650000 250000,650000 250010,650010 250010,650010 250000,650000 250000))"})
    EXPECT_NE(p.find(want), std::string::npos) << want << "\n" << p;

  const auto pts = RunCommand("ogrinfo -ro -al " + ShellQuote((out.path() / "Projekt_pont.shp").string()));
  ASSERT_EQ(pts.Status, 0) << pts.Output;
  const std::string& q = pts.Output;
  for (const char* bad : {"ERROR", "Warning", "warning"}) EXPECT_EQ(q.find(bad), std::string::npos) << q;
  // Twelve points, four per polygon: SORSZAM is the vertex number and ESZAK the northing.
  for (const char* want : {"Geometry: Point", "Feature Count: 12", "POLIGON (String) = Rét", "SORSZAM (Integer) = 4",
                           "ESZAK (Real) = 250010.000", "POINT (650000 250010)"})
    EXPECT_NE(q.find(want), std::string::npos) << want << "\n" << q;
}

TEST_F(GisDatabase, OutlinesForTheDrawing) {
  FillSample();
  // Gives one closed polyline per polygon. The four stored vertices are kept without repeating the
  // first, and every height is 0.
  const TCadEntityArray outlines = PolygonsAsCadEntities(ReadGisPolygons(DbPath()));
  ASSERT_EQ(outlines.size(), 3u);
  for (const TCadEntity& e : outlines) {
    EXPECT_EQ(e.Kind, TCadEntityKind::Polyline);
    EXPECT_EQ(e.LayerName, "GEOD_GIS_POLIGON");
    EXPECT_EQ(e.Color, 0xFFFFA500u);
    EXPECT_TRUE(e.Closed);
    ASSERT_EQ(e.Vertices.size(), 4u);
    for (const TCadVertex& v : e.Vertices) EXPECT_EQ(v.Elev, 0);
  }
  // The third outline's second vertex lies at north 250010, east 650000.
  EXPECT_EQ(outlines[2].Vertices[1].North, 250010);
  EXPECT_EQ(outlines[2].Vertices[1].East, 650000);

  const std::string dxf = BuildDxfBytes({}, outlines, "P", 0, 1);
  // In DXF group codes, the layer table entry carries color 62 = 30, and the POLYLINE has 66 = 1
  // (vertices follow) and 70 = 1 (closed).
  EXPECT_NE(dxf.find("0\r\nLAYER\r\n2\r\nGEOD_GIS_POLIGON\r\n70\r\n0\r\n62\r\n30\r\n"), std::string::npos);
  EXPECT_NE(dxf.find("0\r\nPOLYLINE\r\n8\r\nGEOD_GIS_POLIGON\r\n66\r\n1\r\n70\r\n1\r\n"), std::string::npos);
}

TEST_F(GisDatabase, VerticesAsSurveyPointsContinueTheNumbering) {
  FillSample();
  // Raw points 3 and 4 were deleted: numbering goes on after the highest number.
  TSurveyPointArray existing(3);
  existing[0].SeqNo = 1;
  existing[1].SeqNo = 5;
  existing[2].SeqNo = 2;
  // Sequence numbers 1, 5, 2 give 6, the highest plus one, whatever the gaps or order. An empty
  // list starts at 1.
  EXPECT_EQ(FirstFreeSeqNo(existing), 6);
  EXPECT_EQ(FirstFreeSeqNo({}), 1);

  // Twelve vertices are numbered consecutively from 6 through 17, polygon by polygon, at indices
  // 0–3, 4–7 and 8–11.
  const TSurveyPointArray points = PolygonsAsSurveyPoints(ReadGisPolygons(DbPath()), FirstFreeSeqNo(existing));
  ASSERT_EQ(points.size(), 12u);
  struct TExpect {
    size_t Index;
    const char* Name;
    int32_t SeqNo;
    const char* CodeName;
  };
  // Names are a prefix, "_" and the vertex number. The first polygon's points take its description
  // as code name; the others take the fixed type text.
  const TExpect expected[] = {
      {0, "Kert_1", 6, "Ház"},
      {3, "Kert_4", 9, "Ház"},
      {4, "GIS7_1", 10, "GIS poligon töréspont"},
      {7, "GIS7_4", 13, "GIS poligon töréspont"},
      {8, "Rét_1", 14, "GIS poligon töréspont"},
      {11, "Rét_4", 17, "GIS poligon töréspont"},
  };
  for (const TExpect& e : expected) {
    SCOPED_TRACE(e.Name);
    const TSurveyPoint& p = points[e.Index];
    EXPECT_EQ(p.PName, e.Name);
    EXPECT_EQ(p.SeqNo, e.SeqNo);
    EXPECT_EQ(p.CodeName, e.CodeName);
    EXPECT_EQ(p.PType, "GIS poligon töréspont");
    EXPECT_TRUE(p.DatabaseOnly);
    EXPECT_FALSE(p.HasElev);
    EXPECT_EQ(p.CodeNumber, 0);
    EXPECT_EQ(p.Elev, 0);
    EXPECT_EQ(p.LocalDateTime, 0);
  }
  EXPECT_EQ(points[0].North, 250010);  // the reversed (clockwise) order
  EXPECT_EQ(points[0].East, 650000);

  // In the drawing these points carry code 0, height 0.000 and their description.
  const std::string dxf = BuildDxfBytes({points[4]}, {}, "P", 0, 1);
  // Each attribute value precedes its tag (group 1 value, then group 2 tag). The type text is in
  // the single-byte code page, ö as 0xF6 and é as 0xE9.
  EXPECT_NE(dxf.find("1\r\nGIS poligon t\xF6r\xE9spont\r\n2\r\nLEIRAS\r\n"), std::string::npos);
  EXPECT_NE(dxf.find("1\r\n0\r\n2\r\nKOD\r\n"), std::string::npos);
  EXPECT_NE(dxf.find("1\r\n0.000\r\n2\r\nMAG\r\n"), std::string::npos);
}

}  // namespace
}  // namespace velmaro
