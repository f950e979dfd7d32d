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
// only through MarshalShellItem (sources/shell_item.hpp).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
  virtual std::string DisplayName() const = 0;                     // "" when the device does not answer
  virtual TShellNodeArray Children() const = 0;                    // empty for a file or an unreadable folder
  virtual std::unique_ptr<TShellReadStream> OpenRead() const = 0;  // nullptr when it cannot be read
  virtual std::optional<TShellTime> ModifiedTime() const = 0;      // files only
  virtual TShellItemRef Parent() const = 0;                        // nullptr at the top
  virtual std::optional<std::string> FileSysPath() const = 0;      // only for items on a local disk
  virtual std::string Uri() const = 0;  // for messages and the command line; "" when it has none
  // How to reach this item again from another thread. nullptr (the default)
  // means the item itself may be used from any thread and is handed over as is.
  virtual std::unique_ptr<TShellItemTicket> MakeTicket() const { return nullptr; }
};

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

}  // namespace velmaro
