#include "reference/project_database.hpp"

#include <sqlite3.h>

#include <array>
#include <fstream>
#include <system_error>

#include "common/file_io.hpp"
#include "platform/private_folder.hpp"

namespace velmaro {

namespace {

// Files SQLite keeps beside a database. If any of them is present, SQLite
// could want to write (roll a hot journal back, rebuild or create the WAL
// index, delete a stale WAL), so such a database is only read from a copy.
constexpr std::array<const char*, 3> kSidecarSuffixes = {"-journal", "-wal", "-shm"};

fs::path WithSuffix(const fs::path& path, const char* suffix) {
  fs::path withSuffix = path;
  withSuffix += suffix;
  return withSuffix;
}

bool AnySidecarExists(const fs::path& path) {
  for (const char* suffix : kSidecarSuffixes) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(WithSuffix(path, suffix), ec);
    if (!ec && fs::exists(st)) return true;
  }
  return false;
}

// Bytes 18 and 19 of the header are the file format write/read versions; 2
// means WAL mode. A WAL-mode database opened read-only in place would have its
// -wal and -shm files created beside it.
bool HeaderSaysWal(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<char, 20> header{};
  if (!in.read(header.data(), static_cast<std::streamsize>(header.size()))) return false;
  static constexpr char kMagic[] = "SQLite format 3";  // followed by a NUL, compared with it
  for (size_t i = 0; i < sizeof(kMagic); ++i)
    if (header[i] != kMagic[i]) return false;
  return header[18] == 2 || header[19] == 2;
}

// The statements of this program only read tables. Anything that a view or a
// trigger of a foreign file would do on our behalf is refused, so that a
// crafted schema can neither write nor turn a simple query into an endless one.
int AuthorizeReadOnly(void*, int action, const char*, const char*, const char*, const char* innerView) {
  if (innerView != nullptr) return SQLITE_DENY;
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_PRAGMA:
    case SQLITE_FUNCTION:
      return SQLITE_OK;
    default:
      return SQLITE_DENY;
  }
}

void Harden(sqlite3* db) {
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 1000);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_set_authorizer(db, AuthorizeReadOnly, nullptr);
}

// Makes SQLite read the header and schema now, which is where a hot journal
// or a missing WAL index shows up. Returns the result code of the probe.
int Probe(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA schema_version", -1, &stmt, nullptr);
  if (rc == SQLITE_OK && stmt != nullptr) {
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  sqlite3_finalize(stmt);
  return rc;
}

bool IsUriSafe(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

bool CopyPrivately(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) || ec) return false;
  // The original may be read-only; the copy must be writable for SQLite to
  // roll back or recover in it.
  fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
  return !ec;
}

}  // namespace

std::string SqliteUriFromPath(const fs::path& path, std::string_view query) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) absolute = path;
  // SQLite wants UTF-8 with "/" separators; a Windows drive path becomes
  // "file:///C:/...".
  const std::u8string generic = absolute.generic_u8string();
  const std::string text(generic.begin(), generic.end());
  std::string uri = "file://";
  if (text.empty() || text.front() != '/') uri += '/';
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsUriSafe(c)) {
      uri += ch;
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0x0F];
    }
  }
  if (!query.empty()) {
    uri += '?';
    uri += query;
  }
  return uri;
}

TProjectDatabase::TProjectDatabase(const std::string& path) {
  if (path.empty() || !FileExists(PathFromUtf8(path))) return;
  const fs::path file = PathFromUtf8(path);
  if (AnySidecarExists(file) || HeaderSaysWal(file)) {
    OpenPrivateCopy(file);
    return;
  }
  if (!OpenDirect(file)) return;
  const int rc = Probe(db_);
  const int primary = rc & 0xFF;
  // A journal that appeared after the check above: read a copy instead.
  if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN) {
    Close();
    OpenPrivateCopy(file);
  }
}

TProjectDatabase::~TProjectDatabase() { Close(); }

bool TProjectDatabase::OpenDirect(const fs::path& path) {
  const std::string uri = SqliteUriFromPath(path, "mode=ro");
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  Harden(db);
  db_ = db;
  return true;
}

bool TProjectDatabase::OpenPrivateCopy(const fs::path& path) {
  std::error_code ec;
  const fs::path tempRoot = fs::temp_directory_path(ec);
  if (ec) return false;
  fs::path made;
  if (!MakeUniquePrivateFolder(tempRoot / "velmaro-db-", made)) return false;
  privateDir_ = made;

  const fs::path copy = privateDir_ / "surveydata.db";
  bool ok = CopyPrivately(path, copy);
  // The shared-memory index is not copied: it belongs to the other process
  // and SQLite rebuilds it from the WAL.
  for (const char* suffix : {"-journal", "-wal"}) {
    if (!ok) break;
    const fs::path side = WithSuffix(path, suffix);
    if (fs::exists(side, ec)) ok = CopyPrivately(side, WithSuffix(copy, suffix));
  }
  if (ok) {
    const std::string uri = SqliteUriFromPath(copy, "mode=rw");
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
    if (rc == SQLITE_OK) {
      Harden(db);
      db_ = db;
      return true;
    }
    sqlite3_close(db);
  }
  Close();
  return false;
}

void TProjectDatabase::Close() {
  if (db_ != nullptr) {
    // Statements of this connection are finalized by their owners first;
    // close_v2 keeps the handle alive until then should one be left.
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
  if (!privateDir_.empty()) {
    std::error_code ec;
    fs::remove_all(privateDir_, ec);
    privateDir_.clear();
  }
}

bool IsUnreadableDatabase(const std::string& path) {
  if (path.empty()) return false;
  const fs::path file = PathFromUtf8(path);
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (status.type() == fs::file_type::not_found) return false;
  if (ec || !fs::is_regular_file(status)) return true;
  const uintmax_t size = fs::file_size(file, ec);
  if (ec || size == 0) return true;
  TProjectDatabase db(path);
  if (!db.IsOpen()) return true;
  // Reading the whole schema table is what every reader needs first; a file
  // that is no database, or whose first pages are damaged, fails here.
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db.Handle(), "SELECT count(*) FROM sqlite_master", -1, &stmt, nullptr);
  if (rc == SQLITE_OK && stmt != nullptr) rc = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  return rc != SQLITE_ROW;
}

TDbStatement::TDbStatement(const TProjectDatabase& db, const char* sql) {
  if (!db.IsOpen() || sql == nullptr) return;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db.Handle(), sql, -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return;
  }
  stmt_ = stmt;
}

TDbStatement::~TDbStatement() {
  if (stmt_ != nullptr) sqlite3_finalize(stmt_);
}

bool TDbStatement::Step() {
  if (stmt_ == nullptr || done_) return false;
  if (sqlite3_step(stmt_) == SQLITE_ROW) return true;
  done_ = true;
  return false;
}

bool TDbStatement::IsNull(int column) const {
  if (stmt_ == nullptr || column < 0 || column >= sqlite3_column_count(stmt_)) return true;
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::optional<std::string_view> TDbStatement::Text(int column) const {
  if (stmt_ == nullptr || column < 0 || column >= sqlite3_column_count(stmt_)) return std::nullopt;
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  if (text == nullptr) return std::nullopt;
  const int bytes = sqlite3_column_bytes(stmt_, column);
  return std::string_view(reinterpret_cast<const char*>(text), bytes > 0 ? static_cast<size_t>(bytes) : 0);
}

std::span<const uint8_t> TDbStatement::Blob(int column) const {
  if (stmt_ == nullptr || column < 0 || column >= sqlite3_column_count(stmt_)) return {};
  const void* blob = sqlite3_column_blob(stmt_, column);
  const int bytes = sqlite3_column_bytes(stmt_, column);
  if (blob == nullptr || bytes <= 0) return {};
  return {static_cast<const uint8_t*>(blob), static_cast<size_t>(bytes)};
}

int32_t TDbStatement::Int(int column) const {
  if (stmt_ == nullptr || column < 0 || column >= sqlite3_column_count(stmt_)) return 0;
  return sqlite3_column_int(stmt_, column);
}

int64_t TDbStatement::Int64(int column) const {
  if (stmt_ == nullptr || column < 0 || column >= sqlite3_column_count(stmt_)) return 0;
  return sqlite3_column_int64(stmt_, column);
}

double TDbStatement::Double(int column) const {
  if (stmt_ == nullptr || column < 0 || column >= sqlite3_column_count(stmt_)) return 0;
  return sqlite3_column_double(stmt_, column);
}

}  // namespace velmaro
