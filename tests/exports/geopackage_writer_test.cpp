// The GeoPackage export: the geometry blobs byte by byte against the
// standard's layout, the metadata tables and values read back through SQLite,
// the same bytes from the same inputs, hostile text, failing folders, and
// read-backs by GDAL (ogrinfo, ogr2ogr and its GeoPackage validator) where
// the machine has them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "../support/temp_dir.hpp"
#include "common/date_time.hpp"
#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "export_test_support.hpp"
#include "exports/geopackage_writer.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmaro {
namespace {

using test::TempDir;
using namespace test::exports;
namespace fs = std::filesystem;

// ---------------------------------------------------------------- sample data

TDateTime At(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
  // The date and the time of day are encoded separately and added. A part that fails to encode
  // fails the test and adds 0.
  TDateTime date = 0, time = 0;
  EXPECT_TRUE(TryEncodeDate(year, month, day, date));
  EXPECT_TRUE(TryEncodeTime(hour, minute, second, ms, time));
  return date + time;
}

// The change time given to every write, so repeated builds can be compared byte for byte.
const TDateTime kChanged = At(2026, 12, 14, 9, 30, 15, 250);

// Sets every attribute, most with more decimals than the export keeps, so the rounding shows: East
// 650123.4567 is stored as 650123.457, HRMS 0.0123 as 0.012 and latitude 47.123456789 as
// 47.12345679.
TSurveyPoint MeasuredPoint() {
  TSurveyPoint p;
  p.PName = "P1";
  p.SeqNo = 1;
  p.CodeNumber = 12;
  p.CodeName = "Kerítés sarok";
  p.PType = "Részletpont";
  p.East = 650123.4567;
  p.North = 240987.6543;
  p.Elev = 123.4561;
  p.HasElev = true;
  p.PoleHeight = 1.8;
  p.Lat = 47.123456789;
  p.Lon = 19.987654321;
  p.Alt = 170.1234;
  p.LocalDateTime = At(2026, 5, 4, 10, 11, 12);
  p.UtcDateTime = At(2026, 5, 4, 8, 11, 12);
  p.Solution = "FIX";
  p.HRMS = 0.0123;
  p.VRMS = 0.0187;
  p.PDOP = 1.234;
  p.Epoch = 5;
  p.SatUsed = 14;
  p.SatTracked = 20;
  p.CutoffAngle = 10;
  p.TiltCompensation = "Be";
  p.CorrectionAge = 2;
  p.HasCorrectionAge = true;
  p.BaseName = "GNSSnet";
  p.BaseMountPoint = "RTK3";
  p.BaseLat = 47.5;
  p.BaseLon = 19.25;
  p.BaseAlt = 150.5;
  return p;
}

// A FLOAT check point on P1 (sequence 1) with no correction age. Its differences round to -0.003,
// 0.006 and 0.012, and its verdict text and breach flag are stored unchanged.
TSurveyPoint CheckPoint() {
  TSurveyPoint p = MeasuredPoint();
  p.PName = "E1";
  p.SeqNo = 2;
  p.East = 650123.46;
  p.North = 240987.66;
  p.Solution = "FLOAT";
  p.HasCorrectionAge = false;
  p.IsCheckPoint = true;
  p.StakeoutRefSeq = 1;
  p.StakeoutRefName = "P1";
  p.dEast = -0.0034;
  p.dNorth = 0.0057;
  p.dElev = 0.0121;
  p.QualityBreach = true;
  p.SetQualityVerdict("HRMS > 0.030 m; FLOAT");
  return p;
}

// Only name, code name and EOV position are set. With DatabaseOnly set, every measured attribute
// comes out NULL, the stale Lat included.
TSurveyPoint DatabasePoint() {
  TSurveyPoint p;
  p.PName = "DB1";
  p.SeqNo = 3;
  p.CodeName = "Bevitt";
  p.East = 650200;
  p.North = 241000;
  p.DatabaseOnly = true;
  p.Lat = 47.1;  // a stale value the list does not show either
  return p;
}

TSurveyPointArray SamplePoints() { return {MeasuredPoint(), CheckPoint(), DatabasePoint()}; }

// Perimeter 40.00049 and area 100.1236 read back as 40.0 and 100.124. The ring is the clockwise
// test square, given north before east.
TGisPolygonRowArray SamplePolygons() {
  TGisPolygonRow polygon;
  polygon.ID = 3;
  polygon.Name = "Kert";
  polygon.Description = "Pázsit";
  polygon.Perimeter = 40.00049;
  polygon.Area = 100.1236;
  polygon.Vertices = Vertices(kClockwiseSquare);
  return {polygon};
}

// Sets only what every kind shares; the caller adds Closed, Radius, Text or TextHeight.
TCadEntity Entity(TCadEntityKind kind, std::string layer, uint32_t color, TCadVertexArray vertices) {
  TCadEntity e;
  e.Kind = kind;
  e.LayerName = std::move(layer);
  e.Color = color;
  e.Vertices = std::move(vertices);
  return e;
}

// Four valid entities come first: an open polyline, a closed one, a circle and a text. Then come
// three the export drops: a one-vertex polyline, a blank text and a circle with no radius set. So
// rajz_vonalak gets 3 rows and rajz_feliratok 1.
TCadEntityArray SampleEntities() {
  TCadEntityArray entities;
  entities.push_back(Entity(TCadEntityKind::Polyline, "Út", 0xFFFF0000u,
                            {{240000, 650000, 100}, {240010, 650000, 100.5}, {240010, 650010, 101}}));
  TCadEntity closed = Entity(TCadEntityKind::Polyline, "Épület", 0xFF00FF00u,
                             {{240100, 650100, 0}, {240100, 650110, 0}, {240090, 650110, 0}, {240090, 650100, 0}});
  closed.Closed = true;
  entities.push_back(closed);
  TCadEntity circle = Entity(TCadEntityKind::Circle, "Fa", 0xFF0000FFu, {{240050, 650050, 99}});
  circle.Radius = 2;
  entities.push_back(circle);
  TCadEntity text = Entity(TCadEntityKind::Text, "Felirat", 0xFFFFFFFFu, {{240020, 650030, 98.5}});
  text.Text = "Ház 12";
  text.TextHeight = 0.5;
  entities.push_back(text);
  // What the DXF leaves out is left out here too.
  entities.push_back(Entity(TCadEntityKind::Polyline, "Rossz", 0, {{1, 2, 3}}));
  TCadEntity blank = Entity(TCadEntityKind::Text, "Rossz", 0, {{1, 2, 3}});
  blank.Text = "  ";
  entities.push_back(blank);
  TCadEntity flat = Entity(TCadEntityKind::Circle, "Rossz", 0, {{1, 2, 3}});
  entities.push_back(flat);
  return entities;
}

// ---------------------------------------------------------------- reading back

// A GeoPackage opened read-only through SQLite; values as SQLite prints them,
// NULL as "NULL".
class TGpkgReader {
 public:
  // Opens the file read-only, so reading back can't change it. An open failure fails the test
  // instead of throwing.
  explicit TGpkgReader(const fs::path& file) {
    if (sqlite3_open_v2(PathToUtf8(file).c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
      ADD_FAILURE() << "cannot open " << file;
  }
  ~TGpkgReader() { sqlite3_close(db_); }
  TGpkgReader(const TGpkgReader&) = delete;
  TGpkgReader& operator=(const TGpkgReader&) = delete;

  // Every column is read through sqlite3_column_blob. SQLite turns integers and reals into their
  // text form, and blobs come through whole, NUL bytes included. So each value is the bytes SQLite
  // prints, for example 650200 as "650200.0". A prepare error fails the test and returns no rows.
  std::vector<std::vector<std::string>> Rows(const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return rows;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        if (sqlite3_column_type(st, i) == SQLITE_NULL) {
          row.emplace_back("NULL");
        } else {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_blob(st, i));
          row.emplace_back(text, static_cast<size_t>(sqlite3_column_bytes(st, i)));
        }
      }
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    return rows;
  }
  // Anything other than one row of one column returns a marker string, which then fails the
  // comparison that uses it.
  std::string One(const std::string& sql) {
    const auto rows = Rows(sql);
    return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : std::string("<no single value>");
  }

 private:
  sqlite3* db_ = nullptr;
};

// One row of a table as column name -> value.
std::map<std::string, std::string> RowOf(TGpkgReader& db, const std::string& table, int fid) {
  std::map<std::string, std::string> out;
  const auto names = db.Rows("SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid");
  const auto values = db.Rows("SELECT * FROM \"" + table + "\" WHERE fid = " + std::to_string(fid));
  if (values.size() != 1 || values[0].size() != names.size()) {
    ADD_FAILURE() << table << " has no row " << fid;
    return out;
  }
  for (size_t i = 0; i < names.size(); ++i) out[names[i][0]] = values[0][i];
  return out;
}

// Always uses the same project name, sample data and change time, so every call writes the same
// bytes.
fs::path WriteSample(const fs::path& folder, const std::string& name = "Projekt.gpkg") {
  const fs::path file = folder / name;
  WriteGeoPackage(file, "Kőbánya", SamplePoints(), SamplePolygons(), SampleEntities(), kChanged);
  return file;
}

// ---------------------------------------------------------------- blobs

TBytes BlobHeader(uint8_t flags, const std::vector<double>& envelope) {
  // The header is 'G', 'P', version 0, the flags, the SRS ID as a little-endian int32, then the
  // envelope doubles: 8 bytes plus 8 per value.
  TBytes b = {'G', 'P', 0x00, flags};
  PutLeInt32(b, 23700);
  for (double v : envelope) PutLeDouble(b, v);
  return b;
}

TBytes Concat(TBytes a, const TBytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Builds WKB with little-endian order byte 1, the geometry type, the counts (points of a line;
// rings, then points per ring, for a polygon), then the coordinates.
TBytes Wkb(int32_t type, const std::vector<int32_t>& counts, const std::vector<double>& coordinates) {
  TBytes b = {0x01};
  PutLeInt32(b, type);
  for (int32_t n : counts) PutLeInt32(b, n);
  for (double v : coordinates) PutLeDouble(b, v);
  return b;
}

// Flag bit 0 marks little-endian and bits 1 to 3 give the envelope kind: 0x05 = 1 | 2 << 1 (xyz)
// and 0x03 = 1 | 1 << 1 (xy). The polygon's counts {1, 4} mean one ring of four points. The open
// ring gets its first point repeated, while the closed one isn't doubled.
TEST(GeoPackageBlob, MatchesTheStandardsLayoutExactly) {
  const std::vector<TGeoPackageXyz> line = {{650000, 240000, 100}, {650010.5, 240003, 99.5}, {650004, 239990, 101}};
  const std::vector<TGeoPackageXyz> open = {{10, 20, 0}, {30, 20, 0}, {30, 40, 0}};
  const std::vector<TGeoPackageXyz> closed = {{10, 20, 0}, {30, 20, 0}, {30, 40, 0}, {10, 20, 0}};
  const struct {
    const char* Name;
    std::string Actual;
    TBytes Expected;
  } cases[] = {
      // Flags 0x05: little-endian, envelope minx maxx miny maxy minz maxz.
      {"point", GeoPackagePointZBlob({650000.5, 240000.25, 100.125}),
       Concat(BlobHeader(0x05, {650000.5, 650000.5, 240000.25, 240000.25, 100.125, 100.125}),
              Wkb(1001, {}, {650000.5, 240000.25, 100.125}))},
      {"line", GeoPackageLineStringZBlob(line),
       Concat(BlobHeader(0x05, {650000, 650010.5, 239990, 240003, 99.5, 101}),
              Wkb(1002, {3}, {650000, 240000, 100, 650010.5, 240003, 99.5, 650004, 239990, 101}))},
      // Flags 0x03: little-endian, envelope minx maxx miny maxy; the ring closed.
      {"open ring", GeoPackagePolygonBlob(open),
       Concat(BlobHeader(0x03, {10, 30, 20, 40}), Wkb(3, {1, 4}, {10, 20, 30, 20, 30, 40, 10, 20}))},
      {"closed ring", GeoPackagePolygonBlob(closed),
       Concat(BlobHeader(0x03, {10, 30, 20, 40}), Wkb(3, {1, 4}, {10, 20, 30, 20, 30, 40, 10, 20}))},
      {"other srs", GeoPackagePointZBlob({1, 2, 3}, 4326),
       [] {
         // The same point with SRS 4326 given explicitly; only the header's SRS ID changes.
         TBytes b = {'G', 'P', 0x00, 0x05};
         PutLeInt32(b, 4326);
         for (double v : {1.0, 1.0, 2.0, 2.0, 3.0, 3.0}) PutLeDouble(b, v);
         return Concat(b, Wkb(1001, {}, {1, 2, 3}));
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ToBytes(c.Actual), c.Expected);
  }
}

// Always UTC, with exactly three millisecond digits, zeros included, and a trailing Z. A leap day
// and the last millisecond of a day come out unchanged.
TEST(GeoPackageTimestamp, IsUtcWithMilliseconds) {
  const struct {
    TDateTime Value;
    const char* Text;
  } cases[] = {
      {kChanged, "2026-12-14T09:30:15.250Z"},
      {At(2000, 1, 1, 0, 0, 0), "2000-01-01T00:00:00.000Z"},
      {At(2024, 2, 29, 23, 59, 59, 999), "2024-02-29T23:59:59.999Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(GeoPackageTimestamp(c.Value), c.Text);
}

// ---------------------------------------------------------------- metadata

TEST(GeoPackage, HeaderIdentifiesAGeoPackage13WithFixedPagesAndNoWal) {
  TempDir dir;
  const std::string bytes = ReadFileBytes(WriteSample(dir.path()));
  ASSERT_GT(bytes.size(), 100u);
  // The 16-byte magic ends in a NUL, so the string needs an explicit length.
  EXPECT_EQ(bytes.substr(0, 16), std::string("SQLite format 3\0", 16));
  // Big-endian readers over the header; be32 joins two be16 values, so be32(28) reads bytes 28 to
  // 31.
  auto be16 = [&](size_t at) { return (static_cast<uint8_t>(bytes[at]) << 8) | static_cast<uint8_t>(bytes[at + 1]); };
  auto be32 = [&](size_t at) { return (static_cast<uint32_t>(be16(at)) << 16) | static_cast<uint32_t>(be16(at + 2)); };
  EXPECT_EQ(be16(16), 4096);  // page size
  EXPECT_EQ(bytes[18], 1);    // rollback journal, not WAL
  EXPECT_EQ(bytes[19], 1);
  EXPECT_EQ(be32(28) * 4096u, bytes.size());  // the header's page count is the file's
  EXPECT_EQ(be32(56), 1u);                    // UTF-8
  EXPECT_EQ(be32(60), 10300u);                // user_version
  EXPECT_EQ(be32(68), 0x47504B47u);           // application_id "GPKG"

  TGpkgReader db(dir.path() / "Projekt.gpkg");
  // integrity_check returns the single row "ok" when SQLite finds nothing wrong. foreign_key_check
  // returns no rows when every reference resolves.
  EXPECT_EQ(db.One("PRAGMA integrity_check"), "ok");
  EXPECT_TRUE(db.Rows("PRAGMA foreign_key_check").empty());
}

TEST(GeoPackage, SpatialReferenceSystemsAreTheRequiredOnesAndEov) {
  TempDir dir;
  TGpkgReader db(WriteSample(dir.path()));
  // Sorted by srs_id: the three systems the standard requires (-1, 0 and 4326), then EOV, whose
  // NULL description prints as "NULL".
  const auto rows = db.Rows(
      "SELECT srs_name, srs_id, organization, organization_coordsys_id, description FROM gpkg_spatial_ref_sys "
      "ORDER BY srs_id");
  const std::vector<std::vector<std::string>> expected = {
      {"Undefined Cartesian SRS", "-1", "NONE", "-1", "undefined Cartesian coordinate reference system"},
      {"Undefined geographic SRS", "0", "NONE", "0", "undefined geographic coordinate reference system"},
      {"WGS 84 geodetic", "4326", "EPSG", "4326",
       "longitude/latitude coordinates in decimal degrees on the WGS 84 spheroid"},
      {"HD72 / EOV", "23700", "EPSG", "23700", "NULL"},
  };
  EXPECT_EQ(rows, expected);
  const std::string eov = db.One("SELECT definition FROM gpkg_spatial_ref_sys WHERE srs_id = 23700");
  // rfind from position 0 tests for a prefix: the definition must open with the projected system,
  // its geographic system and datum.
  EXPECT_EQ(eov.rfind("PROJCS[\"HD72 / EOV\",GEOGCS[\"HD72\",DATUM[\"Hungarian_Datum_1972\"", 0), 0u);
  EXPECT_NE(eov.find("PARAMETER[\"false_easting\",650000],PARAMETER[\"false_northing\",200000]"), std::string::npos);
  EXPECT_NE(eov.find("AXIS[\"Easting\",EAST],AXIS[\"Northing\",NORTH],AUTHORITY[\"EPSG\",\"23700\"]]"),
            std::string::npos);
}

// GDAL's own definition is the reference: one that differs makes a GIS
// program show a custom system instead of EPSG:23700.
TEST(GeoPackage, EovDefinitionIsWhatGdalWritesForEpsg23700) {
  // ogr2ogr builds its own GeoPackage from a one-point CSV tagged EPSG:23700. Its whole spatial
  // reference table, definitions included, must equal ours row for row.
  if (RunCommand("command -v ogr2ogr >/dev/null").Status != 0) GTEST_SKIP() << "ogr2ogr is not installed";
  TempDir dir;
  WriteFileAtomic(dir.path() / "p.csv", std::string("x,y\n650000,240000\n"));
  const auto made = RunCommand("cd " + ShellQuote(dir.path().string()) +
                               " && ogr2ogr -f GPKG -a_srs EPSG:23700 -oo X_POSSIBLE_NAMES=x "
                               "-oo Y_POSSIBLE_NAMES=y gdal.gpkg p.csv");
  ASSERT_EQ(made.Status, 0) << made.Output;
  TGpkgReader gdal(dir.path() / "gdal.gpkg");
  TGpkgReader ours(WriteSample(dir.path()));
  const std::string sql = "SELECT * FROM gpkg_spatial_ref_sys ORDER BY srs_id";
  EXPECT_EQ(ours.Rows(sql), gdal.Rows(sql));
}

TEST(GeoPackage, ContentsGeometryColumnsAndExtensionsDescribeEveryTable) {
  TempDir dir;
  TGpkgReader db(WriteSample(dir.path()));
  // Each extent covers its table's geometries. pontok runs from P1's rounded 650123.457 to DB1's
  // 650200. rajz_vonalak runs from the open polyline's corner to the closed one's, with the circle
  // inside. rajz_feliratok is the single text's point.
  const std::vector<std::vector<std::string>> contents = {
      {"pontok", "features", "pontok", "Kőbánya – a koordináta jegyzék pontjai", "2026-12-14T09:30:15.250Z",
       "650123.457", "240987.654", "650200.0", "241000.0", "23700"},
      {"gis_poligonok", "features", "gis_poligonok", "Kőbánya – GIS poligonok", "2026-12-14T09:30:15.250Z", "650000.0",
       "250000.0", "650010.0", "250010.0", "23700"},
      {"rajz_vonalak", "features", "rajz_vonalak", "Kőbánya – a rajz vonalai és körei", "2026-12-14T09:30:15.250Z",
       "650000.0", "240000.0", "650110.0", "240100.0", "23700"},
      {"rajz_feliratok", "features", "rajz_feliratok", "Kőbánya – a rajz feliratai", "2026-12-14T09:30:15.250Z",
       "650030.0", "240020.0", "650030.0", "240020.0", "23700"},
  };
  EXPECT_EQ(db.Rows("SELECT * FROM gpkg_contents ORDER BY rowid"), contents);
  // A z flag of 1 marks tables with heights; the polygon table is 2D.
  const std::vector<std::vector<std::string>> columns = {
      {"pontok", "geom", "POINT", "23700", "1", "0"},
      {"gis_poligonok", "geom", "POLYGON", "23700", "0", "0"},
      {"rajz_vonalak", "geom", "LINESTRING", "23700", "1", "0"},
      {"rajz_feliratok", "geom", "POINT", "23700", "1", "0"},
  };
  EXPECT_EQ(db.Rows("SELECT * FROM gpkg_geometry_columns ORDER BY rowid"), columns);
  for (const auto& row : columns) {
    const std::string& table = row[0];
    SCOPED_TRACE(table);
    // Each table registers the R-tree extension for its geom column.
    EXPECT_EQ(
        db.Rows("SELECT * FROM gpkg_extensions WHERE table_name = '" + table + "'"),
        (std::vector<std::vector<std::string>>{
            {table, "geom", "gpkg_rtree_index", "http://www.geopackage.org/spec120/#extension_rtree", "write-only"}}));
    // The index holds every geometry's box (in single precision, rounded outwards).
    EXPECT_EQ(db.One("SELECT count(*) FROM \"rtree_" + table + "_geom\""),
              db.One("SELECT count(*) FROM \"" + table + "\" WHERE geom IS NOT NULL"));
    // Six triggers per table keep its R-tree in step with inserts, updates and deletes.
    for (const char* suffix : {"insert", "update1", "update2", "update3", "update4", "delete"})
      EXPECT_EQ(db.One("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name = 'rtree_" + table +
                       "_geom_" + suffix + "'"),
                "1")
          << suffix;
  }
  // P1's box must contain its rounded position.
  EXPECT_EQ(db.One("SELECT minx <= 650123.457 AND maxx >= 650123.457 AND miny <= 240987.654 AND "
                   "maxy >= 240987.654 FROM rtree_pontok_geom WHERE id = 1"),
            "1");
  // Nothing but the standard's four tables, the four feature tables, their
  // R-trees (four tables each) and the AUTOINCREMENT counters.
  EXPECT_EQ(db.One("SELECT count(*) FROM sqlite_master WHERE type = 'table'"), std::to_string(4 + 4 + 4 * 4 + 1));
}

// ---------------------------------------------------------------- values

TEST(GeoPackage, PointsCarryTheCoordinateListsValuesRoundedAsItShowsThem) {
  TempDir dir;
  TGpkgReader db(WriteSample(dir.path()));
  EXPECT_EQ(db.One("SELECT count(*) FROM pontok"), "3");
  // P1's row in full: the geometry from the rounded values, the local date and time in separate
  // columns, the UTC time with milliseconds. The check-point columns are NULL, the verdict is
  // empty text and both flags are 0.
  const std::map<std::string, std::string> measured = {
      {"fid", "1"},
      {"geom", ToString(ToBytes(GeoPackagePointZBlob({650123.457, 240987.654, 123.456})))},
      {"sorszam", "1"},
      {"pontszam", "P1"},
      {"kod", "12"},
      {"kodnev", "Kerítés sarok"},
      {"pont_tipusa", "Részletpont"},
      {"eov_y", "650123.457"},
      {"eov_x", "240987.654"},
      {"magassag", "123.456"},
      {"antennamagassag", "1.8"},
      {"wgs84_szelesseg", "47.12345679"},
      {"wgs84_hosszusag", "19.98765432"},
      {"wgs84_magassag", "170.123"},
      {"meres_datuma", "2026-05-04"},
      {"meres_ideje", "10:11:12"},
      {"meres_ideje_utc", "2026-05-04T08:11:12.000Z"},
      {"megoldas", "FIX"},
      {"epochok", "5"},
      {"hrms", "0.012"},
      {"vrms", "0.019"},
      {"pdop", "1.234"},
      {"muholdak_hasznalt", "14"},
      {"muholdak_kovetett", "20"},
      {"elevacios_maszk", "10"},
      {"doleskompenzacio", "Be"},
      {"korrekcio_kora", "2"},
      {"bazis_nev", "GNSSnet"},
      {"bazis_mountpoint", "RTK3"},
      {"bazis_szelesseg", "47.5"},
      {"bazis_hosszusag", "19.25"},
      {"bazis_magassag", "150.5"},
      {"ellenorzo_meres", "0"},
      {"hivatkozott_sorszam", "NULL"},
      {"hivatkozott_pont", "NULL"},
      {"elteres_y", "NULL"},
      {"elteres_x", "NULL"},
      {"elteres_h", "NULL"},
      {"minosites", ""},
      {"tureshatar_tullepes", "0"},
  };
  EXPECT_EQ(RowOf(db, "pontok", 1), measured);

  // Only the columns where E1 differs from P1 are checked.
  auto check = RowOf(db, "pontok", 2);
  const std::map<std::string, std::string> checkPart = {{"pontszam", "E1"},
                                                        {"eov_y", "650123.46"},
                                                        {"korrekcio_kora", "NULL"},
                                                        {"ellenorzo_meres", "1"},
                                                        {"megoldas", "FLOAT"},
                                                        {"hivatkozott_sorszam", "1"},
                                                        {"hivatkozott_pont", "P1"},
                                                        {"elteres_y", "-0.003"},
                                                        {"elteres_x", "0.006"},
                                                        {"elteres_h", "0.012"},
                                                        {"minosites", "HRMS > 0.030 m; FLOAT"},
                                                        {"tureshatar_tullepes", "1"}};
  for (const auto& [name, value] : checkPart) EXPECT_EQ(check[name], value) << name;

  // Known only from the database: no height, no measurement.
  auto stored = RowOf(db, "pontok", 3);
  // The geometry gets Z 0, while magassag stays NULL.
  EXPECT_EQ(stored["geom"], ToString(ToBytes(GeoPackagePointZBlob({650200, 241000, 0}))));
  EXPECT_EQ(stored["eov_y"], "650200.0");
  EXPECT_EQ(stored["magassag"], "NULL");
  EXPECT_EQ(stored["minosites"], "nincs mérés");
  for (const char* empty : {"antennamagassag",
                            "wgs84_szelesseg",
                            "wgs84_hosszusag",
                            "wgs84_magassag",
                            "meres_datuma",
                            "meres_ideje",
                            "meres_ideje_utc",
                            "megoldas",
                            "epochok",
                            "hrms",
                            "vrms",
                            "pdop",
                            "muholdak_hasznalt",
                            "muholdak_kovetett",
                            "elevacios_maszk",
                            "doleskompenzacio",
                            "korrekcio_kora",
                            "bazis_nev",
                            "bazis_mountpoint",
                            "bazis_szelesseg",
                            "bazis_hosszusag",
                            "bazis_magassag"})
    EXPECT_EQ(stored[empty], "NULL") << empty;

  // Numbers are stored as numbers.
  EXPECT_EQ(db.One("SELECT typeof(eov_y) || typeof(sorszam) || typeof(pontszam) FROM pontok WHERE fid = 1"),
            "realintegertext");
}

TEST(GeoPackage, PolygonsAndDrawingKeepTheirAttributes) {
  TempDir dir;
  TGpkgReader db(WriteSample(dir.path()));
  // fid counts from 1 in write order, while azonosito keeps the polygon's ID 3.
  const std::vector<std::vector<std::string>> polygons = {{"1", "3", "Kert", "Pázsit", "40.0", "100.124"}};
  EXPECT_EQ(db.Rows("SELECT fid, azonosito, nev, leiras, kerulet, terulet FROM gis_poligonok"), polygons);
  // The ring is written as east, north: the sample's (N 250010, E 650000) becomes (650000,
  // 250010), with no Z.
  const std::vector<TGeoPackageXyz> ring = {
      {650000, 250000, 0}, {650000, 250010, 0}, {650010, 250010, 0}, {650010, 250000, 0}};
  EXPECT_EQ(db.One("SELECT geom FROM gis_poligonok"), GeoPackagePolygonBlob(ring));

  // szin is "#RRGGBB" from the colour's low 24 bits, and dxf_szin is 1, 3, 5, or 7 for the white
  // text. The circle is written as a closed line string, and its radius goes in sugar.
  const std::vector<std::vector<std::string>> lines = {
      {"1", "Út", "#FF0000", "1", "vonallánc", "0", "NULL"},
      {"2", "Épület", "#00FF00", "3", "vonallánc", "1", "NULL"},
      {"3", "Fa", "#0000FF", "5", "kör", "1", "2.0"},
  };
  EXPECT_EQ(db.Rows("SELECT fid, reteg, szin, dxf_szin, alak, zart, sugar FROM rajz_vonalak"), lines);
  const std::vector<TGeoPackageXyz> open = {{650000, 240000, 100}, {650000, 240010, 100.5}, {650010, 240010, 101}};
  EXPECT_EQ(db.One("SELECT geom FROM rajz_vonalak WHERE fid = 1"), GeoPackageLineStringZBlob(open));
  // The closed polyline repeats its first vertex at the end, so 4 vertices become 5.
  const std::vector<TGeoPackageXyz> closed = {
      {650100, 240100, 0}, {650110, 240100, 0}, {650110, 240090, 0}, {650100, 240090, 0}, {650100, 240100, 0}};
  EXPECT_EQ(db.One("SELECT geom FROM rajz_vonalak WHERE fid = 2"), GeoPackageLineStringZBlob(closed));
  // The circle: kCircleSegments pieces from due east, counter-clockwise, closed, on the centre's height.
  const std::string circle = db.One("SELECT geom FROM rajz_vonalak WHERE fid = 3");
  // The header is 8 bytes plus 48 for an xyz envelope. The WKB order byte, type and point count
  // come before the first coordinate.
  constexpr size_t kHeader = 8 + 48, kWkbStart = 1 + 4 + 4;
  // kCircleSegments pieces need kCircleSegments + 1 points of 24 bytes each, the last repeating
  // the first.
  ASSERT_EQ(circle.size(), kHeader + kWkbStart + (kCircleSegments + 1) * 24u);
  auto coordinate = [&](size_t vertex, size_t axis) {
    double v = 0;
    std::memcpy(&v, circle.data() + kHeader + kWkbStart + vertex * 24 + axis * 8, 8);
    return v;
  };
  // Radius 2 around (650050, 240050): the first point lies due east at 650052. Index
  // kCircleSegments / 4 is a quarter turn, due north at 240052, when kCircleSegments is a multiple
  // of 4.
  EXPECT_EQ(coordinate(0, 0), 650052.0);
  EXPECT_EQ(coordinate(0, 1), 240050.0);
  EXPECT_EQ(coordinate(kCircleSegments / 4, 0), 650050.0);
  EXPECT_EQ(coordinate(kCircleSegments / 4, 1), 240052.0);
  EXPECT_EQ(coordinate(kCircleSegments, 0), 650052.0);
  EXPECT_EQ(coordinate(kCircleSegments / 2, 2), 99.0);

  const std::vector<std::vector<std::string>> texts = {{"1", "Felirat", "#FFFFFF", "7", "Ház 12", "0.5"}};
  EXPECT_EQ(db.Rows("SELECT fid, reteg, szin, dxf_szin, felirat, betumagassag FROM rajz_feliratok"), texts);
  EXPECT_EQ(db.One("SELECT geom FROM rajz_feliratok"), GeoPackagePointZBlob({650030, 240020, 98.5}));
}

// Each case puts the same text into the point name and code, the polygon name, a layer, a text and
// the project name. NUL, control bytes and each invalid or overlong UTF-8 byte become the same
// three replacement bytes. Line breaks and tabs are kept here, unlike in the GeoEasy files.
TEST(GeoPackage, HostileTextIsStoredCleanedAndNeverBreaksTheFile) {
  const struct {
    const char* Name;
    std::string Input;
    std::string Stored;
  } cases[] = {
      {"quotes", "a'b\"c", "a'b\"c"},
      {"sql", "x'); DROP TABLE pontok; --", "x'); DROP TABLE pontok; --"},
      {"nul", std::string("el\0ső", 6), "el\xEF\xBF\xBDső"},
      {"control", "a\x01z", "a\xEF\xBF\xBDz"},
      {"broken utf-8", "hib\xFFs\xC3", "hib\xEF\xBF\xBDs\xEF\xBF\xBD"},
      {"overlong", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"line breaks kept", "két\r\nsor\tés", "két\r\nsor\tés"},
      {"accents", "Őrház ű", "Őrház ű"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSurveyPoint p = MeasuredPoint();
    p.PName = c.Input;
    p.CodeName = c.Input;
    TGisPolygonRowArray polygons = SamplePolygons();
    polygons[0].Name = c.Input;
    TCadEntityArray entities = SampleEntities();
    entities[0].LayerName = c.Input;
    entities[3].Text = c.Input + "!";
    TempDir dir;
    const fs::path file = dir.path() / "h.gpkg";
    WriteGeoPackage(file, c.Input, {p}, polygons, entities, kChanged);
    TGpkgReader db(file);
    EXPECT_EQ(db.One("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(db.One("SELECT pontszam FROM pontok"), c.Stored);
    EXPECT_EQ(db.One("SELECT kodnev FROM pontok"), c.Stored);
    EXPECT_EQ(db.One("SELECT nev FROM gis_poligonok"), c.Stored);
    // A layer name that is blank after trimming is stored as "0". No case here is blank, so this
    // compares against c.Stored.
    EXPECT_EQ(db.One("SELECT reteg FROM rajz_vonalak WHERE fid = 1"), TrimView(c.Stored).empty() ? "0" : c.Stored);
    EXPECT_EQ(db.One("SELECT felirat FROM rajz_feliratok"), c.Stored + "!");
    EXPECT_EQ(db.One("SELECT description FROM gpkg_contents WHERE table_name = 'pontok'"),
              c.Stored + " – a koordináta jegyzék pontjai");
    // The table count stays 25, so the SQL-like text created and dropped nothing.
    EXPECT_EQ(db.One("SELECT count(*) FROM sqlite_master WHERE type = 'table'"), "25");
  }
}

// Every table exists with no rows and NULL extents. With an empty project name the description has
// no name and no dash before it.
TEST(GeoPackage, EmptyInputsGiveEveryTableWithoutRows) {
  TempDir dir;
  const fs::path file = dir.path() / "ures.gpkg";
  WriteGeoPackage(file, "", {}, {}, {}, kChanged);
  TGpkgReader db(file);
  EXPECT_EQ(db.One("PRAGMA integrity_check"), "ok");
  const std::vector<std::vector<std::string>> contents = {
      {"pontok", "NULL", "NULL", "NULL", "NULL"},
      {"gis_poligonok", "NULL", "NULL", "NULL", "NULL"},
      {"rajz_vonalak", "NULL", "NULL", "NULL", "NULL"},
      {"rajz_feliratok", "NULL", "NULL", "NULL", "NULL"},
  };
  EXPECT_EQ(db.Rows("SELECT table_name, min_x, min_y, max_x, max_y FROM gpkg_contents ORDER BY rowid"), contents);
  EXPECT_EQ(db.One("SELECT description FROM gpkg_contents WHERE table_name = 'pontok'"),
            "a koordináta jegyzék pontjai");
  for (const char* table : {"pontok", "gis_poligonok", "rajz_vonalak", "rajz_feliratok"})
    EXPECT_EQ(db.One(std::string("SELECT count(*) FROM ") + table), "0") << table;
}

// The NaN East leaves the first point's geometry and eov_y NULL, and the infinite HRMS is stored
// as NULL, but the row stays. Only the finite point gets an R-tree entry. The polyline with a NaN
// vertex height is dropped, leaving 2 line rows.
TEST(GeoPackage, NonFiniteCoordinatesGiveNoGeometryInsteadOfAWrongPlace) {
  TSurveyPoint p = MeasuredPoint();
  p.East = std::numeric_limits<double>::quiet_NaN();
  p.HRMS = std::numeric_limits<double>::infinity();
  TCadEntityArray entities = SampleEntities();
  entities[0].Vertices[1].Elev = std::numeric_limits<double>::quiet_NaN();
  TempDir dir;
  const fs::path file = dir.path() / "nan.gpkg";
  WriteGeoPackage(file, "P", {p, MeasuredPoint()}, {}, entities, kChanged);
  TGpkgReader db(file);
  EXPECT_EQ(db.Rows("SELECT fid, geom IS NULL, eov_y, hrms FROM pontok"),
            (std::vector<std::vector<std::string>>{{"1", "1", "NULL", "NULL"}, {"2", "0", "650123.457", "0.012"}}));
  EXPECT_EQ(db.One("SELECT count(*) FROM rtree_pontok_geom"), "1");
  EXPECT_EQ(db.One("SELECT count(*) FROM rajz_vonalak"), "2");
}

// ---------------------------------------------------------------- same bytes

TEST(GeoPackage, SameInputsGiveTheSameBytes) {
  // Two files written separately and the in-memory build must all match. A later change time gives
  // a file of the same size with different bytes.
  TempDir dir;
  const std::string first = ReadFileBytes(WriteSample(dir.path(), "a.gpkg"));
  const std::string second = ReadFileBytes(WriteSample(dir.path(), "b.gpkg"));
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, BuildGeoPackage("Kőbánya", SamplePoints(), SamplePolygons(), SampleEntities(), kChanged));
  // The time of the change is the one thing that differs for another time.
  const std::string later =
      BuildGeoPackage("Kőbánya", SamplePoints(), SamplePolygons(), SampleEntities(), kChanged + 1);
  ASSERT_EQ(later.size(), first.size());
  EXPECT_NE(later, first);
}

// The sample file's size and FNV-1a hash as the Linux build writes it; the
// Windows build, with SQLite built from the same sources, must match. The
// SQLite version the header names (offset 96) is left out of the hash.
constexpr size_t kSampleFileSize = 126976;
constexpr uint64_t kSampleFileHash = 17759356463331141181ull;

TEST(GeoPackage, SampleFileHasTheBytesOfEverySystem) {
  std::string bytes = BuildGeoPackage("Kőbánya", SamplePoints(), SamplePolygons(), SampleEntities(), kChanged);
  ASSERT_GT(bytes.size(), 100u);
  // The 4 bytes from offset 96 are zeroed before hashing.
  std::fill_n(bytes.begin() + 96, 4, '\0');
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  // FNV-1a over every byte: XOR the byte in, then multiply by the 64-bit FNV prime, wrapping
  // modulo 2^64.
  for (char c : bytes) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  EXPECT_EQ(bytes.size(), kSampleFileSize);
  EXPECT_EQ(hash, kSampleFileHash);
}

// ---------------------------------------------------------------- writing

TEST(GeoPackage, ReplacesAnExistingFileAndLeavesNoTemporaryFile) {
  // An existing file with other content is replaced. Afterwards the folder holds only that file,
  // so the write left no temporary file.
  TempDir dir;
  const fs::path file = dir.path() / "Projekt.gpkg";
  WriteFileAtomic(file, std::string("régi tartalom"));
  WriteSample(dir.path());
  EXPECT_EQ(ReadFileBytes(file),
            BuildGeoPackage("Kőbánya", SamplePoints(), SamplePolygons(), SampleEntities(), kChanged));
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

// A missing folder and a regular file used as a folder both throw TFileError and leave no target.
// The test folder still holds only "fajl" afterwards.
TEST(GeoPackage, UnwritableTargetThrowsAndLeavesNothing) {
  TempDir dir;
  WriteFileAtomic(dir.path() / "fajl", std::string("x"));
  const struct {
    const char* Name;
    fs::path Folder;
  } cases[] = {
      {"missing folder", dir.path() / "nincs"},
      {"a file as folder", dir.path() / "fajl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_THROW(WriteSample(c.Folder), TFileError);
    EXPECT_FALSE(fs::exists(c.Folder / "Projekt.gpkg"));
  }
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

#ifndef _WIN32
TEST(GeoPackage, ReadOnlyFolderThrowsAndKeepsTheOldFile) {
  TempDir dir;
  const fs::path folder = dir.path() / "ro";
  fs::create_directory(folder);
  WriteFileAtomic(folder / "Projekt.gpkg", std::string("régi"));
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  // A superuser can still write after chmod, so the checks run only when access reports the folder
  // as unwritable.
  const bool stillWritable = ::access(folder.c_str(), W_OK) == 0;  // a superuser writes anyway
  if (!stillWritable) {
    EXPECT_THROW(WriteSample(folder), TFileError);
    EXPECT_EQ(ReadFileBytes(folder / "Projekt.gpkg"), "régi");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++entries;
    EXPECT_EQ(entries, 1u);
  }
  ::chmod(folder.c_str(), 0755);
  // Write permission is restored on both paths before this skip returns, so the folder and its
  // file can be removed.
  if (stillWritable) GTEST_SKIP() << "the folder stays writable for this user";
}
#endif

// Only checks that the message names the file.
TEST(GeoPackage, FailureMessageIsHungarianAndNamesTheFile) {
  TempDir dir;
  const fs::path file = dir.path() / "nincs" / "Projekt.gpkg";
  try {
    WriteGeoPackage(file, "P", {}, {}, {}, kChanged);
    FAIL() << "no error";
  } catch (const TFileError& e) {
    EXPECT_NE(std::string(e.what()).find("Projekt.gpkg"), std::string::npos) << e.what();
  }
}

// ---------------------------------------------------------------- GDAL reads it back

bool NoComplaint(const std::string& output) {
  // A case-sensitive substring search: "ERROR", "Warning" or "warning" anywhere in the output
  // counts as a complaint.
  for (const char* bad : {"ERROR", "Warning", "warning"})
    if (output.find(bad) != std::string::npos) return false;
  return true;
}

TEST(GeoPackage, OgrinfoReportsEveryLayerWithEovAndItsFeatureCount) {
  if (!HaveOgrInfo()) GTEST_SKIP() << "ogrinfo is not installed";
  TempDir dir;
  const fs::path file = WriteSample(dir.path());
  // -ro opens read-only, -al lists all layers and -so prints only each layer's summary.
  const auto r = RunCommand("ogrinfo -ro -al -so " + ShellQuote(file.string()));
  ASSERT_EQ(r.Status, 0) << r.Output;
  EXPECT_TRUE(NoComplaint(r.Output)) << r.Output;
  const struct {
    const char* Layer;
    const char* Summary;
  } layers[] = {
      {"pontok", "Geometry: 3D Point\nFeature Count: 3\n"},
      {"gis_poligonok", "Geometry: Polygon\nFeature Count: 1\n"},
      {"rajz_vonalak", "Geometry: 3D Line String\nFeature Count: 3\n"},
      {"rajz_feliratok", "Geometry: 3D Point\nFeature Count: 1\n"},
  };
  const std::string& out = r.Output;
  for (const auto& layer : layers) {
    SCOPED_TRACE(layer.Layer);
    // A layer's part runs from its heading to the next "Layer name:". For the last layer, find
    // returns npos and substr takes the rest of the output.
    const size_t start = out.find("Layer name: " + std::string(layer.Layer) + "\n");
    ASSERT_NE(start, std::string::npos) << out;
    const std::string part = out.substr(start, out.find("Layer name:", start + 1) - start);
    for (const char* want : {layer.Summary, "ID[\"EPSG\",23700]]", "PROJCRS[\"HD72 / EOV\"",
                             "Data axis to CRS axis mapping: 1,2", "FID Column = fid", "Geometry Column = geom"})
      EXPECT_NE(part.find(want), std::string::npos) << want << "\n" << part;
  }
  // These lines are searched in the whole output, not in one layer's part.
  for (const char* want : {"DESCRIPTION=Kőbánya – a koordináta jegyzék pontjai", "meres_ideje_utc: DateTime",
                           "ellenorzo_meres: Integer(Boolean)", "eov_y: Real", "pontszam: String",
                           "Extent: (650123.457000, 240987.654000) - (650200.000000, 241000.000000)"})
    EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
  size_t count = 0;
  // Exactly four sections: no other table shows up as a layer.
  for (size_t at = out.find("Layer name:"); at != std::string::npos; at = out.find("Layer name:", at + 1)) ++count;
  EXPECT_EQ(count, 4u);
}

TEST(GeoPackage, OgrinfoReadsTheFeaturesValues) {
  if (!HaveOgrInfo()) GTEST_SKIP() << "ogrinfo is not installed";
  TempDir dir;
  const fs::path file = WriteSample(dir.path());
  const struct {
    const char* Layer;
    std::vector<const char*> Want;
  } cases[] = {
      {"pontok",
       {"pontszam (String) = P1", "kodnev (String) = Kerítés sarok", "eov_y (Real) = 650123.457",
        "wgs84_szelesseg (Real) = 47.12345679", "meres_ideje_utc (DateTime) = 2026/05/04 08:11:12+00",
        "POINT Z (650123.457 240987.654 123.456)", "ellenorzo_meres (Integer(Boolean)) = 1",
        "minosites (String) = nincs mérés", "magassag (Real) = (null)", "POINT Z (650200 241000 0)"}},
      {"gis_poligonok",
       {"nev (String) = Kert", "terulet (Real) = 100.124",
        "POLYGON ((650000 250000,650000 250010,650010 250010,650010 250000,650000 250000))"}},
      {"rajz_vonalak",
       {"reteg (String) = Út", "LINESTRING Z (650000 240000 100,650000 240010 100.5,650010 240010 101)",
        "alak (String) = kör", "sugar (Real) = 2"}},
      {"rajz_feliratok", {"felirat (String) = Ház 12", "POINT Z (650030 240020 98.5)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Layer);
    // Without -so, ogrinfo prints every feature with its attribute values and WKT geometry.
    const auto r = RunCommand("ogrinfo -ro " + ShellQuote(file.string()) + " " + c.Layer);
    ASSERT_EQ(r.Status, 0) << r.Output;
    EXPECT_TRUE(NoComplaint(r.Output)) << r.Output;
    for (const char* want : c.Want) EXPECT_NE(r.Output.find(want), std::string::npos) << want << "\n" << r.Output;
  }
}

TEST(GeoPackage, EmptyFileReadsWithoutComplaint) {
  if (!HaveOgrInfo()) GTEST_SKIP() << "ogrinfo is not installed";
  TempDir dir;
  const fs::path file = dir.path() / "ures.gpkg";
  WriteGeoPackage(file, "", {}, {}, {}, kChanged);
  const auto r = RunCommand("ogrinfo -ro -al -so " + ShellQuote(file.string()));
  ASSERT_EQ(r.Status, 0) << r.Output;
  EXPECT_TRUE(NoComplaint(r.Output)) << r.Output;
  size_t empty = 0;
  for (size_t at = r.Output.find("Feature Count: 0"); at != std::string::npos;
       at = r.Output.find("Feature Count: 0", at + 1))
    ++empty;
  EXPECT_EQ(empty, 4u) << r.Output;
}

// GDAL's own checker of the standard's requirements.
TEST(GeoPackage, GdalsValidatorFindsNothingWrong) {
  const std::string validator = "/usr/lib/python3/dist-packages/osgeo_utils/samples/validate_gpkg.py";
  // Both the sample and the empty file must pass with status 0 and no complaint in the output.
  if (!fs::exists(validator) || RunCommand("/usr/bin/python3 -c 'import osgeo.ogr' >/dev/null").Status != 0)
    GTEST_SKIP() << "GDAL's Python GeoPackage validator is not installed";
  TempDir dir;
  const fs::path empty = dir.path() / "ures.gpkg";
  WriteGeoPackage(empty, "", {}, {}, {}, kChanged);
  for (const fs::path& file : {WriteSample(dir.path()), empty}) {
    SCOPED_TRACE(file.string());
    const auto r = RunCommand("/usr/bin/python3 " + validator + " " + ShellQuote(file.string()));
    EXPECT_EQ(r.Status, 0) << r.Output;
    EXPECT_TRUE(NoComplaint(r.Output)) << r.Output;
  }
}

// The R-tree triggers run where the ST_ functions exist (GDAL registers them):
// moving a point moves its box, deleting it removes the box.
TEST(GeoPackage, RtreeTriggersKeepTheIndexInStepWhenGdalEdits) {
  if (!HaveOgrInfo()) GTEST_SKIP() << "ogrinfo is not installed";
  TempDir dir;
  const fs::path file = WriteSample(dir.path());
  // The UPDATE gives fid 1 the geometry of fid 3 and the DELETE removes fid 2, both through GDAL's
  // connection, where the triggers' ST_ functions exist.
  for (const char* sql : {"UPDATE pontok SET geom = (SELECT geom FROM pontok WHERE fid = 3) WHERE fid = 1",
                          "DELETE FROM pontok WHERE fid = 2"}) {
    const auto r = RunCommand("ogrinfo " + ShellQuote(file.string()) + " -sql " + ShellQuote(sql));
    ASSERT_EQ(r.Status, 0) << r.Output;
    EXPECT_TRUE(NoComplaint(r.Output)) << r.Output;
  }
  TGpkgReader db(file);
  // Box 1 now contains x 650200, box 2 is gone and box 3 is unchanged.
  EXPECT_EQ(db.Rows("SELECT id, minx <= 650200 AND maxx >= 650200 FROM rtree_pontok_geom ORDER BY id"),
            (std::vector<std::vector<std::string>>{{"1", "1"}, {"3", "1"}}));
}

// columns × rows points on a 1 m grid, filled column by column. SeqNo and the name "G<n>" count
// from 1, with East 650000 + i and North 240000 + j.
TSurveyPointArray GridPoints(int columns, int rows) {
  TSurveyPointArray points;
  for (int i = 0; i < columns; ++i)
    for (int j = 0; j < rows; ++j) {
      TSurveyPoint p = MeasuredPoint();
      p.SeqNo = static_cast<int32_t>(points.size()) + 1;
      p.PName = "G" + std::to_string(p.SeqNo);
      p.East = 650000 + i;
      p.North = 240000 + j;
      points.push_back(p);
    }
  return points;
}

// Thousands of points fill an R-tree of several levels; GDAL's spatial
// filter goes through it and must find exactly the points in the box.
TEST(GeoPackage, OgrinfoSpatialFilterFindsThePointsThroughTheRtree) {
  if (!HaveOgrInfo()) GTEST_SKIP() << "ogrinfo is not installed";
  TempDir dir;
  const fs::path file = dir.path() / "racs.gpkg";
  // 100 × 50 = 5000 points; the file and the in-memory build must match here too.
  WriteGeoPackage(file, "Rács", GridPoints(100, 50), {}, {}, kChanged);
  EXPECT_EQ(ReadFileBytes(file), BuildGeoPackage("Rács", GridPoints(100, 50), {}, {}, kChanged));
  {
    TGpkgReader db(file);
    EXPECT_EQ(db.One("SELECT count(*) FROM rtree_pontok_geom"), "5000");
    // A node number above 1 means the tree has more than its root node.
    EXPECT_EQ(db.One("SELECT max(nodeno) > 1 FROM rtree_pontok_geom_node"), "1");
  }
  // The first box spans x 650010.5 to 650020.5 (columns 11 to 20) and y 240010.5 to 240015.5 (rows
  // 11 to 15), giving 10 × 5 = 50 points. The second box lies wholly outside the grid, and the
  // third contains all of it.
  const struct {
    const char* Box;
    const char* Count;
  } cases[] = {
      {"650010.5 240010.5 650020.5 240015.5", "Feature Count: 50\n"},
      {"649000 239000 649500 239500", "Feature Count: 0\n"},
      {"649000 239000 651000 241000", "Feature Count: 5000\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Box);
    const auto r =
        RunCommand("ogrinfo -ro -so -spat " + std::string(c.Box) + " " + ShellQuote(file.string()) + " pontok");
    ASSERT_EQ(r.Status, 0) << r.Output;
    EXPECT_TRUE(NoComplaint(r.Output)) << r.Output;
    EXPECT_NE(r.Output.find(c.Count), std::string::npos) << r.Output;
  }
}

// GDAL's CSV of the sample's layers, checked value by value against the
// inputs above: the list's rounding, empty cells for NULL, booleans as 0/1.
const std::vector<std::string> kPointCsv = {
    "WKT,sorszam,pontszam,kod,kodnev,pont_tipusa,eov_y,eov_x,magassag,antennamagassag,wgs84_szelesseg,wgs84_hosszusag,"
    "wgs84_magassag,meres_datuma,meres_ideje,meres_ideje_utc,megoldas,epochok,hrms,vrms,pdop,muholdak_hasznalt,"
    "muholdak_kovetett,elevacios_maszk,doleskompenzacio,korrekcio_kora,bazis_nev,bazis_mountpoint,bazis_szelesseg,"
    "bazis_hosszusag,bazis_magassag,ellenorzo_meres,hivatkozott_sorszam,hivatkozott_pont,elteres_y,elteres_x,elteres_h,"
    "minosites,tureshatar_tullepes",
    "\"POINT Z (650123.457 240987.654 123.456)\",\"1\",P1,\"12\",Kerítés "
    "sarok,Részletpont,650123.457,240987.654,123.456,1.8,47.12345679,19.98765432,170.123,2026-05-04,10:11:12,2026/05/"
    "04 "
    "08:11:12+00,FIX,\"5\",0.012,0.019,1.234,\"14\",\"20\",\"10\",Be,\"2\",GNSSnet,RTK3,47.5,19.25,150.5,\"0\",,,,,,,"
    "\"0\"",
    "\"POINT Z (650123.46 240987.66 123.456)\",\"2\",E1,\"12\",Kerítés "
    "sarok,Részletpont,650123.46,240987.66,123.456,1.8,47.12345679,19.98765432,170.123,2026-05-04,10:11:12,2026/05/04 "
    "08:11:12+00,FLOAT,\"5\",0.012,0.019,1.234,\"14\",\"20\",\"10\",Be,,GNSSnet,RTK3,47.5,19.25,150.5,\"1\",\"1\",P1,-"
    "0.003,0.006,0.012,\"HRMS > 0.030 m; FLOAT\",\"1\"",
    "\"POINT Z (650200 241000 0)\",\"3\",DB1,\"0\",Bevitt,,650200,241000,,,,,,,,,,,,,,,,,,,,,,,,\"0\",,,,,,nincs "
    "mérés,\"0\"",
};
// The perimeter 40.0 prints as 40, and the WKT closes the ring by repeating its first vertex.
const std::vector<std::string> kPolygonCsv = {
    "WKT,azonosito,nev,leiras,kerulet,terulet",
    "\"POLYGON ((650000 250000,650000 250010,650010 250010,650010 250000,650000 "
    "250000))\",\"3\",Kert,Pázsit,40,100.124",
};
const std::vector<std::string> kTextCsv = {
    "WKT,reteg,szin,dxf_szin,felirat,betumagassag",
    "\"POINT Z (650030 240020 98.5)\",Felirat,#FFFFFF,\"7\",Ház 12,0.5",
};

// Every attribute value survives a conversion by GDAL into a CSV file.
TEST(GeoPackage, Ogr2ogrCsvKeepsEveryAttributeValue) {
  // Each layer goes to its own CSV with WKT in the first column. The whole file must equal the
  // expected lines, each ending in a line feed.
  if (RunCommand("command -v ogr2ogr >/dev/null").Status != 0) GTEST_SKIP() << "ogr2ogr is not installed";
  TempDir dir;
  const fs::path file = WriteSample(dir.path());
  const struct {
    const char* Layer;
    std::vector<std::string> Lines;
  } cases[] = {
      {"pontok", kPointCsv},
      {"gis_poligonok", kPolygonCsv},
      {"rajz_feliratok", kTextCsv},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Layer);
    const fs::path csv = dir.path() / (std::string(c.Layer) + ".csv");
    const auto r = RunCommand("ogr2ogr -f CSV -lco GEOMETRY=AS_WKT " + ShellQuote(csv.string()) + " " +
                              ShellQuote(file.string()) + " " + c.Layer);
    ASSERT_EQ(r.Status, 0) << r.Output;
    EXPECT_TRUE(NoComplaint(r.Output)) << r.Output;
    std::string expected;
    for (const std::string& line : c.Lines) expected += line + "\n";
    EXPECT_EQ(ReadFileBytes(csv), expected);
  }
}

}  // namespace
}  // namespace velmaro
