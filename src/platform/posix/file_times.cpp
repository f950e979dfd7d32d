/*
 * Sets and reads modification times to the nanosecond through utimensat and stat, following a link
 * at the name.
 */
#include "platform/file_times.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace velmaro {

std::error_code SetModifiedTime(const std::filesystem::path& path, TFileTime time) {
  // UTIME_OMIT keeps the access time, a flags value of 0 follows a link, and AT_FDCWD resolves a
  // relative path from the current folder.
  const struct timespec times[2] = {{0, UTIME_OMIT},
                                    {static_cast<time_t>(time.Seconds), static_cast<long>(time.Nanoseconds)}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return std::error_code(errno, std::generic_category());
  return {};
}

std::error_code GetModifiedTime(const std::filesystem::path& path, TFileTime& time) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::error_code(errno, std::generic_category());
  time = {static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<uint32_t>(st.st_mtim.tv_nsec)};
  return {};
}

}  // namespace velmaro
