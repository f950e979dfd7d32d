/*
 * Finds a base folder for temporary files and makes folders that only this user may use.
 * MakePrivateFolder creates one with mode 0700 or accepts an existing one, refuses a link, a
 * non-folder or another owner, and otherwise removes group and other rights.
 * MakeUniquePrivateFolder lets mkdtemp pick a fresh name.
 */
#include "platform/private_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace velmaro {

namespace fs = std::filesystem;

namespace {
std::error_code LastError() { return std::error_code(errno, std::generic_category()); }
}  // namespace

fs::path TempBase() {
  // TEMP first, then TMP, then the library's temporary folder, then /tmp; an empty variable counts
  // as unset.
  for (const char* name : {"TEMP", "TMP"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return fs::path(value);
  }
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  return ec || base.empty() ? fs::path("/tmp") : base;
}

// (Group write alone is not taken as shared: with a private group per user it
// is the usual state of one's own folders.)
std::string PerUserFolderName(const fs::path& base, std::string_view name) {
  struct stat st {};
  // A base that cannot be examined counts as shared, and the name then carries the user id, giving
  // for example name_1000.
  const bool shared = ::stat(base.c_str(), &st) != 0 || (st.st_mode & S_IWOTH) != 0 || st.st_uid != ::geteuid();
  if (!shared) return std::string(name);
  return std::string(name) + "_" + std::to_string(::geteuid());
}

TPrivateFolderResult MakePrivateFolder(const fs::path& folder) {
  TPrivateFolderResult result;
  // EEXIST is accepted; the checks below decide whether the existing name will do.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    result.Error = LastError();
    return result;
  }
  struct stat st {};
  // lstat, so a link at the name is judged as a link and not as its target.
  if (::lstat(folder.c_str(), &st) != 0) {
    result.Error = LastError();
    return result;
  }
  if (S_ISLNK(st.st_mode)) {
    result.Refusal = TPrivateFolderRefusal::SymbolicLink;
  } else if (!S_ISDIR(st.st_mode)) {
    result.Refusal = TPrivateFolderRefusal::NotAFolder;
  } else if (st.st_uid != ::geteuid()) {
    result.Refusal = TPrivateFolderRefusal::OtherOwner;
  } else if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    result.Error = LastError();
  }
  return result;
}

bool MakeUniquePrivateFolder(const fs::path& prefix, fs::path& made) {
  std::string pattern = prefix.string();
  while (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
  pattern += "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  made = fs::path(pattern);
  return true;
}

}  // namespace velmaro
