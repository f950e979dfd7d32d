#pragma once
// Modification times of files and folders.
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace velmaro {

// A point in time as seconds and nanoseconds since 1970-01-01 00:00 UTC.
struct TFileTime {
  int64_t Seconds = 0;
  uint32_t Nanoseconds = 0;  // below 1'000'000'000
  friend bool operator==(const TFileTime&, const TFileTime&) = default;
};

// Sets the modification time of the file or folder `path` (a link is
// followed); the access time stays as it is.
std::error_code SetModifiedTime(const std::filesystem::path& path, TFileTime time);

// The modification time of `path` (a link is followed).
std::error_code GetModifiedTime(const std::filesystem::path& path, TFileTime& time);

}  // namespace velmaro
