#pragma once
// What a name in the file system is, looked at without following a link at
// the name itself, and which file it is: two names that lead to the same
// folder (through a link or a bind mount) have the same identity, which is how
// a walk through folders notices that it came round in a loop.
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/file_times.hpp"

namespace velmaro {

enum class TFileKind { Regular, Directory, SymbolicLink, Other };

// The file system's own identity of a file: device and file number.
struct TFileIdentity {
  uint64_t Device = 0;
  uint64_t Number = 0;
  friend bool operator==(const TFileIdentity&, const TFileIdentity&) = default;
  friend auto operator<=>(const TFileIdentity&, const TFileIdentity&) = default;
};

struct TFileStatus {
  TFileKind Kind = TFileKind::Other;
  TFileIdentity Identity;
  uint64_t Size = 0;
  TFileTime ModifiedTime;
  unsigned Permissions = 0;  // the permission bits (rwx for owner, group, others)
  bool OwnedByUser = false;  // belongs to the user this program runs as
};

// The status of `path` itself: a link is reported as SymbolicLink, never followed.
std::error_code LinkStatus(const std::filesystem::path& path, TFileStatus& status);

// The status of what `path` leads to (links followed).
std::error_code FollowedStatus(const std::filesystem::path& path, TFileStatus& status);

// Creates the folder `path` (its parent must exist) with the permission bits
// `mode` (less the process's mask). An existing name fails with
// std::errc::file_exists whatever it is.
std::error_code CreateFolder(const std::filesystem::path& path, unsigned mode);

// Whether `path` is a regular file that this user may run.
bool CanExecute(const std::filesystem::path& path);

}  // namespace velmaro
