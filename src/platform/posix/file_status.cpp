/*
 * Fills TFileStatus from the system's stat data. LinkStatus uses lstat, so a link reports itself,
 * while FollowedStatus and CanExecute use stat. Errors come back as errno in the generic category.
 */
#include "platform/file_status.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velmaro {

namespace {

TFileStatus FromStat(const struct stat& st) {
  TFileStatus s;
  s.Kind = S_ISREG(st.st_mode)   ? TFileKind::Regular
           : S_ISDIR(st.st_mode) ? TFileKind::Directory
           : S_ISLNK(st.st_mode) ? TFileKind::SymbolicLink
                                 : TFileKind::Other;
  s.Identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  // off_t is signed; a negative size is reported as 0.
  s.Size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  s.ModifiedTime = {static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<uint32_t>(st.st_mtim.tv_nsec)};
  // Only the nine rwx bits; set-user-ID, set-group-ID and sticky are dropped.
  s.Permissions = static_cast<unsigned>(st.st_mode & 0777);
  // Compared with the effective user id, the one this program's rights are checked against.
  s.OwnedByUser = st.st_uid == ::geteuid();
  return s;
}

}  // namespace

std::error_code LinkStatus(const std::filesystem::path& path, TFileStatus& status) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::error_code(errno, std::generic_category());
  status = FromStat(st);
  return {};
}

std::error_code FollowedStatus(const std::filesystem::path& path, TFileStatus& status) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::error_code(errno, std::generic_category());
  status = FromStat(st);
  return {};
}

std::error_code CreateFolder(const std::filesystem::path& path, unsigned mode) {
  // mkdir gives EEXIST for any existing name, a file or a link included.
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode & 07777)) != 0)
    return std::error_code(errno, std::generic_category());
  return {};
}

bool CanExecute(const std::filesystem::path& path) {
  struct stat st {};
  // stat comes first because access alone would also say yes for a folder that may be searched.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::access(path.c_str(), X_OK) == 0;
}

}  // namespace velmaro
