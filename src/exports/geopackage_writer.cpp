#include "exports/geopackage_writer.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <variant>
#include <vector>

#include "common/byte_order.hpp"
#include "common/clean_text.hpp"
#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "common/text.hpp"
#include "exports/dxf_writer.hpp"

namespace velmaro {

namespace {

// ---------------------------------------------------------------- geometry blobs

// The GeoPackage binary header: "GP", version 0, the flags, the srs_id.
constexpr uint8_t kBlobVersion = 0;
// Bit 0 of the flags byte gives the byte order. AppendBlobHeader shifts the envelope kind left by
// one into the bits above it.
constexpr uint8_t kFlagLittleEndian = 0x01;
constexpr uint8_t kEnvelopeXy = 1;   // minx, maxx, miny, maxy
constexpr uint8_t kEnvelopeXyz = 2;  // and minz, maxz
constexpr uint8_t kWkbLittleEndian = 1;
constexpr uint32_t kWkbPolygon = 3;
// ISO WKB marks a Z geometry as 1000 plus the base type (Point 1, LineString 2). The polygon is
// written as plain 2D.
constexpr uint32_t kWkbPointZ = 1001;
constexpr uint32_t kWkbLineStringZ = 1002;

struct TEnvelope {
  double MinX = 0, MaxX = 0, MinY = 0, MaxY = 0, MinZ = 0, MaxZ = 0;
};

// The first point seeds every bound. An empty span leaves the envelope all zeros.
TEnvelope EnvelopeOf(std::span<const TGeoPackageXyz> points) {
  TEnvelope e;
  bool first = true;
  for (const TGeoPackageXyz& p : points) {
    if (first) {
      e = {p.X, p.X, p.Y, p.Y, p.Z, p.Z};
      first = false;
      continue;
    }
    e.MinX = std::min(e.MinX, p.X);
    e.MaxX = std::max(e.MaxX, p.X);
    e.MinY = std::min(e.MinY, p.Y);
    e.MaxY = std::max(e.MaxY, p.Y);
    e.MinZ = std::min(e.MinZ, p.Z);
    e.MaxZ = std::max(e.MaxZ, p.Z);
  }
  return e;
}

void AppendBlobHeader(std::string& out, int32_t srsId, uint8_t envelopeKind, const TEnvelope& e) {
  out += 'G';
  out += 'P';
  out += static_cast<char>(kBlobVersion);
  // Example: an XYZ envelope gives 0x01 | (2 << 1) = 0x05.
  out += static_cast<char>(kFlagLittleEndian | (envelopeKind << 1));
  bytes::AppendInt32LE(out, srsId);
  // The header stores minx, maxx, miny, maxy in that order, not as min/max pairs per corner.
  for (double v : {e.MinX, e.MaxX, e.MinY, e.MaxY}) bytes::AppendDoubleLE(out, v);
  if (envelopeKind == kEnvelopeXyz) {
    bytes::AppendDoubleLE(out, e.MinZ);
    bytes::AppendDoubleLE(out, e.MaxZ);
  }
}

void AppendWkbStart(std::string& out, uint32_t type) {
  out += static_cast<char>(kWkbLittleEndian);
  bytes::AppendUInt32LE(out, type);
}

uint32_t CountOf(size_t n) {
  // WKB counts are 32-bit unsigned, so a larger vertex count cannot be written.
  if (n > 0xFFFFFFFFu) throw TAppError("A GeoPackage-be írt alakzat túl sok pontból áll.");
  return static_cast<uint32_t>(n);
}

// Only X and Y are compared. Two points that differ in Z alone count as the same place when
// closing a ring or line.
bool SamePlace(const TGeoPackageXyz& a, const TGeoPackageXyz& b) { return a.X == b.X && a.Y == b.Y; }

// ---------------------------------------------------------------- values

// Text as the documents print it: UTF-8, what cannot be printed as U+FFFD
// (also NUL, which would otherwise cut the value short for some readers).
std::string CleanText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  ForEachTextChar(text, [&](std::string_view bytes, TTextCharKind kind) {
    // Space characters are kept byte for byte here, so tabs and line breaks stay.
    // CleanExchangeText instead turns them into a blank.
    if (kind == TTextCharKind::Printable || kind == TTextCharKind::Space)
      out.append(bytes);
    else
      out.append(kReplacementCharacter);
  });
  return out;
}

// A value rounded to `decimals` exactly as the documents and the DXF print it
// (FormatFixed), so the file holds the number the list shows; the decimal text
// read back gives the same double on every system.
double Rounded(double value, int decimals) {
  // NaN and infinity pass through unchanged; callers turn them into NULL or a row without
  // geometry.
  if (!std::isfinite(value)) return value;
  std::array<char, kFixedTextMax> text;
  char* const end = FormatFixedTo(text.data(), value, decimals);
  double out = 0;
  // Example: 1.23456 with 3 decimals prints as "1.235" and parses back to the double nearest
  // 1.235.
  TryParseFloat(std::string_view(text.data(), static_cast<size_t>(end - text.data())), out);
  return out;
}

constexpr int kMetreDecimals = 3;
constexpr int kDegreeDecimals = 8;

TGeoPackageXyz RoundedXyz(double east, double north, double elev) {
  return {Rounded(east, kMetreDecimals), Rounded(north, kMetreDecimals), Rounded(elev, kMetreDecimals)};
}

using TSqlValue = std::variant<std::monostate, int64_t, double, std::string>;

TSqlValue Real(double value, int decimals) {
  // A non-finite value is stored as NULL rather than as a number.
  if (!std::isfinite(value)) return std::monostate{};
  return Rounded(value, decimals);
}
TSqlValue Int(int64_t value) { return value; }
// GeoPackage stores BOOLEAN as an integer, 0 or 1.
TSqlValue Bool(bool value) { return int64_t{value ? 1 : 0}; }
TSqlValue Text(std::string_view text) { return CleanText(text); }
TSqlValue Null() { return std::monostate{}; }

std::string ColorText(uint32_t argb) {
  char buf[8];
  // The alpha byte is dropped. Example: 0xFF336699 gives "#336699", which with its terminator just
  // fills the 8-byte buffer.
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", static_cast<unsigned>((argb >> 16) & 0xFF),
                static_cast<unsigned>((argb >> 8) & 0xFF), static_cast<unsigned>(argb & 0xFF));
  return buf;
}

// ---------------------------------------------------------------- SQLite

[[noreturn]] void Fail(sqlite3* db, std::string_view what) {
  std::string message = "A GeoPackage nem hozható létre (" + std::string(what) + ")";
  // SQLite's own message is added whenever there is a handle to ask.
  if (db != nullptr) message += ": " + std::string(sqlite3_errmsg(db));
  throw TAppError(message + ".");
}

class TDatabase {
 public:
  TDatabase() {
    // A private database of SQLite's memory file system: its pages are the
    // very bytes of the file, header and all, as they would be on a disk.
    constexpr int kFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    // SQLITE_OPEN_URI lets the vfs=memdb parameter in the name select the memory file system.
    // NOMUTEX opens the connection without its own mutex, so it must be used from one thread at a
    // time.
    if (sqlite3_open_v2("file:velmaro-geopackage?vfs=memdb", &db_, kFlags, nullptr) != SQLITE_OK) {
      const std::string detail = db_ != nullptr ? sqlite3_errmsg(db_) : "nincs memória";
      // sqlite3_open_v2 can return a handle even when it fails, so the handle is closed here.
      // Closing a null handle does nothing.
      sqlite3_close(db_);
      throw TAppError("A GeoPackage nem hozható létre (SQLite): " + detail + ".");
    }
    // The memory file system's own limit (1 GiB) raised: a large project
    // should fail for want of memory, not for an arbitrary cap.
    sqlite3_int64 limit = sqlite3_int64{1} << 40;
    // The limit is a file control on the main database; 1 << 40 bytes is 1 TiB.
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_SIZE_LIMIT, &limit);
  }
  ~TDatabase() { sqlite3_close(db_); }
  TDatabase(const TDatabase&) = delete;
  TDatabase& operator=(const TDatabase&) = delete;

  sqlite3* Handle() const { return db_; }

  void Exec(const std::string& sql) {
    // The error message quotes the first 60 characters of the failing statement.
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail(db_, sql.substr(0, 60));
  }

  // The database file as it stands.
  // The database file as it stands, handed to `use` while it is valid: the
  // memory file system's own pages, so a large file is not held twice.
  template <typename Fn>
  void UseBytes(Fn&& use) {
    sqlite3_int64 size = 0;
    // With NOCOPY, SQLite returns its own page buffer when it can, without allocating. The view is
    // valid only until the database changes or closes, so `use` must be done with it before
    // returning.
    unsigned char* data = sqlite3_serialize(db_, "main", &size, SQLITE_SERIALIZE_NOCOPY);
    if (data != nullptr) {
      use(std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(size)));
      return;
    }
    // The fallback is a copy that this function owns. It is freed on both paths, including when
    // `use` throws.
    data = sqlite3_serialize(db_, "main", &size, 0);
    if (data == nullptr) Fail(db_, "a kész adatbázis kiolvasása");
    try {
      use(std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(size)));
    } catch (...) {
      sqlite3_free(data);
      throw;
    }
    sqlite3_free(data);
  }

 private:
  sqlite3* db_ = nullptr;
};

class TStatement {
 public:
  TStatement(TDatabase& db, const std::string& sql) : db_(db.Handle()) {
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st_, nullptr) != SQLITE_OK)
      Fail(db_, sql.substr(0, 60));
  }
  ~TStatement() { sqlite3_finalize(st_); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  void Bind(int at, const TSqlValue& value) {
    int rc = SQLITE_OK;
    if (const auto* i = std::get_if<int64_t>(&value)) {
      rc = sqlite3_bind_int64(st_, at, *i);
    } else if (const auto* d = std::get_if<double>(&value)) {
      rc = sqlite3_bind_double(st_, at, *d);
    } else if (const auto* s = std::get_if<std::string>(&value)) {
      // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's value may go away right after
      // Bind. A monostate variant falls through to the NULL branch.
      rc = sqlite3_bind_text64(st_, at, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
      rc = sqlite3_bind_null(st_, at);
    }
    if (rc != SQLITE_OK) Fail(db_, "érték beírása");
  }
  void BindBlob(int at, std::string_view blob) {
    if (sqlite3_bind_blob64(st_, at, blob.data(), blob.size(), SQLITE_TRANSIENT) != SQLITE_OK)
      Fail(db_, "geometria beírása");
  }
  void Run() {
    // Any result other than SQLITE_DONE throws, a constraint error included. Reset and clearing
    // the bindings let the same prepared statement serve the next row.
    if (sqlite3_step(st_) != SQLITE_DONE) Fail(db_, "sor beírása");
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

// The double quotes make these SQL identifiers. The names passed in are built from this file's
// table and column constants.
std::string Quoted(std::string_view identifier) { return "\"" + std::string(identifier) + "\""; }

// ---------------------------------------------------------------- metadata

// The tables of the GeoPackage standard as GDAL creates them.
constexpr const char* kCreateSpatialRefSys =
    "CREATE TABLE gpkg_spatial_ref_sys (srs_name TEXT NOT NULL,srs_id INTEGER NOT NULL PRIMARY KEY,"
    "organization TEXT NOT NULL,organization_coordsys_id INTEGER NOT NULL,definition  TEXT NOT NULL,"
    "description TEXT)";
// last_change has a default, but Finish always supplies one so that every table carries the
// build's timestamp.
constexpr const char* kCreateContents =
    "CREATE TABLE gpkg_contents (table_name TEXT NOT NULL PRIMARY KEY,data_type TEXT NOT NULL,identifier TEXT "
    "UNIQUE,description TEXT DEFAULT '',last_change DATETIME NOT NULL DEFAULT "
    "(strftime('%Y-%m-%dT%H:%M:%fZ','now')),min_x DOUBLE, min_y DOUBLE,max_x DOUBLE, max_y DOUBLE,srs_id "
    "INTEGER,CONSTRAINT fk_gc_r_srs_id FOREIGN KEY (srs_id) REFERENCES gpkg_spatial_ref_sys(srs_id))";
constexpr const char* kCreateGeometryColumns =
    "CREATE TABLE gpkg_geometry_columns (table_name TEXT NOT NULL,column_name TEXT NOT NULL,geometry_type_name "
    "TEXT NOT NULL,srs_id INTEGER NOT NULL,z TINYINT NOT NULL,m TINYINT NOT NULL,CONSTRAINT pk_geom_cols PRIMARY "
    "KEY (table_name, column_name),CONSTRAINT uk_gc_table_name UNIQUE (table_name),CONSTRAINT fk_gc_tn FOREIGN KEY "
    "(table_name) REFERENCES gpkg_contents(table_name),CONSTRAINT fk_gc_srs FOREIGN KEY (srs_id) REFERENCES "
    "gpkg_spatial_ref_sys (srs_id))";
constexpr const char* kCreateExtensions =
    "CREATE TABLE gpkg_extensions (table_name TEXT,column_name TEXT,extension_name TEXT NOT NULL,definition TEXT "
    "NOT NULL,scope TEXT NOT NULL,CONSTRAINT ge_tce UNIQUE (table_name, column_name, extension_name))";

// One row of gpkg_spatial_ref_sys, in that table's column order.
struct TSpatialRefSys {
  const char* Name;
  int32_t Id;
  const char* Organization;
  int32_t OrganizationId;
  const char* Definition;
  const char* Description;  // nullptr: NULL
};

// The three rows every GeoPackage has, and EOV with the definition GDAL
// writes for EPSG:23700, so GIS programs match the code instead of showing a
// custom system.
constexpr std::array<TSpatialRefSys, 4> kSpatialRefSys = {{
    {"Undefined Cartesian SRS", -1, "NONE", -1, "undefined", "undefined Cartesian coordinate reference system"},
    {"Undefined geographic SRS", 0, "NONE", 0, "undefined", "undefined geographic coordinate reference system"},
    {"WGS 84 geodetic", 4326, "EPSG", 4326,
     "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563,AUTHORITY[\"EPSG\",\"7030\"]],"
     "AUTHORITY[\"EPSG\",\"6326\"]],PRIMEM[\"Greenwich\",0,AUTHORITY[\"EPSG\",\"8901\"]],UNIT[\"degree\","
     "0.0174532925199433,AUTHORITY[\"EPSG\",\"9122\"]],AXIS[\"Latitude\",NORTH],AXIS[\"Longitude\",EAST],"
     "AUTHORITY[\"EPSG\",\"4326\"]]",
     "longitude/latitude coordinates in decimal degrees on the WGS 84 spheroid"},
    {"HD72 / EOV", kGeoPackageEovSrsId, "EPSG", kGeoPackageEovSrsId,
     "PROJCS[\"HD72 / EOV\",GEOGCS[\"HD72\",DATUM[\"Hungarian_Datum_1972\",SPHEROID[\"GRS 1967\",6378160,"
     "298.247167427,AUTHORITY[\"EPSG\",\"7036\"]],AUTHORITY[\"EPSG\",\"6237\"]],PRIMEM[\"Greenwich\",0,"
     "AUTHORITY[\"EPSG\",\"8901\"]],UNIT[\"degree\",0.0174532925199433,AUTHORITY[\"EPSG\",\"9122\"]],"
     "AUTHORITY[\"EPSG\",\"4237\"]],PROJECTION[\"Hotine_Oblique_Mercator_Azimuth_Center\"],"
     "PARAMETER[\"latitude_of_center\",47.1443937222222],PARAMETER[\"longitude_of_center\",19.0485717777778],"
     "PARAMETER[\"azimuth\",90],PARAMETER[\"rectified_grid_angle\",90],PARAMETER[\"scale_factor\",0.99993],"
     "PARAMETER[\"false_easting\",650000],PARAMETER[\"false_northing\",200000],UNIT[\"metre\",1,"
     "AUTHORITY[\"EPSG\",\"9001\"]],AXIS[\"Easting\",EAST],AXIS[\"Northing\",NORTH],AUTHORITY[\"EPSG\",\"23700\"]]",
     nullptr},
}};

// The spatial reference table comes first, since gpkg_contents and gpkg_geometry_columns refer to
// its srs_id. Its rows go in before any layer writes a row that uses them.
void CreateMetadata(TDatabase& db) {
  for (const char* sql : {kCreateSpatialRefSys, kCreateContents, kCreateGeometryColumns, kCreateExtensions})
    db.Exec(sql);
  TStatement insert(db, "INSERT INTO gpkg_spatial_ref_sys VALUES (?,?,?,?,?,?)");
  for (const TSpatialRefSys& s : kSpatialRefSys) {
    insert.Bind(1, std::string(s.Name));
    insert.Bind(2, Int(s.Id));
    insert.Bind(3, std::string(s.Organization));
    insert.Bind(4, Int(s.OrganizationId));
    insert.Bind(5, std::string(s.Definition));
    // A null Description becomes SQL NULL, as the EOV row has.
    insert.Bind(6, s.Description != nullptr ? TSqlValue(std::string(s.Description)) : Null());
    insert.Run();
  }
}

// ---------------------------------------------------------------- feature tables

constexpr std::string_view kGeometryColumn = "geom";

struct TColumnDef {
  std::string_view Name;
  std::string_view Type;  // a GeoPackage data type
};

// HasZ is recorded in the z column of gpkg_geometry_columns. Columns lists the attribute columns
// that follow fid and geom, in insert order.
struct TLayerDef {
  std::string_view Table;
  std::string_view GeometryType;  // POINT, LINESTRING, POLYGON
  bool HasZ = false;
  std::span<const TColumnDef> Columns;
};

// One feature table while its rows go in: the table, its R-tree filled row by
// row, then its entries in the metadata tables and the R-tree's triggers.
// The triggers call the ST_ functions that GIS programs register; they are
// created last, so nothing here needs them.
class TLayerWriter {
 public:
  // fid is INTEGER PRIMARY KEY AUTOINCREMENT. The insert statement binds NULL for it, so SQLite
  // assigns it and every later parameter follows the geometry column.
  TLayerWriter(TDatabase& db, const TLayerDef& layer) : db_(db), layer_(layer) {
    std::string sql = "CREATE TABLE " + Quoted(layer.Table) + " (\"fid\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, " +
                      Quoted(kGeometryColumn) + " " + std::string(layer.GeometryType);
    std::string insert = "INSERT INTO " + Quoted(layer.Table) + " VALUES (NULL, ?";
    for (const TColumnDef& c : layer.Columns) {
      sql += ", " + Quoted(c.Name) + " " + std::string(c.Type);
      insert += ", ?";
    }
    db.Exec(sql + ")");
    // The R-tree indexes only 2D bounds under the row's id. Z is not indexed.
    db.Exec("CREATE VIRTUAL TABLE " + Quoted(RtreeName()) + " USING rtree(id, minx, maxx, miny, maxy)");
    // The statements are prepared after their tables exist, which prepare requires.
    insert_.emplace(db, insert + ")");
    rtree_.emplace(db, "INSERT INTO " + Quoted(RtreeName()) + " VALUES (?, ?, ?, ?, ?)");
  }

  // `blob` empty: a feature without geometry.
  void Add(std::string_view blob, const TEnvelope& envelope, std::span<const TSqlValue> values) {
    // This counter follows the fid SQLite assigns. In a fresh AUTOINCREMENT table, rows inserted
    // with NULL get 1, 2, 3 and so on, rows without geometry included, so it goes up on every
    // call.
    ++fid_;
    if (blob.empty())
      insert_->Bind(1, Null());
    else
      insert_->BindBlob(1, blob);
    int at = 2;
    // Values are bound from parameter 2 in column order, so `values` must match Columns one for
    // one.
    for (const TSqlValue& v : values) insert_->Bind(at++, v);
    insert_->Run();
    // A row without geometry gets no R-tree entry and does not widen the extent.
    if (blob.empty()) return;
    rtree_->Bind(1, Int(fid_));
    rtree_->Bind(2, envelope.MinX);
    rtree_->Bind(3, envelope.MaxX);
    rtree_->Bind(4, envelope.MinY);
    rtree_->Bind(5, envelope.MaxY);
    rtree_->Run();
    // The extent is the union of all envelopes. It stays empty when no row has geometry, which
    // leaves the bounds NULL in gpkg_contents.
    if (!extent_) {
      extent_ = envelope;
    } else {
      extent_->MinX = std::min(extent_->MinX, envelope.MinX);
      extent_->MaxX = std::max(extent_->MaxX, envelope.MaxX);
      extent_->MinY = std::min(extent_->MinY, envelope.MinY);
      extent_->MaxY = std::max(extent_->MaxY, envelope.MaxY);
    }
  }

  void Finish(const std::string& description, const std::string& lastChange) {
    // The row statements are finalised; the layer takes no more rows after Finish.
    insert_.reset();
    rtree_.reset();
    const std::string table(layer_.Table);
    {
      // gpkg_contents columns in order: table_name, data_type ('features'), identifier,
      // description, last_change, min_x, min_y, max_x, max_y, srs_id. Note that the minimums come
      // before the maximums here.
      TStatement contents(db_, "INSERT INTO gpkg_contents VALUES (?, 'features', ?, ?, ?, ?, ?, ?, ?, ?)");
      contents.Bind(1, table);
      contents.Bind(2, table);
      contents.Bind(3, description);
      contents.Bind(4, lastChange);
      contents.Bind(5, extent_ ? TSqlValue(extent_->MinX) : Null());
      contents.Bind(6, extent_ ? TSqlValue(extent_->MinY) : Null());
      contents.Bind(7, extent_ ? TSqlValue(extent_->MaxX) : Null());
      contents.Bind(8, extent_ ? TSqlValue(extent_->MaxY) : Null());
      contents.Bind(9, Int(kGeoPackageEovSrsId));
      contents.Run();
    }
    {
      // m is always 0 because no geometry written here carries measures.
      TStatement columns(db_, "INSERT INTO gpkg_geometry_columns VALUES (?, ?, ?, ?, ?, 0)");
      columns.Bind(1, table);
      columns.Bind(2, std::string(kGeometryColumn));
      columns.Bind(3, std::string(layer_.GeometryType));
      columns.Bind(4, Int(kGeoPackageEovSrsId));
      columns.Bind(5, Int(layer_.HasZ ? 1 : 0));
      columns.Run();
    }
    {
      TStatement extension(db_,
                           "INSERT INTO gpkg_extensions VALUES (?, ?, 'gpkg_rtree_index', "
                           "'http://www.geopackage.org/spec120/#extension_rtree', 'write-only')");
      extension.Bind(1, table);
      extension.Bind(2, std::string(kGeometryColumn));
      extension.Run();
    }
    // The triggers come last. A row inserted while they exist would call ST_IsEmpty and the
    // ST_Min/ST_Max functions, which this connection does not register.
    CreateRtreeTriggers();
  }

 private:
  // A table T gives the R-tree table rtree_T_geom.
  std::string RtreeName() const { return "rtree_" + std::string(layer_.Table) + "_" + std::string(kGeometryColumn); }

  // The triggers of the standard's R-tree extension that keep the index in
  // step with later edits (in QGIS, for example).
  void CreateRtreeTriggers() {
    const std::string t = Quoted(layer_.Table), r = Quoted(RtreeName()), g = Quoted(kGeometryColumn);
    const std::string name = RtreeName();
    // The upsert replaces the index entry for NEW.fid with the new geometry's bounds.
    const std::string upsert = "INSERT OR REPLACE INTO " + r + " VALUES (NEW.\"fid\",ST_MinX(NEW." + g +
                               "), ST_MaxX(NEW." + g + "),ST_MinY(NEW." + g + "), ST_MaxY(NEW." + g + "));";
    auto trigger = [&](std::string_view suffix) { return "CREATE TRIGGER " + Quoted(name + std::string(suffix)); };
    db_.Exec(trigger("_insert") + " AFTER INSERT ON " + t + " WHEN (new." + g + " NOT NULL AND NOT ST_IsEmpty(NEW." +
             g + ")) BEGIN " + upsert + " END");
    // update1 re-indexes a geometry that changed. update2 drops the entry when the geometry
    // becomes NULL or empty. update3 and update4 handle a changed fid by removing the old id and
    // then indexing or dropping the new one. The delete trigger removes the row's entry.
    db_.Exec(trigger("_update1") + " AFTER UPDATE OF " + g + " ON " + t + " WHEN OLD.\"fid\" = NEW.\"fid\" AND (NEW." +
             g + " NOTNULL AND NOT ST_IsEmpty(NEW." + g + ")) BEGIN " + upsert + " END");
    db_.Exec(trigger("_update2") + " AFTER UPDATE OF " + g + " ON " + t + " WHEN OLD.\"fid\" = NEW.\"fid\" AND (NEW." +
             g + " ISNULL OR ST_IsEmpty(NEW." + g + ")) BEGIN DELETE FROM " + r + " WHERE id = OLD.\"fid\"; END");
    db_.Exec(trigger("_update3") + " AFTER UPDATE ON " + t + " WHEN OLD.\"fid\" != NEW.\"fid\" AND (NEW." + g +
             " NOTNULL AND NOT ST_IsEmpty(NEW." + g + ")) BEGIN DELETE FROM " + r + " WHERE id = OLD.\"fid\"; " +
             upsert + " END");
    db_.Exec(trigger("_update4") + " AFTER UPDATE ON " + t + " WHEN OLD.\"fid\" != NEW.\"fid\" AND (NEW." + g +
             " ISNULL OR ST_IsEmpty(NEW." + g + ")) BEGIN DELETE FROM " + r +
             " WHERE id IN (OLD.\"fid\", NEW.\"fid\"); END");
    db_.Exec(trigger("_delete") + " AFTER DELETE ON " + t + " WHEN old." + g + " NOT NULL BEGIN DELETE FROM " + r +
             " WHERE id = OLD.\"fid\"; END");
  }

  TDatabase& db_;
  TLayerDef layer_;
  std::optional<TStatement> insert_;
  std::optional<TStatement> rtree_;
  std::optional<TEnvelope> extent_;
  int64_t fid_ = 0;
};

// "<project> – <what the table holds>", or only the latter for a project without a name.
std::string LayerDescription(std::string_view projectName, std::string_view what) {
  // The project name is trimmed and cleaned. A blank name leaves just the table description.
  const std::string project = CleanText(TrimView(projectName));
  return project.empty() ? std::string(what) : project + " – " + std::string(what);
}

// ---------------------------------------------------------------- the layers

// The values of the coordinate list; the measurement's values are empty
// (NULL) for a point known only from the database, as in the list.
constexpr std::array<TColumnDef, 38> kPointColumns = {{
    {"sorszam", "INTEGER"},
    {"pontszam", "TEXT"},
    {"kod", "INTEGER"},
    {"kodnev", "TEXT"},
    {"pont_tipusa", "TEXT"},
    {"eov_y", "REAL"},
    {"eov_x", "REAL"},
    {"magassag", "REAL"},
    {"antennamagassag", "REAL"},
    {"wgs84_szelesseg", "REAL"},
    {"wgs84_hosszusag", "REAL"},
    {"wgs84_magassag", "REAL"},
    {"meres_datuma", "TEXT"},
    {"meres_ideje", "TEXT"},
    {"meres_ideje_utc", "DATETIME"},
    {"megoldas", "TEXT"},
    {"epochok", "INTEGER"},
    {"hrms", "REAL"},
    {"vrms", "REAL"},
    {"pdop", "REAL"},
    {"muholdak_hasznalt", "INTEGER"},
    {"muholdak_kovetett", "INTEGER"},
    {"elevacios_maszk", "INTEGER"},
    {"doleskompenzacio", "TEXT"},
    {"korrekcio_kora", "INTEGER"},
    {"bazis_nev", "TEXT"},
    {"bazis_mountpoint", "TEXT"},
    {"bazis_szelesseg", "REAL"},
    {"bazis_hosszusag", "REAL"},
    {"bazis_magassag", "REAL"},
    {"ellenorzo_meres", "BOOLEAN"},
    {"hivatkozott_sorszam", "INTEGER"},
    {"hivatkozott_pont", "TEXT"},
    {"elteres_y", "REAL"},
    {"elteres_x", "REAL"},
    {"elteres_h", "REAL"},
    {"minosites", "TEXT"},
    {"tureshatar_tullepes", "BOOLEAN"},
}};

constexpr std::array<TColumnDef, 5> kPolygonColumns = {{
    {"azonosito", "INTEGER"},
    {"nev", "TEXT"},
    {"leiras", "TEXT"},
    {"kerulet", "REAL"},
    {"terulet", "REAL"},
}};

constexpr std::array<TColumnDef, 6> kLineColumns = {{
    {"reteg", "TEXT"},
    {"szin", "TEXT"},
    {"dxf_szin", "INTEGER"},
    {"alak", "TEXT"},
    {"zart", "BOOLEAN"},
    {"sugar", "REAL"},
}};

constexpr std::array<TColumnDef, 5> kTextColumns = {{
    {"reteg", "TEXT"},
    {"szin", "TEXT"},
    {"dxf_szin", "INTEGER"},
    {"felirat", "TEXT"},
    {"betumagassag", "REAL"},
}};

TSqlValue UtcTimestamp(TDateTime utc) { return utc == 0 ? Null() : TSqlValue(GeoPackageTimestamp(utc)); }
TSqlValue LocalDate(TDateTime local) { return local == 0 ? Null() : TSqlValue(FormatDate(local)); }
TSqlValue LocalTime(TDateTime local) { return local == 0 ? Null() : TSqlValue(FormatTime(local)); }

// The values must follow kPointColumns exactly (38 entries). m turns measurement values into NULL
// for a database-only point. c turns the check columns into NULL unless the point is a check point
// or refers to a stakeout point.
void PointValues(const TSurveyPoint& p, std::vector<TSqlValue>& v) {
  v.clear();
  const bool measured = !p.DatabaseOnly;
  // A measured point always has a height; a database-only point only when HasElev is set.
  const bool hasElev = measured || p.HasElev;
  const bool checked = p.IsCheckPoint || p.StakeoutRefSeq != 0;
  auto m = [&](TSqlValue value) { return measured ? std::move(value) : Null(); };
  auto c = [&](TSqlValue value) { return checked ? std::move(value) : Null(); };
  v.push_back(Int(p.SeqNo));
  v.push_back(Text(p.PName));
  v.push_back(Int(p.CodeNumber));
  v.push_back(Text(p.CodeName));
  v.push_back(Text(p.PType));
  v.push_back(Real(p.East, kMetreDecimals));
  v.push_back(Real(p.North, kMetreDecimals));
  v.push_back(hasElev ? Real(p.Elev, kMetreDecimals) : Null());
  v.push_back(m(Real(p.PoleHeight, kMetreDecimals)));
  v.push_back(m(Real(p.Lat, kDegreeDecimals)));
  v.push_back(m(Real(p.Lon, kDegreeDecimals)));
  v.push_back(m(Real(p.Alt, kMetreDecimals)));
  v.push_back(m(LocalDate(p.LocalDateTime)));
  v.push_back(m(LocalTime(p.LocalDateTime)));
  v.push_back(m(UtcTimestamp(p.UtcDateTime)));
  v.push_back(m(Text(p.Solution)));
  v.push_back(m(Int(p.Epoch)));
  v.push_back(m(Real(p.HRMS, kMetreDecimals)));
  v.push_back(m(Real(p.VRMS, kMetreDecimals)));
  v.push_back(m(Real(p.PDOP, kMetreDecimals)));
  v.push_back(m(Int(p.SatUsed)));
  v.push_back(m(Int(p.SatTracked)));
  v.push_back(m(Int(p.CutoffAngle)));
  v.push_back(m(Text(p.TiltCompensation)));
  // The correction age is written only for a measured point that reports one; otherwise the column
  // is NULL.
  v.push_back(measured && p.HasCorrectionAge ? Int(p.CorrectionAge) : Null());
  v.push_back(m(Text(p.BaseName)));
  v.push_back(m(Text(p.BaseMountPoint)));
  v.push_back(m(Real(p.BaseLat, kDegreeDecimals)));
  v.push_back(m(Real(p.BaseLon, kDegreeDecimals)));
  v.push_back(m(Real(p.BaseAlt, kMetreDecimals)));
  // The check flag and the quality-breach flag are filled for every point, measured or not.
  v.push_back(Bool(p.IsCheckPoint));
  v.push_back(c(Int(p.StakeoutRefSeq)));
  v.push_back(c(Text(p.StakeoutRefName)));
  v.push_back(c(Real(p.dEast, kMetreDecimals)));
  v.push_back(c(Real(p.dNorth, kMetreDecimals)));
  v.push_back(c(Real(p.dElev, kMetreDecimals)));
  v.push_back(Text(p.QualityVerdict()));
  v.push_back(Bool(p.QualityBreach));
}

bool IsFinite(const TGeoPackageXyz& p) { return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z); }

void WritePoints(TDatabase& db, const TSurveyPointArray& points, std::string_view projectName,
                 const std::string& lastChange) {
  TLayerWriter layer(db, {kGeoPackagePointTable, "POINT", true, kPointColumns});
  std::vector<TSqlValue> values;
  values.reserve(kPointColumns.size());
  for (const TSurveyPoint& p : points) {
    // Rounding happens once, before both the blob and the eov_y/eov_x/magassag columns, so
    // geometry and attributes hold the same numbers.
    const TGeoPackageXyz at = RoundedXyz(p.East, p.North, p.Elev);
    PointValues(p, values);
    // A non-finite coordinate, elevation included, gives a row with its attributes but no
    // geometry, so every point still gets a row.
    if (IsFinite(at))
      layer.Add(GeoPackagePointZBlob(at), EnvelopeOf({&at, 1}), values);
    else
      layer.Add({}, {}, values);
  }
  layer.Finish(LayerDescription(projectName, "a koordináta jegyzék pontjai"), lastChange);
}

void WritePolygons(TDatabase& db, const TGisPolygonRowArray& polygons, std::string_view projectName,
                   const std::string& lastChange) {
  TLayerWriter layer(db, {kGeoPackagePolygonTable, "POLYGON", false, kPolygonColumns});
  std::vector<TGeoPackageXyz> ring;
  for (const TGisPolygonRow& polygon : polygons) {
    ring.clear();
    // A ring needs three vertices. Fewer, or any non-finite vertex, gives a row without geometry.
    // Z is set to 0 because the polygon is stored as 2D.
    bool drawable = polygon.Vertices.size() >= 3;
    for (const TPolygonVertex& v : polygon.Vertices) {
      ring.push_back(RoundedXyz(v.East, v.North, 0));
      drawable = drawable && IsFinite(ring.back());
    }
    const std::array<TSqlValue, kPolygonColumns.size()> values = {
        Int(polygon.ID), Text(polygon.Name), Text(polygon.Description), Real(polygon.Perimeter, kMetreDecimals),
        Real(polygon.Area, kMetreDecimals)};
    if (drawable)
      layer.Add(GeoPackagePolygonBlob(ring), EnvelopeOf(ring), values);
    else
      layer.Add({}, {}, values);
  }
  layer.Finish(LayerDescription(projectName, "GIS poligonok"), lastChange);
}

// The drawing entities the DXF draws: a polyline of two vertices or more, a
// circle of a positive radius, a text that is not blank, each with finite
// coordinates throughout.
bool IsDrawable(const TCadEntity& entity) {
  // The finite check covers the vertices of every kind, including a circle's centre and a text's
  // anchor.
  for (const TCadVertex& v : entity.Vertices)
    if (!std::isfinite(v.North) || !std::isfinite(v.East) || !std::isfinite(v.Elev)) return false;
  switch (entity.Kind) {
    case TCadEntityKind::Polyline:
      return entity.Vertices.size() >= 2;
    case TCadEntityKind::Circle:
      return !entity.Vertices.empty() && entity.Radius > 0 && std::isfinite(entity.Radius);
    case TCadEntityKind::Text:
      return !entity.Vertices.empty() && !TrimView(entity.Text).empty();
  }
  // Reached only for a kind not listed in the switch, which is then not drawn.
  return false;
}

std::string LayerNameOf(const TCadEntity& entity) {
  const std::string name = CleanText(Trim(entity.LayerName));
  // A blank layer name falls back to "0", DXF's default layer.
  return name.empty() ? std::string("0") : name;
}

void CircleRing(const TCadEntity& circle, std::vector<TGeoPackageXyz>& out) {
  const TCadVertex& c = circle.Vertices.front();
  for (int32_t i = 0; i < kCircleSegments; ++i) {
    // 2 * pi is a double, so i / kCircleSegments is not integer division. Example with 4 segments
    // of radius 1 about (0, 0): (1, 0), (0, 1), (−1, 0), (0, −1), after rounding.
    const double angle = 2 * std::numbers::pi * i / kCircleSegments;
    out.push_back(
        RoundedXyz(c.East + circle.Radius * std::cos(angle), c.North + circle.Radius * std::sin(angle), c.Elev));
  }
  // The first point is repeated, so the ring closes as a line string.
  out.push_back(out.front());
}

void WriteLines(TDatabase& db, const TCadEntityArray& entities, std::string_view projectName,
                const std::string& lastChange) {
  TLayerWriter layer(db, {kGeoPackageLineTable, "LINESTRING", true, kLineColumns});
  std::vector<TGeoPackageXyz> line;
  for (const TCadEntity& e : entities) {
    // Texts are left to WriteTexts. An entity that cannot be drawn gets no row at all, unlike
    // points and polygons.
    if ((e.Kind != TCadEntityKind::Polyline && e.Kind != TCadEntityKind::Circle) || !IsDrawable(e)) continue;
    line.clear();
    const bool circle = e.Kind == TCadEntityKind::Circle;
    if (circle) {
      CircleRing(e, line);
    } else {
      for (const TCadVertex& v : e.Vertices) line.push_back(RoundedXyz(v.East, v.North, v.Elev));
      // A closed polyline gets its first vertex repeated unless its last vertex already lies at
      // the same X/Y.
      if (e.Closed && !SamePlace(line.front(), line.back())) line.push_back(line.front());
    }
    const std::array<TSqlValue, kLineColumns.size()> values = {
        LayerNameOf(e),           ColorText(e.Color),
        Int(ColorToAci(e.Color)), std::string(circle ? "kör" : "vonallánc"),
        Bool(circle || e.Closed), circle ? Real(e.Radius, kMetreDecimals) : Null()};
    layer.Add(GeoPackageLineStringZBlob(line), EnvelopeOf(line), values);
  }
  layer.Finish(LayerDescription(projectName, "a rajz vonalai és körei"), lastChange);
}

void WriteTexts(TDatabase& db, const TCadEntityArray& entities, std::string_view projectName,
                const std::string& lastChange) {
  TLayerWriter layer(db, {kGeoPackageTextTable, "POINT", true, kTextColumns});
  for (const TCadEntity& e : entities) {
    if (e.Kind != TCadEntityKind::Text || !IsDrawable(e)) continue;
    const TCadVertex& v = e.Vertices.front();
    // The text is placed at its first vertex; any further vertices are not used.
    const TGeoPackageXyz at = RoundedXyz(v.East, v.North, v.Elev);
    const std::array<TSqlValue, kTextColumns.size()> values = {
        LayerNameOf(e), ColorText(e.Color), Int(ColorToAci(e.Color)), Text(e.Text), Real(e.TextHeight, kMetreDecimals)};
    layer.Add(GeoPackagePointZBlob(at), EnvelopeOf({&at, 1}), values);
  }
  layer.Finish(LayerDescription(projectName, "a rajz feliratai"), lastChange);
}

}  // namespace

// ---------------------------------------------------------------- public

std::string GeoPackagePointZBlob(const TGeoPackageXyz& point, int32_t srsId) {
  std::string out;
  // A single point's envelope has min equal to max on every axis.
  AppendBlobHeader(out, srsId, kEnvelopeXyz, EnvelopeOf({&point, 1}));
  AppendWkbStart(out, kWkbPointZ);
  for (double v : {point.X, point.Y, point.Z}) bytes::AppendDoubleLE(out, v);
  return out;
}

std::string GeoPackageLineStringZBlob(std::span<const TGeoPackageXyz> points, int32_t srsId) {
  std::string out;
  AppendBlobHeader(out, srsId, kEnvelopeXyz, EnvelopeOf(points));
  AppendWkbStart(out, kWkbLineStringZ);
  bytes::AppendUInt32LE(out, CountOf(points.size()));
  for (const TGeoPackageXyz& p : points)
    for (double v : {p.X, p.Y, p.Z}) bytes::AppendDoubleLE(out, v);
  return out;
}

std::string GeoPackagePolygonBlob(std::span<const TGeoPackageXyz> ring, int32_t srsId) {
  // The written ring is closed if its first and last X/Y differ; the caller's span is not changed.
  // Example: three corners are written as four points.
  const bool close = !ring.empty() && !SamePlace(ring.front(), ring.back());
  std::string out;
  // An XY-only envelope and plain 2D coordinates, since polygon Z is not written.
  AppendBlobHeader(out, srsId, kEnvelopeXy, EnvelopeOf(ring));
  AppendWkbStart(out, kWkbPolygon);
  // Exactly one ring, so the polygon has no holes.
  bytes::AppendUInt32LE(out, 1);
  bytes::AppendUInt32LE(out, CountOf(ring.size() + (close ? 1 : 0)));
  for (const TGeoPackageXyz& p : ring) {
    bytes::AppendDoubleLE(out, p.X);
    bytes::AppendDoubleLE(out, p.Y);
  }
  if (close) {
    bytes::AppendDoubleLE(out, ring.front().X);
    bytes::AppendDoubleLE(out, ring.front().Y);
  }
  return out;
}

std::string GeoPackageTimestamp(TDateTime utc) {
  const TDateTimeParts p = DecodeDateTime(utc);
  char buf[40];
  // ISO 8601 in UTC with milliseconds and a trailing Z, as the default of
  // gpkg_contents.last_change produces.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                p.Second, p.MilliSecond);
  return buf;
}

namespace {

void BuildInto(TDatabase& db, std::string_view projectName, const TSurveyPointArray& points,
               const TGisPolygonRowArray& polygons, const TCadEntityArray& entities, TDateTime changedUtc) {
  // Before the first page is written: the page size GDAL uses, the journal
  // kept in memory (the database lives there anyway), temporary tables too;
  // the file then carries the GeoPackage's identification.
  db.Exec("PRAGMA page_size = 4096");
  db.Exec("PRAGMA journal_mode = MEMORY");
  db.Exec("PRAGMA temp_store = MEMORY");
  db.Exec("PRAGMA application_id = " + IntToStr(kGeoPackageApplicationId));
  db.Exec("PRAGMA user_version = " + IntToStr(kGeoPackageUserVersion));
  // Everything goes in one transaction, so all tables commit together. If anything throws before
  // COMMIT, the whole memory database is discarded with its TDatabase.
  db.Exec("BEGIN");
  CreateMetadata(db);
  // One timestamp serves as last_change for every layer.
  const std::string lastChange = GeoPackageTimestamp(changedUtc);
  WritePoints(db, points, projectName, lastChange);
  WritePolygons(db, polygons, projectName, lastChange);
  WriteLines(db, entities, projectName, lastChange);
  // WriteLines and WriteTexts walk the same entity list, each taking only its own kinds.
  WriteTexts(db, entities, projectName, lastChange);
  db.Exec("COMMIT");
}

}  // namespace

std::string BuildGeoPackage(std::string_view projectName, const TSurveyPointArray& points,
                            const TGisPolygonRowArray& polygons, const TCadEntityArray& entities,
                            TDateTime changedUtc) {
  // Each call builds a new private memory database, so repeated builds share nothing.
  TDatabase db;
  BuildInto(db, projectName, points, polygons, entities, changedUtc);
  std::string bytes;
  // The bytes are copied out of the pages, which disappear when db is destroyed at the end of this
  // function.
  db.UseBytes([&](std::string_view file) { bytes.assign(file); });
  return bytes;
}

void WriteGeoPackage(const std::filesystem::path& file, std::string_view projectName, const TSurveyPointArray& points,
                     const TGisPolygonRowArray& polygons, const TCadEntityArray& entities, TDateTime changedUtc) {
  TDatabase db;
  BuildInto(db, projectName, points, polygons, entities, changedUtc);
  // The file is written straight from the database's pages, so a large GeoPackage is not held in
  // memory twice. The write finishes before db is destroyed.
  db.UseBytes([&](std::string_view bytes) { WriteFileAtomic(file, bytes); });
}

}  // namespace velmaro
