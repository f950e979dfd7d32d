#include "platform/atomic_file.hpp"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <utility>

#include "platform/win32/file_time_convert.hpp"
#include "platform/win32/wide_text.hpp"
#include "platform/win32/win32_error.hpp"

namespace velmaro {

namespace {

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// WriteFile takes a DWORD count; big buffers go in pieces well below it.
constexpr size_t kWriteChunk = size_t{1} << 30;

// A virus scanner or the search indexer may hold a fresh file open for a
// moment; the rename is tried again for that long before it counts as failed.
constexpr int kRenameAttempts = 20;
constexpr DWORD kRenamePauseMs = 50;

}  // namespace

std::string TemporaryFileName(std::string_view suffix) {
  static std::atomic<uint64_t> counter{0};
  static const uint64_t seed = std::random_device{}() ^ (uint64_t{std::random_device{}()} << 32);
  // Mixed so that names made one after another do not look alike.
  uint64_t n =
      seed ^ (static_cast<uint64_t>(::GetCurrentProcessId()) << 40) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  n ^= n >> 31;
  char buf[32];
  std::snprintf(buf, sizeof buf, ".velmaro-%016llx", static_cast<unsigned long long>(n));
  return buf + std::string(suffix);
}

bool TAtomicFileWriter::IsOpen() const { return handle_ != -1; }

// `mode` has no counterpart here: a new file takes the access rights its
// folder passes on, as every file the user saves does.
std::error_code TAtomicFileWriter::Open(const std::filesystem::path& target, std::string_view suffix,
                                        unsigned /*mode*/) {
  if (IsOpen()) return std::make_error_code(std::errc::device_or_resource_busy);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  HANDLE file = INVALID_HANDLE_VALUE;
  std::error_code error;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temporary_ = folder / TemporaryFileName(suffix);
    // CREATE_NEW with FILE_FLAG_OPEN_REPARSE_POINT: a link planted under the
    // name counts as an existing name and is never followed to create its
    // target.
    file = ::CreateFileW(ExtendedPath(temporary_).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD code = ::GetLastError();
      error = Win32ErrorCode(code);
      if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) break;
    }
  }
  if (file == INVALID_HANDLE_VALUE) {
    temporary_.clear();
    return error;
  }
  target_ = target;
  handle_ = reinterpret_cast<intptr_t>(file);
  return {};
}

std::error_code TAtomicFileWriter::Write(const void* data, size_t size) {
  if (!IsOpen()) return std::make_error_code(std::errc::bad_file_descriptor);
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const auto piece = static_cast<DWORD>(size < kWriteChunk ? size : kWriteChunk);
    DWORD put = 0;
    if (!::WriteFile(AsHandle(handle_), p, piece, &put, nullptr)) return LastWin32Error();
    if (put == 0) return std::make_error_code(std::errc::io_error);
    p += put;
    size -= put;
  }
  return {};
}

std::error_code TAtomicFileWriter::SeekTo(uint64_t offset) {
  if (!IsOpen()) return std::make_error_code(std::errc::bad_file_descriptor);
  if (offset > static_cast<uint64_t>(INT64_MAX)) return std::make_error_code(std::errc::invalid_argument);
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!::SetFilePointerEx(AsHandle(handle_), to, nullptr, FILE_BEGIN)) return LastWin32Error();
  return {};
}

std::error_code TAtomicFileWriter::Position(uint64_t& offset) const {
  if (!IsOpen()) return std::make_error_code(std::errc::bad_file_descriptor);
  LARGE_INTEGER zero{};
  LARGE_INTEGER at{};
  if (!::SetFilePointerEx(AsHandle(handle_), zero, &at, FILE_CURRENT)) return LastWin32Error();
  offset = static_cast<uint64_t>(at.QuadPart);
  return {};
}

std::error_code TAtomicFileWriter::SetModifiedTime(TFileTime time) {
  if (!IsOpen()) return std::make_error_code(std::errc::bad_file_descriptor);
  FILETIME written{};
  if (const std::error_code error = ToFileTime(time, written)) return error;
  // Once set through this handle, the time no longer follows later writes
  // through it, so the file keeps it to the commit.
  if (!::SetFileTime(AsHandle(handle_), nullptr, nullptr, &written)) return LastWin32Error();
  return {};
}

std::error_code TAtomicFileWriter::Commit(TStep* failedStep) {
  auto fail = [&](TStep step, std::error_code error) {
    if (failedStep != nullptr) *failedStep = step;
    Abandon();
    return error;
  };
  if (!IsOpen()) return fail(TStep::Create, std::make_error_code(std::errc::bad_file_descriptor));
  const HANDLE file = AsHandle(std::exchange(handle_, -1));
  // A full disk or a lost network share may only show when the data is
  // written out.
  if (!::FlushFileBuffers(file)) {
    const std::error_code error = LastWin32Error();
    ::CloseHandle(file);
    return fail(TStep::Write, error);
  }
  if (!::CloseHandle(file)) return fail(TStep::Write, LastWin32Error());
  // Replaces the target in one step; write-through returns only once the
  // rename is on the disk too.
  const std::wstring from = ExtendedPath(temporary_);
  const std::wstring to = ExtendedPath(target_);
  // A file the user marked read-only is not replaced. Windows refuses that
  // itself, but not every implementation of the call does, so it is checked
  // here too.
  const DWORD targetAttributes = ::GetFileAttributesW(to.c_str());
  if (targetAttributes != INVALID_FILE_ATTRIBUTES && (targetAttributes & FILE_ATTRIBUTE_READONLY) != 0 &&
      (targetAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    return fail(TStep::Create, std::make_error_code(std::errc::permission_denied));
  for (int attempt = 1;; ++attempt) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) break;
    const DWORD code = ::GetLastError();
    const bool passing = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
    if (!passing || attempt == kRenameAttempts) return fail(TStep::Create, Win32ErrorCode(code));
    ::Sleep(kRenamePauseMs);
  }
  temporary_.clear();
  return {};
}

void TAtomicFileWriter::Abandon() {
  if (handle_ != -1) ::CloseHandle(AsHandle(std::exchange(handle_, -1)));
  if (!temporary_.empty()) ::DeleteFileW(ExtendedPath(temporary_).c_str());
  temporary_.clear();
}

}  // namespace velmaro
