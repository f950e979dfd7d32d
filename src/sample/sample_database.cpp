/*
 * Writes a project's surveydata.db through two small RAII wrappers over SQLite. TDatabase owns the
 * connection and turns every failed call into a TFileError that names the file. TStatement owns
 * one prepared insert that is bound, run and reset for each row. WriteDatabase creates four tables
 * in one transaction, fills them from TProjectData and the fixed layer list, then commits and
 * closes. All of this happens in a .part file that is renamed over the target only after every
 * step has succeeded.
 */
#include "sample/sample_database.hpp"

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <system_error>

#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "common/text.hpp"

namespace velmaro::sample {
namespace {

// Owns one SQLite connection, opened or created in the constructor. Every failure in the class
// throws through Fail, so callers never check return codes.
class TDatabase {
 public:
  explicit TDatabase(const fs::path& file) : file_(file) {
    if (sqlite3_open_v2(PathToUtf8(file).c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
      Fail();
  }
  // Closes only a connection that Close has not already closed, so an exception path still
  // releases the handle.
  ~TDatabase() {
    if (db_) sqlite3_close(db_);
  }
  TDatabase(const TDatabase&) = delete;
  TDatabase& operator=(const TDatabase&) = delete;

  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) Fail();
    return stmt;
  }
  // Inserts yield no rows, so any result other than SQLITE_DONE is an error. Resetting and
  // clearing the bindings afterwards lets the same prepared statement be bound again for the next
  // row and drops the pointers to the previous row's bytes.
  void Step(sqlite3_stmt* stmt) {
    if (sqlite3_step(stmt) != SQLITE_DONE) Fail();
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
  // Unlike the destructor, this checks the result of the close; the handle is cleared only after a
  // successful close, so the destructor does not close it a second time.
  void Close() {
    if (db_ && sqlite3_close(db_) != SQLITE_OK) Fail();
    db_ = nullptr;
  }
  [[noreturn]] void Fail() {
    // Uses SQLite's message for the connection when there is one, and a fixed word otherwise.
    const std::string reason = db_ ? sqlite3_errmsg(db_) : "sqlite";
    throw TFileError("Nem sikerült írni az adatbázist: " + PathToUtf8(file_) + " (" + reason + ")");
  }

 private:
  fs::path file_;
  sqlite3* db_ = nullptr;
};

// Owns one prepared statement of the TDatabase it was made from and finalizes it on destruction;
// every bind result goes through the database's Fail.
class TStatement {
 public:
  TStatement(TDatabase& db, const char* sql) : db_(db), stmt_(db.Prepare(sql)) {}
  ~TStatement() { sqlite3_finalize(stmt_); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  void Int(int i, int64_t v) { Check(sqlite3_bind_int64(stmt_, i, v)); }
  void Real(int i, double v) { Check(sqlite3_bind_double(stmt_, i, v)); }
  // The bound bytes outlive the step that reads them (Run resets the
  // statement and clears the bindings), so SQLite need not copy them.
  void Text(int i, std::string_view v) {
    Check(sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), nullptr));
  }
  void Blob(int i, std::string_view v) {
    Check(sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()), nullptr));
  }
  void Null(int i) { Check(sqlite3_bind_null(stmt_, i)); }
  void Run() { db_.Step(stmt_); }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) db_.Fail();
  }
  TDatabase& db_;
  sqlite3_stmt* stmt_;
};

}  // namespace

void WriteDatabase(const fs::path& file, const TProjectData& data) {
  // Built beside the target and renamed over it, so a reader never sees half a
  // database and an older file never leaks tables into the new one.
  const fs::path part = file.parent_path() / PathFromUtf8(PathToUtf8(file.filename()) + ".part");
  // A .part file left behind by an earlier failed run is removed first, e.g. surveydata.db is
  // built as surveydata.db.part; errors are ignored here because a missing file is the normal
  // case.
  std::error_code ec;
  fs::remove(part, ec);
  try {
    TDatabase db(part);
    // Journal and sync are switched off for speed, since a crash can only damage the .part file,
    // which is never renamed into place. The page size is set before the first table is created,
    // because SQLite applies it only when the file is first laid out.
    db.Exec("PRAGMA page_size=4096; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
    // All tables and rows go into one transaction, so the inserts are not each committed on their
    // own.
    db.Exec("BEGIN");
    db.Exec(
        "CREATE TABLE CoordinatePointTable (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, Code TEXT, "
        "PointType INTEGER NOT NULL DEFAULT 0, DeleteSign INTEGER NOT NULL DEFAULT 0, PointData BLOB);"
        "CREATE TABLE CadLayerTable (ID INTEGER PRIMARY KEY, LayerName TEXT, LayerColor INTEGER, "
        "Visible INTEGER NOT NULL DEFAULT 1);"
        "CREATE TABLE CadEntityTable (ID INTEGER PRIMARY KEY AUTOINCREMENT, LayerID INTEGER, EntityType INTEGER, "
        "EntityColor INTEGER, ValueDetails BLOB);"
        "CREATE TABLE GisPolygonEntityTable_1 (ID INTEGER PRIMARY KEY AUTOINCREMENT, Field_0 TEXT, Field_1 TEXT, "
        "Field_2 REAL, Field_3 REAL, Coordinates BLOB);");
    {
      // Each insert block has its own scope, so its statement is finalized before the next block
      // and, above all, before Close; SQLite will not close a connection that still has
      // unfinalized statements.
      TStatement ins(db,
                     "INSERT INTO CoordinatePointTable (Name, Code, PointType, DeleteSign, PointData) "
                     "VALUES (?1, ?2, ?3, ?4, ?5)");
      for (const TDbPointRow& r : data.Points) {
        // NullName and NullData write SQL NULL, which is distinct from an empty text or blob.
        if (r.NullName)
          ins.Null(1);
        else
          ins.Text(1, r.Name);
        ins.Text(2, r.Code);
        ins.Int(3, r.PointType);
        ins.Int(4, r.DeleteSign);
        if (r.NullData)
          ins.Null(5);
        else
          ins.Blob(5, r.PointData);
        ins.Run();
      }
    }
    {
      // Layer IDs are given explicitly from the fixed layer list; the other tables number their
      // rows automatically from 1 in input order.
      TStatement ins(db, "INSERT INTO CadLayerTable (ID, LayerName, LayerColor) VALUES (?1, ?2, ?3)");
      for (const TCadLayerRow& l : kCadLayers) {
        ins.Int(1, l.Id);
        ins.Text(2, l.Name);
        ins.Int(3, l.Color);
        ins.Run();
      }
    }
    {
      TStatement ins(
          db, "INSERT INTO CadEntityTable (LayerID, EntityType, EntityColor, ValueDetails) VALUES (?1, ?2, ?3, ?4)");
      for (const TCadEntityRow& r : data.Entities) {
        ins.Int(1, r.LayerId);
        ins.Int(2, r.EntityType);
        ins.Int(3, r.Color);
        ins.Blob(4, r.Details);
        ins.Run();
      }
    }
    {
      TStatement ins(db,
                     "INSERT INTO GisPolygonEntityTable_1 (Field_0, Field_1, Field_2, Field_3, Coordinates) "
                     "VALUES (?1, ?2, ?3, ?4, ?5)");
      for (const TGisRow& r : data.Polygons) {
        if (r.NullName)
          ins.Null(1);
        else
          ins.Text(1, r.Name);
        if (r.NullDescription)
          ins.Null(2);
        else
          ins.Text(2, r.Description);
        ins.Real(3, r.Perimeter);
        ins.Real(4, r.Area);
        ins.Blob(5, r.Coordinates);
        ins.Run();
      }
    }
    // The commit must come before Close, because closing a connection with an open transaction
    // rolls it back.
    db.Exec("COMMIT");
    db.Close();
  } catch (...) {
    // By the time this handler runs, the TDatabase in the try block has been destroyed and its
    // connection closed, so the partial file can be removed before the error is passed on.
    fs::remove(part, ec);
    throw;
  }
  // The rename replaces an existing target. If it fails, the finished .part file is removed as
  // well and the target is left as it was.
  fs::rename(part, file, ec);
  if (ec) {
    fs::remove(part, ec);
    throw TFileError("Nem sikerült létrehozni a fájlt: " + PathToUtf8(file));
  }
}

}  // namespace velmaro::sample
