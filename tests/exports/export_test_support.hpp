/*
 * Test fixtures for the readers and exporters are built from four groups of helpers that share no
 * state. The Put* writers append integers and doubles to a TBytes in a byte order they spell out
 * themselves, and the blob builders combine them into the layouts the readers parse. TFixtureDb
 * stores those blobs and the other TDbValue alternatives in SQLite rows. TGisDatabaseTest uses it
 * to create one polygon table in its own temporary folder, reopening the file for every row.
 * RunCommand and ShellQuote run outside tools, and the probes tell a test whether to skip.
 */
#pragma once
// Helpers for the drawing and GIS tests (their database readers and their
// exports): byte builders written out by hand (independent of the program's
// own byte-order code), small SQLite databases built through the SQLite API,
// and running the independent readers (GDAL's ogrinfo, Python's ezdxf) when
// the machine has them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/file_io.hpp"
#include "reference/gis_polygon_reader.hpp"
#include "support/temp_dir.hpp"

namespace velmaro::test::exports {

using TBytes = std::vector<uint8_t>;

// Most significant byte first, so 0x01020304 appends 01 02 03 04. Casting to unsigned first keeps
// the shifts of a negative value well defined, so -1 appends four 0xFF bytes.
inline void PutBeInt32(TBytes& out, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(u >> shift));
}
// The mirror of PutBeInt32: 0x01020304 appends 04 03 02 01.
inline void PutLeInt32(TBytes& out, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int shift = 0; shift <= 24; shift += 8) out.push_back(static_cast<uint8_t>(u >> shift));
}
// std::bit_cast keeps the double's IEEE 754 bit pattern unchanged, and its eight bytes are written
// most significant first.
inline void PutBeDouble(TBytes& out, double v) {
  const auto u = std::bit_cast<uint64_t>(v);
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(u >> shift));
}
inline void PutLeDouble(TBytes& out, double v) {
  const auto u = std::bit_cast<uint64_t>(v);
  for (int shift = 0; shift <= 56; shift += 8) out.push_back(static_cast<uint8_t>(u >> shift));
}
inline void PutZeros(TBytes& out, size_t n) { out.insert(out.end(), n, uint8_t{0}); }
inline void PutText(TBytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

inline TBytes ToBytes(std::string_view s) { return TBytes(s.begin(), s.end()); }
inline std::string ToString(const TBytes& b) { return std::string(b.begin(), b.end()); }

// A blob of the polyline layout of types 1, 2 and 3: 8 lead bytes, the count,
// 24 bytes per vertex, 12 trailing bytes.
struct TVertex3 {
  double North, East, Elev;
};
// Size is 24 bytes plus 24 per vertex: three vertices give 8 + 4 + 72 + 12 = 96 bytes. The count
// is taken from the vector, so the blob always agrees with its own vertices.
inline TBytes PlainPolylineBlob(const std::vector<TVertex3>& vs) {
  TBytes b;
  PutZeros(b, 8);
  PutBeInt32(b, static_cast<int32_t>(vs.size()));
  for (const auto& v : vs) {
    PutBeDouble(b, v.North);
    PutBeDouble(b, v.East);
    PutBeDouble(b, v.Elev);
  }
  PutZeros(b, 12);
  return b;
}

// This layout has no count: the centre's north, east and elevation and the radius, as big-endian
// doubles, sit between the same 8 lead and 12 trailing zero bytes, 52 bytes in all.
inline TBytes CircleBlob(double north, double east, double elev, double radius) {
  TBytes b;
  PutZeros(b, 8);
  PutBeDouble(b, north);
  PutBeDouble(b, east);
  PutBeDouble(b, elev);
  PutBeDouble(b, radius);
  PutZeros(b, 12);
  return b;
}

// The length prefix counts bytes, not characters, so the UTF-8 text "Ház" gets a prefix of 4. The
// 8 bytes between the height and the position are written as zeros.
inline TBytes TextBlob(std::string_view text, double height, double north, double east, double elev) {
  TBytes b;
  PutBeInt32(b, static_cast<int32_t>(text.size()));
  PutText(b, text);
  PutBeDouble(b, height);
  PutZeros(b, 8);
  PutBeDouble(b, north);
  PutBeDouble(b, east);
  PutBeDouble(b, elev);
  PutZeros(b, 2);
  return b;
}

// A "Coordinates" blob of GIS polygon vertices (North, East).
inline TBytes PolygonBlob(const std::vector<std::array<double, 2>>& vs) {
  // Four fixed lead bytes come first, then 28 bytes per vertex: 4 zero bytes, north, east and a
  // zero third double. No vertex count is written, so the size alone gives it as (size - 4) / 28.
  TBytes b = {0x00, 0x00, 0x00, 0x03};
  for (const auto& v : vs) {
    PutZeros(b, 4);
    PutBeDouble(b, v[0]);
    PutBeDouble(b, v[1]);
    PutBeDouble(b, 0.0);
  }
  return b;
}

// Stands for SQL NULL. As the variant's first alternative it is also what a default-constructed
// TDbValue holds.
struct TNull {};
using TDbValue = std::variant<TNull, int64_t, double, std::string, TBytes>;

// A database written with the SQLite API; closed on destruction.
class TFixtureDb {
 public:
  // sqlite3_open creates the file when it is missing. A failure is recorded with ADD_FAILURE
  // instead of stopping the test.
  explicit TFixtureDb(const std::filesystem::path& path) {
    if (sqlite3_open(PathToUtf8(path).c_str(), &db_) != SQLITE_OK) ADD_FAILURE() << "cannot create " << path;
  }
  ~TFixtureDb() { sqlite3_close(db_); }
  // Copying is deleted, so the one handle is closed exactly once, by the destructor.
  TFixtureDb(const TFixtureDb&) = delete;
  TFixtureDb& operator=(const TFixtureDb&) = delete;

  // Runs SQL that returns no rows. The error text SQLite allocates is freed on every path, and
  // sqlite3_free accepts the null that err keeps on success.
  void Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) ADD_FAILURE() << sql << ": " << err;
    sqlite3_free(err);
  }

  // Prepares one statement, binds each value by its alternative, steps once and finalizes. A
  // prepare error returns early; a step error is recorded, but the statement is still finalized.
  void Insert(const char* sql, const std::vector<TDbValue>& values) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return;
    }
    for (size_t i = 0; i < values.size(); ++i) {
      const int at = static_cast<int>(i) + 1;
      const TDbValue& v = values[i];
      if (std::holds_alternative<int64_t>(v)) {
        sqlite3_bind_int64(st, at, std::get<int64_t>(v));
      } else if (std::holds_alternative<double>(v)) {
        sqlite3_bind_double(st, at, std::get<double>(v));
      } else if (std::holds_alternative<std::string>(v)) {
        const auto& s = std::get<std::string>(v);
        // SQLITE_TRANSIENT makes SQLite copy the bytes at bind time, so the binding does not
        // depend on `values` living on. The explicit size keeps embedded NUL bytes.
        sqlite3_bind_text(st, at, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      } else if (std::holds_alternative<TBytes>(v)) {
        const auto& b = std::get<TBytes>(v);
        sqlite3_bind_blob(st, at, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_null(st, at);
      }
    }
    // An INSERT yields no rows, so any result but SQLITE_DONE is a failure, for example a
    // duplicate primary key.
    if (sqlite3_step(st) != SQLITE_DONE) ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
    sqlite3_finalize(st);
  }

 private:
  sqlite3* db_ = nullptr;
};

// Output (stdout and stderr together) and exit status of a shell command.
struct TCommandResult {
  // Status stays -1 when the pipe cannot be opened. Otherwise it holds pclose's wait status, which
  // is 0 when the command exited with 0.
  int Status = -1;
  std::string Output;
};
inline TCommandResult RunCommand(const std::string& command) {
  TCommandResult r;
  // The appended 2>&1 sends stderr into the same pipe as stdout.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buf{};
  size_t got = 0;
  while ((got = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) r.Output.append(buf.data(), got);
  // The output is read to end of file before pclose waits for the command to exit.
  r.Status = ::pclose(pipe);
  return r;
}

// Everything goes inside single quotes, where the shell expands nothing. Each embedded quote
// closes the quoting, adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
inline std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// command -v is a shell builtin, so the probe needs no other program. Its status is 0 when ogrinfo
// is on PATH.
inline bool HaveOgrInfo() { return RunCommand("command -v ogrinfo >/dev/null").Status == 0; }

// A Python interpreter that can import ezdxf, if any.
inline std::optional<std::string> PythonWithEzdxf() {
  // The fixed path is tried before whatever python3 PATH finds, and the first interpreter whose
  // import succeeds is returned.
  for (const char* candidate : {"/usr/bin/python3", "python3"}) {
    const std::string cmd = std::string(candidate) + " -c 'import ezdxf' >/dev/null";
    if (RunCommand(cmd).Status == 0) return std::string(candidate);
  }
  return std::nullopt;
}

// A Python interpreter (its standard library is enough), if any.
inline std::optional<std::string> FindPython() {
  for (const char* candidate : {"/usr/bin/python3", "python3"}) {
    // "-c pass" runs an empty program, so this only checks that the interpreter starts.
    const std::string cmd = std::string(candidate) + " -c pass >/dev/null 2>&1";
    if (RunCommand(cmd).Status == 0) return std::string(candidate);
  }
  return std::nullopt;
}

// ---- GIS polygons ----

using TRing = std::vector<std::array<double, 2>>;  // North, East

// East right, north up: (E 650000..650010, N 250000..250010) walked clockwise.
inline const TRing kClockwiseSquare = {{250000, 650000}, {250010, 650000}, {250010, 650010}, {250000, 650010}};
// The same four corners as kClockwiseSquare, walked the other way: east first, then north.
inline const TRing kCounterClockwiseSquare = {{250000, 650000}, {250000, 650010}, {250010, 650010}, {250010, 650000}};

// Copies North then East into each vertex; Ring converts back in the same order.
inline TPolygonVertexArray Vertices(const TRing& ring) {
  TPolygonVertexArray out;
  for (const auto& v : ring) out.push_back({v[0], v[1]});
  return out;
}

inline TRing Ring(const TPolygonVertexArray& vs) {
  TRing out;
  for (const auto& v : vs) out.push_back({v.North, v.East});
  return out;
}

// A project database with a GIS polygon table, in a folder of its own.
class TGisDatabaseTest : public ::testing::Test {
 protected:
  std::string DbPath() const { return (dir_.path() / "surveydata.db").string(); }
  // Must run before any AddPolygon. The table has six columns, matching AddPolygon's six values.
  void CreateTable() {
    TFixtureDb db(DbPath());
    db.Exec(
        "CREATE TABLE GisPolygonEntityTable_1 (ID INTEGER PRIMARY KEY, Field_0 TEXT, Field_1 TEXT, "
        "Field_2 REAL, Field_3 REAL, Coordinates BLOB)");
  }
  // Any column can take any TDbValue alternative, so a test can store NULL, a wrong type or a
  // malformed blob anywhere. Each call opens and closes its own connection.
  void AddPolygon(int64_t id, TDbValue name, TDbValue description, TDbValue perimeter, TDbValue area,
                  TDbValue coordinates) {
    TFixtureDb db(DbPath());
    db.Insert(
        "INSERT INTO GisPolygonEntityTable_1 VALUES (?,?,?,?,?,?)",
        {id, std::move(name), std::move(description), std::move(perimeter), std::move(area), std::move(coordinates)});
  }
  // The IDs go in out of order (9, 3, 5, 6, 7). The rows include names with accents and blanks at
  // their ends, NULL attributes, and the two squares with opposite winding.
  void FillSample() {
    CreateTable();
    AddPolygon(9, std::string("  Rét "), TNull{}, 40.0, 100.0, PolygonBlob(kClockwiseSquare));
    AddPolygon(3, std::string("Kert"), std::string(" Ház  "), 1234.5, TNull{}, PolygonBlob(kCounterClockwiseSquare));
    // Only two vertices.
    AddPolygon(5, std::string("Rossz"), TNull{}, 1.0, 1.0, PolygonBlob({{2000, 3000}, {2001, 3000}}));
    AddPolygon(6, std::string("Semmi"), TNull{}, 1.0, 1.0, TNull{});
    // Every attribute is NULL, but the ring is a valid four-corner square.
    AddPolygon(7, TNull{}, TNull{}, TNull{}, TNull{},
               PolygonBlob({{2000, 3000}, {2010, 3000}, {2010, 3010}, {2000, 3010}}));
  }
  TempDir dir_;
};

}  // namespace velmaro::test::exports
