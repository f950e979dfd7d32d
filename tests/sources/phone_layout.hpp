#pragma once
// Helpers for tests that let an ordinary folder stand in for a phone: files
// with chosen contents and times, items reached through GIO by file:// URI, and
// a private work folder.
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "sources/shell_item.hpp"

namespace velmaro::test {

namespace fs = std::filesystem;

inline void WriteTestFile(const fs::path& path, const std::string& bytes = std::string()) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline std::string ReadTestFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void SetTestMtime(const fs::path& path, int64_t seconds, int32_t nanoseconds = 0) {
  const struct timespec times[2] = {{static_cast<time_t>(seconds), 0},
                                    {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline struct timespec TestMtime(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mtim;
}

inline std::string FileUri(const fs::path& path) {
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string result = uri != nullptr ? uri : "";
  g_free(uri);
  return result;
}

// The item of a local path, reached the way a device URI is.
inline TShellItemRef ItemAt(const fs::path& path) { return ShellItemFromUri(FileUri(path)); }

// Points TEMP at a folder of the test (so the work folder lies inside it) and
// puts the temporary-folder variables back afterwards.
class TWorkFolderEnv {
 public:
  explicit TWorkFolderEnv(const fs::path& temp) {
    for (size_t i = 0; i < kNames.size(); ++i) {
      const char* value = std::getenv(kNames[i]);
      saved_[i] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
      ::unsetenv(kNames[i]);
    }
    fs::create_directories(temp);
    ::setenv("TEMP", temp.c_str(), 1);
  }
  ~TWorkFolderEnv() {
    for (size_t i = 0; i < kNames.size(); ++i) {
      if (saved_[i])
        ::setenv(kNames[i], saved_[i]->c_str(), 1);
      else
        ::unsetenv(kNames[i]);
    }
  }
  TWorkFolderEnv(const TWorkFolderEnv&) = delete;
  TWorkFolderEnv& operator=(const TWorkFolderEnv&) = delete;

 private:
  static constexpr std::array<const char*, 2> kNames = {"TEMP", "TMP"};
  std::array<std::optional<std::string>, 2> saved_;
};

}  // namespace velmaro::test
