/*
 * Writes a file under a temporary name beside its target and moves it onto the target only in
 * Commit, so the target name changes only through that final rename. Open creates the temporary
 * file under a random name. Write, SeekTo, Position and SetModifiedTime then act on its open
 * descriptor. Commit syncs, closes and renames it, while Abandon, also run by every failing Commit
 * step and by the destructor, closes and deletes it. A handle_ of -1 together with an empty
 * temporary_ means the object holds nothing.
 */
#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

namespace velmaro {

namespace {

std::error_code LastError() { return std::error_code(errno, std::generic_category()); }

}  // namespace

std::string TemporaryFileName(std::string_view suffix) {
  // Shared by all threads; fetch_add gives each call its own count, so two calls in one process
  // differ even though they share the seed.
  static std::atomic<uint64_t> counter{0};
  // Made once per process from two random_device draws, the second shifted into the upper 32 bits,
  // so separate runs start from different names.
  static const uint64_t seed = std::random_device{}() ^ (uint64_t{std::random_device{}()} << 32);
  // Mixed so that names made one after another do not look alike.
  uint64_t n = seed ^ (static_cast<uint64_t>(::getpid()) << 40) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  // Folds the high bits into the low ones, so the low hex digits change too when only upper bits
  // differ.
  n ^= n >> 31;
  char buf[32];
  // Always 16 hex digits after the 9-character prefix, 26 bytes with the terminator, well inside
  // the buffer; the leading dot hides the file from ordinary listings.
  std::snprintf(buf, sizeof buf, ".velmaro-%016llx", static_cast<unsigned long long>(n));
  return buf + std::string(suffix);
}

bool TAtomicFileWriter::IsOpen() const { return handle_ >= 0; }

std::error_code TAtomicFileWriter::Open(const std::filesystem::path& target, std::string_view suffix, unsigned mode) {
  // A second Open without Commit or Abandon would lose track of the first temporary file, so it is
  // refused.
  if (IsOpen()) return std::make_error_code(std::errc::device_or_resource_busy);
  std::filesystem::path folder = target.parent_path();
  // A bare file name has an empty parent; "." keeps the temporary file in the current folder
  // beside the target, on the same file system, where rename can move it.
  if (folder.empty()) folder = ".";
  // The temporary name is short and of its own, so a target name close to the
  // length limit still fits, and an unlucky name clash just means another try.
  int fd = -1;
  std::error_code error;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary_ = folder / TemporaryFileName(suffix);
    // O_EXCL makes an existing name fail instead of reusing it, and O_NOFOLLOW refuses a link at
    // that name; the mode keeps permission and special bits and is further reduced by the process
    // mask.
    fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                static_cast<mode_t>(mode & 07777));
    if (fd < 0) {
      error = LastError();
      // Only a name clash earns another try, and any other error ends the loop; after 100 clashes
      // the last EEXIST is returned.
      if (errno != EEXIST) break;
    }
  }
  if (fd < 0) {
    temporary_.clear();
    return error;
  }
  target_ = target;
  handle_ = fd;
  return {};
}

std::error_code TAtomicFileWriter::Write(const void* data, size_t size) {
  if (!IsOpen()) return std::make_error_code(std::errc::bad_file_descriptor);
  const auto* p = static_cast<const char*>(data);
  // write may take fewer bytes than asked, so the loop goes on from where it stopped; EINTR
  // retries the same piece.
  while (size > 0) {
    const ssize_t put = ::write(static_cast<int>(handle_), p, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    p += put;
    size -= static_cast<size_t>(put);
  }
  return {};
}

std::error_code TAtomicFileWriter::SeekTo(uint64_t offset) {
  if (!IsOpen()) return std::make_error_code(std::errc::bad_file_descriptor);
  if (::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) < 0) return LastError();
  return {};
}

std::error_code TAtomicFileWriter::Position(uint64_t& offset) const {
  if (!IsOpen()) return std::make_error_code(std::errc::bad_file_descriptor);
  const off_t at = ::lseek(static_cast<int>(handle_), 0, SEEK_CUR);
  if (at < 0) return LastError();
  offset = static_cast<uint64_t>(at);
  return {};
}

std::error_code TAtomicFileWriter::SetModifiedTime(TFileTime time) {
  if (!IsOpen()) return std::make_error_code(std::errc::bad_file_descriptor);
  // UTIME_OMIT leaves the access time as it is; only the second entry, the modification time, is
  // set.
  const struct timespec times[2] = {{0, UTIME_OMIT},
                                    {static_cast<time_t>(time.Seconds), static_cast<long>(time.Nanoseconds)}};
  if (::futimens(static_cast<int>(handle_), times) != 0) return LastError();
  return {};
}

// Each failure reports its step through failedStep when one is given and abandons the temporary
// file, leaving the target untouched.
std::error_code TAtomicFileWriter::Commit(TStep* failedStep) {
  auto fail = [&](TStep step, std::error_code error) {
    if (failedStep != nullptr) *failedStep = step;
    Abandon();
    return error;
  };
  if (!IsOpen()) return fail(TStep::Create, std::make_error_code(std::errc::bad_file_descriptor));
  // handle_ becomes -1 before the sync, so the Abandon inside fail does not close fd again; each
  // path below closes fd itself.
  const int fd = static_cast<int>(std::exchange(handle_, -1));
  // A full disk may only show when the data reaches it. A file system that
  // cannot sync at all (EINVAL) has nothing more to report.
  if (::fsync(fd) != 0 && errno != EINVAL) {
    const std::error_code error = LastError();
    ::close(fd);
    return fail(TStep::Write, error);
  }
  // close can report a delayed write error as well, so it counts as a Write failure.
  if (::close(fd) != 0) return fail(TStep::Write, LastError());
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return fail(TStep::Create, LastError());
  // After the rename the temporary name is gone; clearing it keeps a later Abandon, such as the
  // destructor's, from unlinking whatever gets that name next.
  temporary_.clear();
  return {};
}

// Does nothing when nothing is held, so calling it twice or after a successful Commit has no
// effect.
void TAtomicFileWriter::Abandon() {
  if (handle_ >= 0) ::close(static_cast<int>(std::exchange(handle_, -1)));
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace velmaro
