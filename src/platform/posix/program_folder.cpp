/*
 * Answers the file-system questions that the folder choice asks on POSIX systems: the program's
 * own folder from the /proc/self/exe link, the user's settings folder from XDG_CONFIG_HOME, HOME
 * or the password database, and whether a folder can take new files.
 */
#include "platform/program_folder.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace velmaro {

namespace fs = std::filesystem;

fs::path ExecutableDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path(ec);
  return exe.parent_path();
}

// The XDG base directory rules: a relative XDG_CONFIG_HOME is to be ignored.
fs::path UserSettingsDir() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return fs::path(config) / kInstalledDataName;
  std::string home;
  if (const char* value = std::getenv("HOME"); value != nullptr && value[0] == '/') {
    home = value;
  } else {
    // When the system sets no size limit (-1), a buffer of 16384 bytes is tried instead.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
      home = found->pw_dir;
  }
  if (home.empty()) return fs::path();
  return fs::path(home) / ".config" / kInstalledDataName;
}

// Asked for the effective user; a read-only mount answers no as well.
bool FolderIsWritable(const fs::path& folder) {
  std::error_code ec;
  // Creating a file needs both write and search permission on the folder, so W_OK and X_OK are
  // asked together.
  return fs::is_directory(folder, ec) && ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace velmaro
