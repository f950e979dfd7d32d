#pragma once
// Helpers for tests that let an ordinary folder stand in for a phone: files
// with chosen contents and times, items reached the way a device's are (GIO by
// file:// URI on Linux, the Shell namespace on Windows), and a private work
// folder.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#endif

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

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

#ifdef _WIN32

// UTF-8 text of a path, whatever the ANSI code page.
inline std::string Utf8Path(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

inline FILETIME TestFileTimeOf(int64_t seconds, int32_t nanoseconds) {
  const uint64_t ticks =
      static_cast<uint64_t>(seconds + 11644473600) * 10000000u + static_cast<uint64_t>(nanoseconds / 100);
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

inline void SetTestMtime(const fs::path& path, int64_t seconds, int32_t nanoseconds = 0) {
  const HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const FILETIME time = TestFileTimeOf(seconds, nanoseconds);
  ::SetFileTime(file, nullptr, nullptr, &time);
  ::CloseHandle(file);
}

// The modification time of a file: seconds since 1970 and nanoseconds.
inline std::pair<int64_t, int32_t> TestMtime(const fs::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return {0, 0};
  const uint64_t ticks =
      (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  return {static_cast<int64_t>(ticks / 10000000u) - 11644473600, static_cast<int32_t>(ticks % 10000000u) * 100};
}

// The item of a local path, reached through the Shell as a device's is.
inline TShellItemRef ItemAt(const fs::path& path) { return ShellItemFromLocalPath(Utf8Path(path)); }

// Points TEMP and TMP at a folder of the test (so the work folder lies inside
// it) and puts them back afterwards.
class TWorkFolderEnv {
 public:
  explicit TWorkFolderEnv(const fs::path& temp) {
    for (size_t i = 0; i < kNames.size(); ++i) {
      const wchar_t* value = ::_wgetenv(kNames[i]);
      saved_[i] = value != nullptr ? std::optional<std::wstring>(value) : std::nullopt;
    }
    fs::create_directories(temp);
    for (const wchar_t* name : kNames) ::_wputenv_s(name, temp.c_str());
  }
  ~TWorkFolderEnv() {
    for (size_t i = 0; i < kNames.size(); ++i) ::_wputenv_s(kNames[i], saved_[i] ? saved_[i]->c_str() : L"");
  }
  TWorkFolderEnv(const TWorkFolderEnv&) = delete;
  TWorkFolderEnv& operator=(const TWorkFolderEnv&) = delete;

 private:
  static constexpr std::array<const wchar_t*, 2> kNames = {L"TEMP", L"TMP"};
  std::array<std::optional<std::wstring>, 2> saved_;
};

#else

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

#endif

}  // namespace velmaro::test
