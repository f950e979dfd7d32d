/*
 * Builds small SQLite files for the reader tests and checks that reading leaves a folder
 * unchanged. MakePointData assembles a point record byte by byte from a TPointRecord, and PointRow
 * wraps it in a TPointRow. TTestDatabase binds each field of a TPointRow, a TDbValue, into one
 * insert on CoordinatePointTable. RunsBlob gives bare blobs of printable runs when a test needs
 * exact control of the text. SnapshotFolder and FolderChanges compare a folder before and after a
 * read.
 */
#pragma once
// Small controller databases for the reader tests, written through the SQLite
// API: a CoordinatePointTable with point records laid out the way the
// controller stores them (binary header, big-endian coordinates, printable
// tags and the receiver's serial number among binary fields).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/file_io.hpp"

namespace velmaro::test {

using TBytes = std::vector<uint8_t>;

// Stores the double's bit pattern highest byte first, eight bytes whatever the host's byte order;
// 1.0, for example, becomes 3F F0 00 00 00 00 00 00.
inline void AppendBigEndianDouble(TBytes& out, double value) {
  const auto bits = std::bit_cast<uint64_t>(value);
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(bits >> shift));
}

inline void AppendLittleEndianFloat(TBytes& out, float value) {
  const auto bits = std::bit_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(bits >> shift));
}

inline void AppendText(TBytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// Printable runs separated by binary bytes, zero-padded to `minLength`.
inline TBytes RunsBlob(const std::vector<std::string>& runs, size_t minLength = 0) {
  // Two lead bytes come first, then each run is followed by 0x00 and 0x9A, both outside printable
  // ASCII, so neighbouring runs never join. Padding only lengthens: RunsBlob({"AB"}) is 01 00 'A'
  // 'B' 00 9A, six bytes; minLength 10 adds four zeros and minLength 4 changes nothing.
  TBytes out = {0x01, 0x00};
  for (const auto& run : runs) {
    AppendText(out, run);
    out.push_back(0x00);
    out.push_back(0x9A);
  }
  while (out.size() < minLength) out.push_back(0x00);
  return out;
}

// The variable parts of one point record; the defaults already make a complete record, so a test
// sets only the field it is about.
struct TPointRecord {
  std::string Name = "P1";
  double North = 652314.125;
  double East = 241987.5;
  double Elev = 132.418;
  std::string Serial = "SN24R1078321";
  std::string PositionTag = "$GNGGA_20230626_47.4979123_19.0402345_152.318";
  std::vector<std::string> TrailingRuns = {"FIXED", "v3.2.1"};
  size_t MinLength = 240;
};

// A point record as the controller writes it.
inline TBytes MakePointData(const TPointRecord& rec) {
  // Layout: this prefix, a name-length byte, the name and 0x00, eight fixed bytes, three
  // big-endian doubles, one byte, two little-endian floats, North, East and Elev as big-endian
  // doubles, four zero bytes, the optional tag, 0x11 with the serial and 0x00, the 0x07-led runs,
  // then zero padding.
  TBytes out = {0x56, 0x4D, 0x01, 0x03};  // record kind and version
  // A single byte, so a name longer than 255 bytes keeps only the low eight bits of its length.
  out.push_back(static_cast<uint8_t>(rec.Name.size()));
  AppendText(out, rec.Name);
  out.push_back(0x00);
  for (int b : {0x00, 0x00, 0x01, 0x88, 0xF7, 0x3C, 0x51, 0xA0}) out.push_back(static_cast<uint8_t>(b));  // epoch, ms
  AppendBigEndianDouble(out, 47.4979123);                                                                 // latitude
  AppendBigEndianDouble(out, 19.0402345);                                                                 // longitude
  AppendBigEndianDouble(out, 152.318);   // ellipsoidal height
  out.push_back(0x02);                   // solution kind
  AppendLittleEndianFloat(out, 0.012f);  // precisions
  AppendLittleEndianFloat(out, 0.019f);
  AppendBigEndianDouble(out, rec.North);
  AppendBigEndianDouble(out, rec.East);
  AppendBigEndianDouble(out, rec.Elev);
  for (int i = 0; i < 4; ++i) out.push_back(0x00);
  if (!rec.PositionTag.empty()) {
    AppendText(out, rec.PositionTag);
    out.push_back(0x00);
  }
  out.push_back(0x11);
  AppendText(out, rec.Serial);
  out.push_back(0x00);
  for (const auto& run : rec.TrailingRuns) {
    out.push_back(0x07);
    AppendText(out, run);
  }
  while (out.size() < rec.MinLength) out.push_back(0x00);
  return out;
}

// A value of any SQLite storage class; monostate is NULL.
using TDbValue = std::variant<std::monostate, int64_t, double, std::string, TBytes>;

struct TPointRow {
  TDbValue Name = std::monostate{};
  TDbValue Code = std::monostate{};
  TDbValue PointType = int64_t{0};
  TDbValue DeleteSign = int64_t{0};
  TDbValue PointData = std::monostate{};
};

// A named, undeleted point with a realistic record.
inline TPointRow PointRow(const std::string& name, double north, double east, double elev, int64_t pointType = 0,
                          TDbValue code = std::monostate{}, int64_t deleteSign = 0) {
  TPointRecord rec;
  rec.Name = name;
  rec.North = north;
  rec.East = east;
  rec.Elev = elev;
  return {name, std::move(code), pointType, deleteSign, MakePointData(rec)};
}

inline constexpr const char* kControllerSchema =
    "CREATE TABLE CoordinatePointTable (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, Code TEXT, "
    "PointType INTEGER DEFAULT 0, DeleteSign INTEGER DEFAULT 0, PointData BLOB, Remark TEXT, CreateTime TEXT)";

// Writes a database file; the connection is closed on destruction or Close().
class TTestDatabase {
 public:
  // Opens or creates the file for writing; a failed open is recorded with EXPECT and the test goes
  // on. A null schema leaves the file without any table.
  explicit TTestDatabase(const std::filesystem::path& path, const char* schema = kControllerSchema) {
    EXPECT_EQ(sqlite3_open_v2(PathToUtf8(path).c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    Exec("PRAGMA synchronous=OFF");  // test files need no crash safety
    if (schema != nullptr) Exec(schema);
  }
  ~TTestDatabase() { Close(); }
  TTestDatabase(const TTestDatabase&) = delete;
  TTestDatabase& operator=(const TTestDatabase&) = delete;

  sqlite3* Handle() const { return db_; }

  void Exec(const char* sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (error ? error : "");
    sqlite3_free(error);
  }

  void Add(const TPointRow& row) {
    AddValues("INSERT INTO CoordinatePointTable (Name, Code, PointType, DeleteSign, PointData) VALUES (?,?,?,?,?)",
              {row.Name, row.Code, row.PointType, row.DeleteSign, row.PointData});
  }
  void Add(const std::vector<TPointRow>& rows) {
    Exec("BEGIN");
    for (const auto& row : rows) Add(row);
    Exec("COMMIT");
  }

  // Any insert with bound values (tests of foreign schemas).
  void AddValues(const char* sql, const std::vector<TDbValue>& values) {
    // ASSERT returns from this function on a failed prepare, so nothing is bound or stepped;
    // binding is 1-based, so values[0] fills the first '?'.
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    for (size_t i = 0; i < values.size(); ++i) Bind(stmt, static_cast<int>(i + 1), values[i]);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE) << sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
  }

  void Close() {
    if (db_ != nullptr) sqlite3_close(db_);
    db_ = nullptr;
  }

 private:
  // Chooses the bind call by the variant's alternative, and monostate falls to the last branch and
  // binds NULL. SQLITE_TRANSIENT makes SQLite copy text and blobs, and the explicit size keeps
  // embedded NUL bytes.
  static void Bind(sqlite3_stmt* stmt, int index, const TDbValue& value) {
    if (const auto* i = std::get_if<int64_t>(&value)) {
      sqlite3_bind_int64(stmt, index, *i);
    } else if (const auto* d = std::get_if<double>(&value)) {
      sqlite3_bind_double(stmt, index, *d);
    } else if (const auto* s = std::get_if<std::string>(&value)) {
      sqlite3_bind_text(stmt, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    } else if (const auto* b = std::get_if<TBytes>(&value)) {
      // An empty vector's data() may be null, and a null pointer passed to sqlite3_bind_blob binds
      // NULL, so a zero-length zeroblob is bound instead.
      if (b->empty()) {
        sqlite3_bind_zeroblob(stmt, index, 0);  // an empty blob, not NULL
        return;
      }
      sqlite3_bind_blob(stmt, index, b->data(), static_cast<int>(b->size()), SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_null(stmt, index);
    }
  }

  sqlite3* db_ = nullptr;
};

// Every file of a folder with its bytes, to prove that reading changed nothing.
using TFolderSnapshot = std::map<std::string, std::string>;

// Reads the whole file in binary mode; a missing or unreadable file gives an empty string, the
// same as an empty file.
inline std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Takes direct entries only, keyed by file name. A subfolder is stored as "<dir>", so its
// appearance counts but its content does not. The sorted map makes comparisons independent of
// directory order.
inline TFolderSnapshot SnapshotFolder(const std::filesystem::path& folder) {
  TFolderSnapshot snapshot;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    snapshot[entry.path().filename().string()] = entry.is_regular_file() ? FileBytes(entry.path()) : "<dir>";
  return snapshot;
}

// What differs between two snapshots, by file name; empty when nothing does.
inline std::string FolderChanges(const TFolderSnapshot& before, const TFolderSnapshot& after) {
  std::string changes;
  for (const auto& [name, bytes] : before) {
    auto it = after.find(name);
    if (it == after.end())
      changes += "removed " + name + "; ";
    else if (it->second != bytes)
      changes += "changed " + name + "; ";
  }
  for (const auto& [name, bytes] : after)
    if (before.find(name) == before.end()) changes += "created " + name + "; ";
  return changes;
}

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace velmaro::test
