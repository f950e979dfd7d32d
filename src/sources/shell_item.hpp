#pragma once
// What the program does with the platform's Shell items (platform/shell_item.hpp):
// lookups, copies to local files, and the hand-over of an item to another
// thread.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/date_time.hpp"
#include "platform/shell_item.hpp"

namespace velmaro {

// A one-time, move-only handle that carries an item from the device-scan thread
// to the user-interface thread. UnmarshalShellItem consumes it.
class TShellItemStream {
 public:
  TShellItemStream() = default;
  explicit TShellItemStream(std::unique_ptr<TShellItemTicket> ticket) : ticket_(std::move(ticket)) {}
  TShellItemStream(TShellItemStream&& other) noexcept : ticket_(std::move(other.ticket_)) {}
  TShellItemStream& operator=(TShellItemStream&& other) noexcept {
    ticket_ = std::move(other.ticket_);
    return *this;
  }
  TShellItemStream(const TShellItemStream&) = delete;
  TShellItemStream& operator=(const TShellItemStream&) = delete;
  ~TShellItemStream() = default;

  explicit operator bool() const { return ticket_ != nullptr; }

 private:
  friend TShellItemRef UnmarshalShellItem(TShellItemStream stream);
  std::unique_ptr<TShellItemTicket> ticket_;
};

// nullptr gives an empty handle.
TShellItemStream MarshalShellItem(const TShellItemRef& item);
// The item, reached again on this thread, or nullptr when the handle is empty or
// the item can no longer be reached (a phone unplugged since the scan). Pass
// the handle with std::move: it is used up whatever the outcome.
TShellItemRef UnmarshalShellItem(TShellItemStream stream);

// --- Item operations; a nullptr item behaves like an unreachable one ---

TShellNodeArray ListShellChildren(const TShellItemRef& item);
// The first child whose display name equals `name` without regard to ASCII
// letter case, links and other special entries left out; the folder is
// enumerated anew on every call.
std::optional<TShellNode> FindShellChild(const TShellItemRef& item, std::string_view name);
// Display name, "" when the device does not answer.
std::string GetItemDisplayName(const TShellItemRef& item);
std::optional<std::string> GetItemFileSysPath(const TShellItemRef& item);
TShellItemRef GetParentItem(const TShellItemRef& item);
// A file item's modification time in local time; nullopt when unavailable.
std::optional<TDateTime> GetShellItemTime(const TShellItemRef& item);

// Streams a file item into `localFile` in 64 KiB pieces and gives the file the
// item's modification time. The data goes to a temporary file beside the
// target first and replaces the target only when the whole item was read, so
// an existing file is never left half-written. False when the item cannot be
// opened or a read fails (no file is created or changed then). Throws
// TFileError when the local folder or file cannot be made or written.
bool CopyShellItemToFile(const TShellItemRef& item, const std::string& localFile);

// A display name from a device as one local file name that every system
// can hold (SafeFileNameComponent); "", "." and ".." become "_". Never leads
// out of the folder it is joined to.
std::string LocalFileNameOf(std::string_view displayName);

// UTC seconds as a local date-time.
TDateTime LocalDateTimeOf(const TShellTime& time);

}  // namespace velmaro
