// The Shell items of Windows: a phone on a USB cable is a portable device below
// This PC, reached only through the Shell namespace (no drive letter, no
// paths); local folders answer the same way, which the tests use.
//
// Each operation first asks the item itself (BindToHandler), as the device's
// Shell extension expects, and then the parent folder's IShellFolder, which
// serves the same children and streams on every Windows version (and is all
// that wine implements). A file on a local disk is finally read through its
// path. Every failure is absorbed, as the item interface promises.
#include <windows.h>
// After windows.h, which they build on.
#include <objbase.h>
#include <propkey.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/shell_item.hpp"
#include "platform/thread_init.hpp"
#include "platform/win32/com_ref.hpp"
#include "platform/win32/shell_item_com.hpp"
#include "platform/win32/wide_text.hpp"

namespace velmaro {

namespace {

bool Ok(HRESULT hr) { return hr >= 0; }

// Memory the Shell allocated with the task allocator: strings and ID lists.
template <typename T>
class TTaskMem {
 public:
  TTaskMem() = default;
  TTaskMem(const TTaskMem&) = delete;
  TTaskMem& operator=(const TTaskMem&) = delete;
  ~TTaskMem() { Reset(); }
  void Reset() {
    if (p_ != nullptr) ::CoTaskMemFree(std::exchange(p_, nullptr));
  }
  T Get() const { return p_; }
  T* Put() {
    Reset();
    return &p_;
  }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T p_ = nullptr;
};

using TIdList = TTaskMem<PIDLIST_ABSOLUTE>;

// The parsing name of This PC (FOLDERID_ComputerFolder).
constexpr const wchar_t* kThisPcParsingName = L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}";

// Attributes that classify a child; asked for in one call.
constexpr SFGAOF kKindAttributes = SFGAO_FOLDER | SFGAO_STREAM | SFGAO_LINK | SFGAO_FILESYSTEM;

SFGAOF AttributesOf(IShellItem* item, SFGAOF wanted) {
  SFGAOF attributes = 0;
  // S_FALSE only says that not every asked-for attribute is set.
  if (!Ok(item->GetAttributes(wanted, &attributes))) return 0;
  return attributes & wanted;
}

// A folder to walk into. A ZIP or CAB archive on a local disk is a folder to
// the Shell as well, but also a file with a stream: it is copied, not walked.
bool IsFolderKind(SFGAOF attributes) {
  if ((attributes & SFGAO_FOLDER) == 0) return false;
  const SFGAOF fileWithStream = SFGAO_STREAM | SFGAO_FILESYSTEM;
  return (attributes & fileWithStream) != fileWithStream;
}

// A shortcut: its data may lead anywhere, so it is never copied.
bool IsOtherKind(SFGAOF attributes) { return (attributes & SFGAO_LINK) != 0; }

std::wstring ItemName(IShellItem* item, SIGDN kind) {
  TTaskMem<PWSTR> name;
  if (!Ok(item->GetDisplayName(kind, name.Put())) || !name) return std::wstring();
  return std::wstring(name.Get());
}

// The name by which the device and the user know the item. Explorer hides
// known extensions in the normal display name ("codes" for "codes.txt"), so a
// file's own name is asked for first: on a local disk the name in its
// folder, elsewhere the Shell's file-name property. Folders and devices keep
// the normal display name ("Internal storage", the phone's name).
std::string NameOf(IShellItem* item, SFGAOF attributes) {
  if ((attributes & SFGAO_FILESYSTEM) != 0) {
    const std::wstring name = ItemName(item, SIGDN_PARENTRELATIVEPARSING);
    // A drive's parsing name is its root ("C:\"), not a name.
    if (!name.empty() && name.find_first_of(L"\\/:") == std::wstring::npos) return Utf8FromWide(name);
  } else if (!IsFolderKind(attributes)) {
    TComRef<IShellItem2> item2;
    if (Ok(item->QueryInterface(IID_IShellItem2, item2.PutVoid()))) {
      TTaskMem<PWSTR> name;
      if (Ok(item2->GetString(PKEY_FileName, name.Put())) && name && name.Get()[0] != L'\0')
        return Utf8FromWide(name.Get());
    }
  }
  return Utf8FromWide(ItemName(item, SIGDN_NORMALDISPLAY));
}

std::optional<TShellTime> ShellTimeOf(const FILETIME& time) {
  const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  if (ticks == 0) return std::nullopt;  // the device did not say
  // 100 ns steps since 1601-01-01 UTC.
  constexpr uint64_t kTicksPerSecond = 10000000;
  constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
  TShellTime shellTime;
  shellTime.Seconds = static_cast<int64_t>(ticks / kTicksPerSecond) - kSecondsFrom1601To1970;
  shellTime.Nanoseconds = static_cast<int32_t>((ticks % kTicksPerSecond) * 100);
  return shellTime;
}

std::optional<std::string> FileSysPathOf(IShellItem* item) {
  const std::wstring path = ItemName(item, SIGDN_FILESYSPATH);
  if (path.empty()) return std::nullopt;
  return Utf8FromWide(path);
}

// An item of a local disk is still there (an ID list or a cached item may
// outlive its file); other items are taken as they answer.
bool StillOnDisk(IShellItem* item, SFGAOF attributes) {
  if ((attributes & SFGAO_FILESYSTEM) == 0) return true;
  const std::wstring path = ItemName(item, SIGDN_FILESYSPATH);
  return !path.empty() &&
         ::GetFileAttributesW(ExtendedPath(std::filesystem::path(path)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The item still answers: a device item validates with its device (an
// unplugged phone does not), a local one still exists.
bool Validates(IShellItem* item) {
  SFGAOF attributes = 0;
  if (!Ok(item->GetAttributes(SFGAO_VALIDATE | SFGAO_FILESYSTEM, &attributes))) return false;
  return StillOnDisk(item, attributes & SFGAO_FILESYSTEM);
}

// The item's absolute ID list, or none.
bool IdListOf(IShellItem* item, TIdList& list) { return Ok(::SHGetIDListFromObject(item, list.Put())) && list; }

std::vector<BYTE> IdListBytesOf(IShellItem* item) {
  TIdList list;
  if (!IdListOf(item, list)) return {};
  const auto* bytes = reinterpret_cast<const BYTE*>(list.Get());
  return std::vector<BYTE>(bytes, bytes + ::ILGetSize(list.Get()));
}

// Validating asks the device, which may not answer for a long time (a locked
// phone, one waiting for the user to allow file transfer). It is asked on a
// thread of its own, of an item of that thread named by the same ID list, and
// the window waits a bounded time.
bool Reachable(IShellItem* item) {
  // An item of a local disk answers at once.
  if ((AttributesOf(item, SFGAO_FILESYSTEM) & SFGAO_FILESYSTEM) != 0) return Validates(item);
  std::vector<BYTE> idList = IdListBytesOf(item);
  if (idList.empty()) return Validates(item);  // nothing to name it by elsewhere
  return win32::AnswerWithin(
      [idList = std::move(idList)] {
        TComRef<IShellItem> same;
        return Ok(::SHCreateItemFromIDList(reinterpret_cast<PCIDLIST_ABSOLUTE>(idList.data()), IID_IShellItem,
                                           same.PutVoid())) &&
               same && Validates(same.Get());
      },
      win32::kDeviceAnswerLimit);
}

// An item that answers for its kind at all (without asking the device).
bool Answers(IShellItem* item) {
  SFGAOF attributes = 0;
  return Ok(item->GetAttributes(SFGAO_FOLDER, &attributes));
}

TShellItemRef MakeShellItem(TComRef<IShellItem> item);

TShellNode NodeOf(TComRef<IShellItem> child) {
  const SFGAOF attributes = AttributesOf(child.Get(), kKindAttributes);
  TShellNode node;
  node.Name = NameOf(child.Get(), attributes);
  node.IsFolder = IsFolderKind(attributes);
  node.IsOther = IsOtherKind(attributes);
  node.Item = MakeShellItem(std::move(child));
  return node;
}

// The item as a folder of the Shell namespace.
TComRef<IShellFolder> FolderOf(IShellItem* item, PCIDLIST_ABSOLUTE list) {
  TComRef<IShellFolder> folder;
  if (Ok(item->BindToHandler(nullptr, BHID_SFObject, IID_IShellFolder, folder.PutVoid())) && folder) return folder;
  TComRef<IShellFolder> desktop;
  if (!Ok(::SHGetDesktopFolder(desktop.Put())) || !desktop) return {};
  if (ILIsEmpty(list)) return desktop;  // the desktop is the top folder itself
  if (!Ok(desktop->BindToObject(list, nullptr, IID_IShellFolder, folder.PutVoid()))) return {};
  return folder;
}

// Children through the item's own enumerator, the way the Shell means it.
bool ChildrenByEnumerator(IShellItem* item, TShellNodeArray& nodes) {
  TComRef<IEnumShellItems> items;
  if (!Ok(item->BindToHandler(nullptr, BHID_EnumItems, IID_IEnumShellItems, items.PutVoid())) || !items) return false;
  while (true) {
    TComRef<IShellItem> child;
    ULONG fetched = 0;
    if (items->Next(1, child.Put(), &fetched) != S_OK || fetched != 1 || !child) break;
    nodes.push_back(NodeOf(std::move(child)));
  }
  return true;
}

// The same children through the folder object, for Shells that cannot bind an
// item to an enumerator.
void ChildrenByFolder(IShellItem* item, TShellNodeArray& nodes) {
  TIdList list;
  if (!IdListOf(item, list)) return;
  TComRef<IShellFolder> folder = FolderOf(item, list.Get());
  if (!folder) return;
  TComRef<IEnumIDList> children;
  const SHCONTF wanted = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN;
  // S_FALSE with no enumerator: an empty folder.
  if (folder->EnumObjects(nullptr, wanted, children.Put()) != S_OK || !children) return;
  while (true) {
    TTaskMem<PITEMID_CHILD> child;
    ULONG fetched = 0;
    if (children->Next(1, child.Put(), &fetched) != S_OK || fetched != 1 || !child) break;
    TTaskMem<PIDLIST_ABSOLUTE> full;
    *full.Put() = ::ILCombine(list.Get(), child.Get());
    if (!full) continue;
    TComRef<IShellItem> childItem;
    if (!Ok(::SHCreateItemFromIDList(full.Get(), IID_IShellItem, childItem.PutVoid())) || !childItem) continue;
    nodes.push_back(NodeOf(std::move(childItem)));
  }
}

// An item's data, read through whichever route answered.
class TShellStream final : public TShellReadStream {
 public:
  TShellStream(TComRef<IStream> stream, TComRef<IShellItem> item)
      : stream_(std::move(stream)), item_(std::move(item)) {}

  int64_t Read(char* buffer, size_t size) override {
    const ULONG chunk = static_cast<ULONG>(std::min<size_t>(size, ULONG_MAX));
    ULONG got = 0;
    // S_FALSE: the end of the data, possibly with a last short piece.
    if (!Ok(stream_->Read(buffer, chunk, &got))) return -1;
    return static_cast<int64_t>(std::min<ULONG>(got, chunk));
  }

  std::optional<TShellTime> ModifiedTime() override {
    STATSTG status{};
    if (Ok(stream_->Stat(&status, STATFLAG_NONAME)))
      if (std::optional<TShellTime> time = ShellTimeOf(status.mtime)) return time;
    // Not every device's stream carries the time; the item's property does.
    TComRef<IShellItem2> item2;
    FILETIME time{};
    if (Ok(item_->QueryInterface(IID_IShellItem2, item2.PutVoid())) && Ok(item2->GetFileTime(PKEY_DateModified, &time)))
      return ShellTimeOf(time);
    return std::nullopt;
  }

 private:
  TComRef<IStream> stream_;
  TComRef<IShellItem> item_;
};

TComRef<IStream> OpenStream(IShellItem* item) {
  TComRef<IStream> stream;
  if (Ok(item->BindToHandler(nullptr, BHID_Stream, IID_IStream, stream.PutVoid())) && stream) return stream;

  TIdList list;
  if (IdListOf(item, list)) {
    TComRef<IShellFolder> parent;
    PCUITEMID_CHILD child = nullptr;
    if (Ok(::SHBindToParent(list.Get(), IID_IShellFolder, parent.PutVoid(), &child)) && parent) {
      if (Ok(parent->BindToStorage(child, nullptr, IID_IStream, stream.PutVoid())) && stream) return stream;
      if (Ok(parent->BindToObject(child, nullptr, IID_IStream, stream.PutVoid())) && stream) return stream;
    }
  }

  // A file on a local disk: its path.
  if ((AttributesOf(item, SFGAO_FILESYSTEM) & SFGAO_FILESYSTEM) != 0) {
    const std::wstring path = ItemName(item, SIGDN_FILESYSPATH);
    if (!path.empty()) {
      const std::wstring full = ExtendedPath(std::filesystem::path(path));
      const DWORD attributes = ::GetFileAttributesW(full.c_str());
      const DWORD notAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & notAFile) == 0 &&
          Ok(::SHCreateStreamOnFileEx(full.c_str(), STGM_READ | STGM_SHARE_DENY_NONE, FILE_ATTRIBUTE_NORMAL, FALSE,
                                      nullptr, stream.Put())) &&
          stream)
        return stream;
    }
  }
  return {};
}

// Carries an item to another thread. The item is marshalled into a stream on
// the thread that found it, and the receiving thread unmarshals it once. The
// item's ID list, a plain value that names it in the whole Shell namespace,
// goes along, and the receiving thread builds its own item from it where it
// can (RedeemHandedOverItem).
class TShellTicket final : public TShellItemTicket {
 public:
  explicit TShellTicket(IShellItem* item) : idList_(IdListBytesOf(item)) {
    if (!Ok(::CoMarshalInterThreadInterfaceInStream(IID_IShellItem, item, stream_.Put()))) stream_.Reset();
  }
  ~TShellTicket() override {
    // Never redeemed: the marshalled reference is given back.
    if (stream_) {
      LARGE_INTEGER start{};
      stream_->Seek(start, STREAM_SEEK_SET, nullptr);
      ::CoReleaseMarshalData(stream_.Get());
    }
  }
  TShellTicket(const TShellTicket&) = delete;
  TShellTicket& operator=(const TShellTicket&) = delete;

  TShellItemRef Redeem() override {
    const std::vector<BYTE> idList = std::move(idList_);
    idList_.clear();
    return win32::RedeemHandedOverItem(stream_.Release(), idList);
  }

 private:
  TComRef<IStream> stream_;
  std::vector<BYTE> idList_;
};

class TWinShellItem final : public TShellItem {
 public:
  explicit TWinShellItem(TComRef<IShellItem> item) : item_(std::move(item)) {}

  std::string DisplayName() const override {
    const SFGAOF attributes = AttributesOf(item_.Get(), kKindAttributes);
    if (!StillOnDisk(item_.Get(), attributes)) return std::string();
    return NameOf(item_.Get(), attributes);
  }

  TShellNodeArray Children() const override {
    TShellNodeArray nodes;
    if (!IsFolderKind(AttributesOf(item_.Get(), kKindAttributes))) return nodes;
    if (!ChildrenByEnumerator(item_.Get(), nodes)) ChildrenByFolder(item_.Get(), nodes);
    return nodes;
  }

  std::unique_ptr<TShellReadStream> OpenRead() const override {
    if (IsFolderKind(AttributesOf(item_.Get(), kKindAttributes))) return nullptr;
    TComRef<IStream> stream = OpenStream(item_.Get());
    if (!stream) return nullptr;
    return std::make_unique<TShellStream>(std::move(stream), TComRef<IShellItem>::Share(item_.Get()));
  }

  std::optional<TShellTime> ModifiedTime() const override {
    // A folder has no data stream and so no time of its own here.
    std::unique_ptr<TShellReadStream> stream = OpenRead();
    return stream ? stream->ModifiedTime() : std::nullopt;
  }

  TShellItemRef Parent() const override {
    TComRef<IShellItem> parent;
    if (!Ok(item_->GetParent(parent.Put())) || !parent) return nullptr;
    return MakeShellItem(std::move(parent));
  }

  std::optional<std::string> FileSysPath() const override { return FileSysPathOf(item_.Get()); }

  std::string Uri() const override { return Utf8FromWide(ItemName(item_.Get(), SIGDN_DESKTOPABSOLUTEPARSING)); }

  std::unique_ptr<TShellItemTicket> MakeTicket() const override { return std::make_unique<TShellTicket>(item_.Get()); }

 private:
  TComRef<IShellItem> item_;
};

TShellItemRef MakeShellItem(TComRef<IShellItem> item) { return std::make_shared<const TWinShellItem>(std::move(item)); }

TShellItemRef ItemFromParsingName(const std::wstring& name) {
  if (name.empty()) return nullptr;
  TComRef<IShellItem> item;
  if (!Ok(::SHCreateItemFromParsingName(name.c_str(), nullptr, IID_IShellItem, item.PutVoid())) || !item)
    return nullptr;
  if (!Reachable(item.Get())) return nullptr;
  return MakeShellItem(std::move(item));
}

bool IsSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

namespace win32 {

TShellItemRef ShellItemOfComItem(IShellItem* item) {
  if (item == nullptr) return nullptr;
  return MakeShellItem(TComRef<IShellItem>::Share(item));
}

TShellItemRef RedeemHandedOverItem(IStream* marshalled, const std::vector<BYTE>& idList) {
  // Used up by this call whatever its outcome.
  TComRef<IShellItem> handedOver;
  if (marshalled != nullptr) ::CoGetInterfaceAndReleaseStream(marshalled, IID_IShellItem, handedOver.PutVoid());
  // An item of this thread is preferred: the handed-over one may be a proxy
  // into the sending thread's apartment, which ends right after a device
  // scan, and its objects then no longer answer.
  if (!idList.empty()) {
    TComRef<IShellItem> rebuilt;
    if (Ok(::SHCreateItemFromIDList(reinterpret_cast<PCIDLIST_ABSOLUTE>(idList.data()), IID_IShellItem,
                                    rebuilt.PutVoid())) &&
        rebuilt) {
      // Rebuilt but no longer there: the folder is gone, whatever a proxy of
      // the sending thread would still say about it.
      if (!Reachable(rebuilt.Get())) return nullptr;
      return MakeShellItem(std::move(rebuilt));
    }
  }
  // The rebuild was refused (some phones' namespaces do): the handed-over
  // item serves once it answers. One of a local disk answers at once for
  // whether it is still there.
  if (!handedOver) return nullptr;
  const bool local = (AttributesOf(handedOver.Get(), SFGAO_FILESYSTEM) & SFGAO_FILESYSTEM) != 0;
  if (local ? !Validates(handedOver.Get()) : !Answers(handedOver.Get())) return nullptr;
  return MakeShellItem(std::move(handedOver));
}

bool AnswerWithin(std::function<bool()> question, std::chrono::milliseconds limit) {
  struct TAnswer {
    std::mutex Lock;
    std::condition_variable Given;
    bool Done = false;
    bool Yes = false;
  };
  auto answer = std::make_shared<TAnswer>();
  try {
    std::thread([answer, question = std::move(question)]() mutable {
      bool yes = false;
      {
        const TThreadComInit com;
        try {
          yes = com.Ready() && question();
        } catch (...) {
          yes = false;
        }
        question = nullptr;  // what it holds goes while the apartment is open
      }
      const std::lock_guard lock(answer->Lock);
      answer->Yes = yes;
      answer->Done = true;
      answer->Given.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  std::unique_lock lock(answer->Lock);
  answer->Given.wait_for(lock, limit, [&] { return answer->Done; });
  return answer->Done && answer->Yes;
}

}  // namespace win32

// A Shell parsing name ("::{GUID}\..." below a namespace folder such as This
// PC) or a URI with a scheme ("shell:..."); a one-letter "scheme" is a drive.
bool IsShellUri(const std::string& text) {
  if (text.rfind("::", 0) == 0) return true;
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon < 2) return false;
  const char first = text[0];
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return false;
  return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), IsSchemeChar);
}

TShellItemRef ShellItemFromUri(const std::string& uri) {
  if (!IsShellUri(uri)) return nullptr;
  return ItemFromParsingName(WideFromUtf8(uri));
}

TShellItemRef ShellItemFromLocalPath(const std::string& path) {
  if (path.empty()) return nullptr;
  // The Shell parses full paths with backslashes only.
  std::wstring wide = WideFromUtf8(path);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return nullptr;
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return nullptr;
  full.resize(length);
  return ItemFromParsingName(full);
}

// The children of This PC that are folders without a file-system path. Drives
// and the user's folders have one; a namespace folder registered there (its
// parsing name a class id, such as the Control Panel) is no device either.
TShellNodeArray ListPortableDevices() {
  TShellNodeArray devices;
  const TShellItemRef thisPc = ItemFromParsingName(kThisPcParsingName);
  if (!thisPc) return devices;
  const std::string prefix = Utf8FromWide(kThisPcParsingName) + "\\";
  for (TShellNode& node : thisPc->Children()) {
    if (!node.IsFolder || !node.Item || node.Item->FileSysPath()) continue;
    // A device's parsing name below This PC is its device path ("\\?\usb#...").
    const std::string uri = node.Item->Uri();
    if (uri.size() > prefix.size() && uri.compare(prefix.size(), 2, "::") == 0) continue;
    devices.push_back(std::move(node));
  }
  return devices;
}

}  // namespace velmaro
