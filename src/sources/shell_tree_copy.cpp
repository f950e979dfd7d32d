#include "sources/shell_tree_copy.hpp"

#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "platform/file_times.hpp"

namespace velmaro {

namespace {

bool Newer(const TShellTime& a, const TShellTime& b) {
  return a.Seconds != b.Seconds ? a.Seconds > b.Seconds : a.Nanoseconds > b.Nanoseconds;
}

// Times are compared as the device gives them (UTC), so a copy made across a
// change of daylight saving time still finds the truly newest file.
std::optional<TShellTime> CopyTree(const TShellItemRef& item, const fs::path& folder, int depth) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw TFileError("Nem sikerült létrehozni a mappát: " + PathToUtf8(folder) + " (" + ec.message() + ")");

  std::optional<TShellTime> newest;
  for (const TShellNode& child : ListShellChildren(item)) {
    if (child.IsOther) continue;  // a link or pipe is no part of the project
    const fs::path target = folder / PathFromUtf8(LocalFileNameOf(child.Name));
    std::optional<TShellTime> time;
    if (child.IsFolder) {
      if (depth < kMaxShellTreeDepth) time = CopyTree(child.Item, target, depth + 1);
    } else {
      CopyShellItemToFile(child.Item, PathToUtf8(target));
      time = child.Item ? child.Item->ModifiedTime() : std::nullopt;
    }
    if (time && LocalDateTimeOf(*time) > 0 && (!newest || Newer(*time, *newest))) newest = time;
  }
  if (newest) {
    // The copy is good without its time; a failure here is ignored.
    SetModifiedTime(folder, {newest->Seconds, static_cast<uint32_t>(newest->Nanoseconds)});
  }
  return newest;
}

}  // namespace

TDateTime CopyShellTree(const TShellItemRef& item, const std::string& folder) {
  const std::optional<TShellTime> newest = CopyTree(item, PathFromUtf8(folder), 0);
  return newest ? LocalDateTimeOf(*newest) : 0;
}

}  // namespace velmaro
