/*
 * Opens, reads, seeks and closes a regular file by its descriptor. Open closes any file already
 * held, so one object can be opened again, and it records the size and permission bits from fstat.
 * A handle_ of -1 means closed, and Read and Seek then fail with bad_file_descriptor.
 */
#include "platform/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace velmaro {

namespace {
std::error_code LastError() { return std::error_code(errno, std::generic_category()); }
}  // namespace

void TInputFile::Close() {
  if (handle_ != -1) ::close(static_cast<int>(std::exchange(handle_, -1)));
}

std::error_code TInputFile::Open(const std::filesystem::path& path, TLinks links) {
  Close();
  // Non-blocking: opening a pipe or a device must not wait for a writer;
  // such a file is refused right after.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  if (links == TLinks::Refuse) flags |= O_NOFOLLOW;
  // With O_NOFOLLOW a link at the last segment of the path fails with ELOOP.
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return LastError();
  struct stat st {};
  // fstat on the descriptor checks the very file that was opened, not whatever the name leads to
  // by now.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::make_error_code(std::errc::invalid_argument);
  }
  // Back to blocking reads for the regular file.
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  handle_ = fd;
  // off_t is signed; a negative size is recorded as 0.
  sizeAtOpen_ = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  permissions_ = static_cast<unsigned>(st.st_mode & 0777);
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  return {};
}

std::error_code TInputFile::Read(char* into, size_t count, size_t& got) {
  got = 0;
  if (handle_ == -1) return std::make_error_code(std::errc::bad_file_descriptor);
  // Keeps reading until count is filled, so a short result means the end of the file was reached;
  // EINTR repeats the call.
  while (got < count) {
    const ssize_t n = ::read(static_cast<int>(handle_), into + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return {};
}

std::error_code TInputFile::Seek(uint64_t offset) {
  if (handle_ == -1) return std::make_error_code(std::errc::bad_file_descriptor);
  if (::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) < 0) return LastError();
  return {};
}

}  // namespace velmaro
