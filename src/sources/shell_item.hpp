#pragma once
// A phone on a USB cable has no file-system paths of its own: on Linux the
// desktop's virtual file system (GIO with gvfs) shows it as an MTP or PTP mount
// reached by URI, on Windows the Shell shows it as a portable device below This
// PC. The rest of the program sees such places only through the small item
// interface below, so the device code can be exercised on ordinary folders
// (file:// URIs) and with fakes. Every failure of the device is absorbed here:
// enumeration gives fewer children, lookups give not found, reads give false.
// On Windows the items are COM objects: a thread uses them only inside a
// TThreadComInit (platform/thread_init.hpp), and they reach another thread
// only through MarshalShellItem.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.hpp"

namespace velmaro {

class TShellItem;
// Shared and reference-counted: a source keeps its root item for as long as the
// source value lives.
using TShellItemRef = std::shared_ptr<const TShellItem>;

// A modification time as the device reports it: UTC seconds since 1970.
struct TShellTime {
  int64_t Seconds = 0;
  int32_t Nanoseconds = 0;
};

// One child of a folder item, in the device's enumeration order.
struct TShellNode {
  TShellItemRef Item;
  std::string Name;  // the display name, UTF-8
  bool IsFolder = false;
  // A link, device, pipe or other special entry: neither a plain file nor a
  // folder. Its data may come from anywhere (a link's target) or never end (a
  // pipe), so it is never copied.
  bool IsOther = false;
};
using TShellNodeArray = std::vector<TShellNode>;

// An open file item.
class TShellReadStream {
 public:
  virtual ~TShellReadStream() = default;
  // Bytes read into `buffer` (0 at the end of the data), or -1 on an error.
  virtual int64_t Read(char* buffer, size_t size) = 0;
  // The last-write time of the data being read, when the device tells it.
  virtual std::optional<TShellTime> ModifiedTime() = 0;
};

// What MarshalShellItem packs: enough to reach the item again from another
// thread. Redeemed at most once.
class TShellItemTicket {
 public:
  virtual ~TShellItemTicket() = default;
  // The item, reached anew on the calling thread; nullptr when it is gone.
  virtual TShellItemRef Redeem() = 0;
};

class TShellItem {
 public:
  virtual ~TShellItem() = default;
  virtual std::string DisplayName() const = 0;  // "" when the device does not answer
  virtual TShellNodeArray Children() const = 0;  // empty for a file or an unreadable folder
  virtual std::unique_ptr<TShellReadStream> OpenRead() const = 0;  // nullptr when it cannot be read
  virtual std::optional<TShellTime> ModifiedTime() const = 0;  // files only
  virtual TShellItemRef Parent() const = 0;  // nullptr at the top
  virtual std::optional<std::string> FileSysPath() const = 0;  // only for items on a local disk
  virtual std::string Uri() const = 0;  // for messages and the command line; "" when it has none
  // How to reach this item again from another thread. nullptr (the default)
  // means the item itself may be used from any thread and is handed over as is.
  virtual std::unique_ptr<TShellItemTicket> MakeTicket() const { return nullptr; }
};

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

// --- Items of the platform: GIO on Linux, the Shell namespace on Windows ---

// The text names a place by URI ("scheme:..."), not by a local path. On
// Windows a Shell parsing name ("::{GUID}\...") counts as one, a drive
// ("C:\...") does not.
bool IsShellUri(const std::string& text);
// The item behind a GIO URI (file://, mtp://, gphoto2://, ...) or a Shell
// parsing name, or nullptr when the text is not a URI or nothing answers at
// that place.
TShellItemRef ShellItemFromUri(const std::string& uri);
// The item of a local file or folder, or nullptr when it does not exist.
TShellItemRef ShellItemFromLocalPath(const std::string& path);

// The mounted phones and cameras. On Linux the mounts of the desktop's volume
// monitor whose root is not on a local file system and not a network share,
// each node the mount's root named by the mount; on Windows the portable
// devices below This PC (its folders without a file-system path). A node's
// children are the device's storages. Empty when nothing is attached.
TShellNodeArray ListPortableDevices();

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
