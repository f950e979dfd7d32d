#pragma once
// Read-only access to the controller's project database ("surveydata.db").
//
// The database may sit in the user's own project folder, so it is never
// written: a plain rollback-mode file is opened through a "mode=ro" URI. When
// reading would need SQLite to write beside the file (a WAL-mode database
// needs its -shm index, a left-over hot journal must be rolled back first),
// the database and its -wal/-journal files are copied into a private temporary
// folder and read there; the folder is removed when the connection closes.
//
// Every reader follows the same contract: a missing file gives the empty
// result without opening anything; a failed open or prepare ends the reader
// with what it has read so far, silently; statements and connections are
// released on every path. SQL text is always a constant of the program.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace velmaro {

// The path as an SQLite URI ("file:" plus the absolute path, percent-escaped)
// with the given query part, e.g. "mode=ro".
std::string SqliteUriFromPath(const std::filesystem::path& path, std::string_view query);

// One read-only connection. Not copyable; closes (and removes a private copy)
// on destruction.
class TProjectDatabase {
 public:
  // Opens `path`; IsOpen() is false when the file is missing or cannot be
  // opened as a database.
  explicit TProjectDatabase(const std::string& path);
  ~TProjectDatabase();
  TProjectDatabase(const TProjectDatabase&) = delete;
  TProjectDatabase& operator=(const TProjectDatabase&) = delete;

  bool IsOpen() const { return db_ != nullptr; }
  sqlite3* Handle() const { return db_; }
  // True when the data is read from a private copy (WAL or hot journal).
  bool ReadsPrivateCopy() const { return !privateDir_.empty(); }

 private:
  bool OpenDirect(const std::filesystem::path& path);
  bool OpenPrivateCopy(const std::filesystem::path& path);
  void Close();

  sqlite3* db_ = nullptr;
  std::filesystem::path privateDir_;
};

// True when `path` names something that cannot be read as a database: not a
// regular file, no bytes at all (the controller never writes an empty
// database, so that is a cut-off copy), not a database, damaged beyond its
// schema, or still locked after the wait. A missing file is not unreadable:
// the project simply has no database. The readers stay forgiving either way;
// this only lets the caller say that their results lack the database.
bool IsUnreadableDatabase(const std::string& path);

// One prepared statement on an open connection. `sql` must be a constant text
// of the program, never built from outside input.
class TDbStatement {
 public:
  TDbStatement(const TProjectDatabase& db, const char* sql);
  ~TDbStatement();
  TDbStatement(const TDbStatement&) = delete;
  TDbStatement& operator=(const TDbStatement&) = delete;

  bool IsPrepared() const { return stmt_ != nullptr; }
  // Advances to the next row; false at the end and after any error.
  bool Step();

  // Column values of the current row, by index. Text and blob views stay
  // valid until the next Step().
  std::optional<std::string_view> Text(int column) const;  // nullopt for NULL
  std::span<const uint8_t> Blob(int column) const;         // empty for NULL or no bytes
  int32_t Int(int column) const;
  int64_t Int64(int column) const;
  double Double(int column) const;
  bool IsNull(int column) const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
  bool done_ = false;
};

// Runs one constant query on the database at `path` and calls
// fn(const TDbStatement&) for each row until it returns false. Returns false
// when the file is missing or the open or prepare failed (rows already seen
// stay with the caller).
template <typename Fn>
bool ForEachDatabaseRow(const std::string& path, const char* sql, Fn&& fn) {
  TProjectDatabase db(path);
  if (!db.IsOpen()) return false;
  TDbStatement stmt(db, sql);
  if (!stmt.IsPrepared()) return false;
  while (stmt.Step())
    if (!fn(static_cast<const TDbStatement&>(stmt))) break;
  return true;
}

}  // namespace velmaro
