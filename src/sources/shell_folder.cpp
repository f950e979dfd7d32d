/*
 * Gives the program's shell items on top of GIO. Each item wraps one GFile: it lists children
 * without following links, opens read streams and reports modified times, and ListPortableDevices
 * offers mounted places that are neither native paths nor network shares. Items cross threads as
 * tickets: MarshalShellItem takes the item's own ticket (a URI that the receiving side turns into
 * a fresh GFile) or else the item itself, and UnmarshalShellItem redeems it once.
 * CopyShellItemToFile reads an item in 64 KiB blocks into a hidden part file beside the target and
 * renames it over the target only after the whole stream has been read, carrying the source's time
 * along. GLib errors are collected and dropped, so failures show up as empty results, null items
 * or false.
 */
#include "sources/shell_folder.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "common/text.hpp"

namespace velmaro {

namespace {

// Matches what the item interface promises and what one read of an MTP object
// moves at a time.
constexpr size_t kCopyBufferSize = 65536;

// Owns one reference of a GObject.
template <typename T>
class TGObject {
 public:
  TGObject() = default;
  // Adopts a reference the caller already owns without adding one, so it must only be given
  // objects whose ownership is handed over.
  explicit TGObject(T* object) : object_(object) {}
  // Moving leaves the source empty, so exactly one wrapper unrefs the object.
  TGObject(TGObject&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  // Releases the held reference before taking over the other's; a self-move changes nothing.
  TGObject& operator=(TGObject&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  TGObject(const TGObject&) = delete;
  TGObject& operator=(const TGObject&) = delete;
  ~TGObject() { reset(); }

  // Unrefs once and clears the pointer, so a later reset or the destructor does nothing more.
  void reset() {
    if (object_ != nullptr) g_object_unref(object_);
    object_ = nullptr;
  }
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

// Collects a GError that nobody reads: device failures are absorbed.
class TGError {
 public:
  TGError() = default;
  TGError(const TGError&) = delete;
  TGError& operator=(const TGError&) = delete;
  ~TGError() { g_clear_error(&error_); }
  // Clears any earlier error before handing out the slot, because GLib expects an empty GError*
  // and one TGError is reused for several calls, as in TGioReadStream::ModifiedTime.
  GError** out() {
    g_clear_error(&error_);
    return &error_;
  }

 private:
  GError* error_ = nullptr;
};

// A string that GLib allocated.
std::string TakeGString(char* text) {
  if (text == nullptr) return {};
  std::string result(text);
  g_free(text);
  return result;
}

// Seconds come from the modified-time attribute. The microsecond part is used only when present
// and below one second, so 250000 µs becomes 250000000 ns, while a larger value leaves Nanoseconds
// untouched.
std::optional<TShellTime> ModifiedTimeOf(GFileInfo* info) {
  if (info == nullptr || !g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_TIME_MODIFIED)) return std::nullopt;
  TShellTime time;
  time.Seconds = static_cast<int64_t>(g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_TIME_MODIFIED));
  if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_TIME_MODIFIED_USEC)) {
    const uint32_t usec = g_file_info_get_attribute_uint32(info, G_FILE_ATTRIBUTE_TIME_MODIFIED_USEC);
    if (usec < 1000000u) time.Nanoseconds = static_cast<int32_t>(usec * 1000u);
  }
  return time;
}

// Only the two time attributes are requested, which is all ModifiedTimeOf reads.
constexpr const char* kTimeAttributes = G_FILE_ATTRIBUTE_TIME_MODIFIED "," G_FILE_ATTRIBUTE_TIME_MODIFIED_USEC;

// The place still answers (a mount that went away does not).
bool Reachable(GFile* file) {
  // g_file_query_file_type gives G_FILE_TYPE_UNKNOWN both for a file that does not exist and for
  // one that cannot be queried, so either case counts as unreachable.
  return g_file_query_file_type(file, G_FILE_QUERY_INFO_NONE, nullptr) != G_FILE_TYPE_UNKNOWN;
}

// Declared ahead because TGioTicket creates items before TGioItem is defined.
TShellItemRef MakeGioItem(GFile* file);

// Keeps its own reference to the file so that ModifiedTime can ask the item when the open stream
// gives no time.
class TGioReadStream final : public TShellReadStream {
 public:
  TGioReadStream(TGObject<GFileInputStream> stream, GFile* file)
      : stream_(std::move(stream)), file_(G_FILE(g_object_ref(file))) {}
  // Closes the stream with errors ignored before the wrappers drop their references.
  ~TGioReadStream() override {
    g_input_stream_close(G_INPUT_STREAM(stream_.get()), nullptr, nullptr);
  }
  TGioReadStream(const TGioReadStream&) = delete;
  TGioReadStream& operator=(const TGioReadStream&) = delete;

  // Returns the number of bytes read, 0 at the end of the stream, or -1 on any error; the GError
  // is dropped, so callers see only the sign.
  int64_t Read(char* buffer, size_t size) override {
    TGError error;
    const gssize got = g_input_stream_read(G_INPUT_STREAM(stream_.get()), buffer, size, nullptr, error.out());
    return got < 0 ? -1 : static_cast<int64_t>(got);
  }

  // Both queries share one TGError; out() clears the first failure before the second call.
  std::optional<TShellTime> ModifiedTime() override {
    TGError error;
    TGObject<GFileInfo> info(g_file_input_stream_query_info(stream_.get(), kTimeAttributes, nullptr, error.out()));
    if (auto time = ModifiedTimeOf(info.get())) return time;
    // Not every backend answers on an open stream; the item itself then does.
    TGObject<GFileInfo> fileInfo(
        g_file_query_info(file_.get(), kTimeAttributes, G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
    return ModifiedTimeOf(fileInfo.get());
  }

 private:
  TGObject<GFileInputStream> stream_;
  TGObject<GFile> file_;
};

// Reaches the item again by its URI, so that the receiving thread works with
// its own GFile and finds out whether the device is still there.
class TGioTicket final : public TShellItemTicket {
 public:
  explicit TGioTicket(std::string uri) : uri_(std::move(uri)) {}
  // Works once: the URI is cleared on the first call, so later calls return null. A URI that no
  // longer answers also gives null instead of an item for a device that is gone.
  TShellItemRef Redeem() override {
    if (uri_.empty()) return nullptr;
    TGObject<GFile> file(g_file_new_for_uri(uri_.c_str()));
    uri_.clear();
    if (!Reachable(file.get())) return nullptr;
    return MakeGioItem(file.get());
  }

 private:
  std::string uri_;
};

// Every query goes to GIO anew, so each answer reflects the device at the time of the call.
class TGioItem final : public TShellItem {
 public:
  // Takes a reference of its own.
  explicit TGioItem(GFile* file) : file_(G_FILE(g_object_ref(file))) {}

  // Empty when the query fails or the attribute is absent.
  std::string DisplayName() const override {
    TGError error;
    TGObject<GFileInfo> info(g_file_query_info(file_.get(), G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME,
                                               G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
    if (!info) return {};
    const char* name = g_file_info_get_attribute_string(info.get(), G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME);
    return name != nullptr ? std::string(name) : std::string();
  }

  TShellNodeArray Children() const override {
    TShellNodeArray nodes;
    TGError error;
    // Links are not followed: a link is listed as a file, so a link that points
    // back up the tree cannot make a walk or a copy go round forever.
    TGObject<GFileEnumerator> enumerator(
        g_file_enumerate_children(file_.get(),
                                  G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME
                                                                 "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                  G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, error.out()));
    if (!enumerator) return nodes;
    while (true) {
      TGObject<GFileInfo> info(g_file_enumerator_next_file(enumerator.get(), nullptr, error.out()));
      if (!info) break;  // the end, or a device that stopped answering
      TGObject<GFile> child(g_file_enumerator_get_child(enumerator.get(), info.get()));
      // An entry whose child GFile cannot be built is skipped.
      if (!child) continue;
      TShellNode node;
      // The display name is used when present, else the raw name converted for display, else the
      // name stays empty.
      if (const char* display =
              g_file_info_get_attribute_string(info.get(), G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME)) {
        node.Name = display;
      } else if (const char* name = g_file_info_get_attribute_byte_string(info.get(), G_FILE_ATTRIBUTE_STANDARD_NAME)) {
        node.Name = TakeGString(g_filename_display_name(name));
      }
      const auto type =
          static_cast<GFileType>(g_file_info_get_attribute_uint32(info.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE));
      // IsFolder and IsOther never both hold; regular and unknown types leave both false, and
      // FindShellChild skips every IsOther node.
      node.IsFolder = type == G_FILE_TYPE_DIRECTORY;
      node.IsOther = type == G_FILE_TYPE_SYMBOLIC_LINK || type == G_FILE_TYPE_SPECIAL ||
                     type == G_FILE_TYPE_SHORTCUT || type == G_FILE_TYPE_MOUNTABLE;
      node.Item = MakeGioItem(child.get());
      nodes.push_back(std::move(node));
    }
    // Closed also after an enumeration stopped on an error; close errors are ignored.
    g_file_enumerator_close(enumerator.get(), nullptr, nullptr);
    return nodes;
  }

  // Null when GIO cannot open the file for reading, such as a folder or a device that went away.
  std::unique_ptr<TShellReadStream> OpenRead() const override {
    TGError error;
    TGObject<GFileInputStream> stream(g_file_read(file_.get(), nullptr, error.out()));
    if (!stream) return nullptr;
    return std::make_unique<TGioReadStream>(std::move(stream), file_.get());
  }

  // The type is asked for together with the times, so one query decides whether a time is given at
  // all.
  std::optional<TShellTime> ModifiedTime() const override {
    TGError error;
    TGObject<GFileInfo> info(g_file_query_info(file_.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_TIME_MODIFIED
                                                                                           "," G_FILE_ATTRIBUTE_TIME_MODIFIED_USEC,
                                               G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
    if (!info) return std::nullopt;
    // A folder has no data stream and so no time of its own here.
    if (g_file_info_get_attribute_uint32(info.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE) ==
        static_cast<guint32>(G_FILE_TYPE_DIRECTORY))
      return std::nullopt;
    return ModifiedTimeOf(info.get());
  }

  // Null at the root of the file's tree, where g_file_get_parent returns null.
  TShellItemRef Parent() const override {
    TGObject<GFile> parent(g_file_get_parent(file_.get()));
    return parent ? MakeGioItem(parent.get()) : nullptr;
  }

  std::optional<std::string> FileSysPath() const override {
    // gvfs may show a phone through a FUSE path as well; such an item still
    // counts as a device item, as the path is only a view of the device.
    if (!g_file_is_native(file_.get())) return std::nullopt;
    // An empty path from GIO also gives nullopt.
    std::string path = TakeGString(g_file_get_path(file_.get()));
    if (path.empty()) return std::nullopt;
    return path;
  }

  std::string Uri() const override { return TakeGString(g_file_get_uri(file_.get())); }

  // The ticket carries only the URI string, so no GIO object of this thread is handed to the
  // receiving one.
  std::unique_ptr<TShellItemTicket> MakeTicket() const override { return std::make_unique<TGioTicket>(Uri()); }

 private:
  TGObject<GFile> file_;
};

// Items are shared and const; TGioItem takes its own reference, so the caller still owns and
// releases its own GFile.
TShellItemRef MakeGioItem(GFile* file) { return std::make_shared<const TGioItem>(file); }

// Hands over the item itself.
class TSameItemTicket final : public TShellItemTicket {
 public:
  explicit TSameItemTicket(TShellItemRef item) : item_(std::move(item)) {}
  // Returns the item on the first call and null afterwards, the same single use as TGioTicket.
  TShellItemRef Redeem() override { return std::exchange(item_, nullptr); }

 private:
  TShellItemRef item_;
};

// Mounts that are network shares, not devices: they can take long to answer and
// never hold a phone's storage.
bool IsNetworkShareScheme(std::string_view scheme) {
  static constexpr std::array<std::string_view, 16> kSchemes = {
      "smb", "sftp", "ssh", "ftp", "ftps", "ftpis", "dav", "davs", "dav+sd", "davs+sd", "nfs", "afp", "http", "https",
      "google-drive", "onedrive"};
  // Compared without regard to ASCII case, so "SMB" matches as well as "smb".
  for (std::string_view known : kSchemes)
    if (EqualsNoCase(scheme, known)) return true;
  return false;
}

// Throws a TFileError with the path and the strerror text of err.
[[noreturn]] void ThrowCreateError(const fs::path& path, int err) {
  throw TFileError("Nem sikerült létrehozni a fájlt: " + PathToUtf8(path) + " (" + std::strerror(err) + ")");
}

[[noreturn]] void ThrowWriteError(const fs::path& path, int err) {
  throw TFileError("Nem sikerült írni a fájlt: " + PathToUtf8(path) + " (" + std::strerror(err) + ")");
}

// A file beside the target that takes the data until the copy is complete;
// removed again unless committed.
class TPartFile {
 public:
  // Tries up to 100 random names in the target's folder (the current folder when the target has
  // none). O_EXCL makes an existing name try again, while any other open failure throws at once;
  // when all 100 collide it throws with EEXIST.
  TPartFile(const fs::path& target) : target_(target) {
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::random_device random;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      // A short name of its own, so a long target name cannot make it too long.
      path_ = folder / (".velmaro-" + std::to_string(random() % 100000000u) + ".part");
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) ThrowCreateError(target_, errno);
    }
    if (fd_ < 0) ThrowCreateError(target_, EEXIST);
  }
  TPartFile(const TPartFile&) = delete;
  TPartFile& operator=(const TPartFile&) = delete;
  // Closes first and unlinks unless committed, so a throw or an early false in CopyShellItemToFile
  // leaves no part file behind.
  ~TPartFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(path_.c_str());
  }

  // Loops until every byte is written, since write may take fewer; an interrupted write is retried
  // and any other error throws.
  void Write(const char* data, size_t size) {
    while (size > 0) {
      const ssize_t put = ::write(fd_, data, size);
      if (put < 0) {
        if (errno == EINTR) continue;
        ThrowWriteError(target_, errno);
      }
      data += put;
      size -= static_cast<size_t>(put);
    }
  }

  // Failures are ignored: the copy is good without its time.
  void SetModifiedTime(const TShellTime& time) {
    // The access time is UTIME_OMIT, so only the modified time changes; it is set through the open
    // descriptor before Commit closes it.
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {static_cast<time_t>(time.Seconds), static_cast<long>(time.Nanoseconds)}};
    ::futimens(fd_, times);
  }

  // fd_ is taken out first so the destructor never closes it again, even when close fails.
  // committed_ is set only after rename succeeds, so a failed close or rename still unlinks the
  // part file; the part file lies in the target's folder, so rename replaces the target in one
  // step.
  void Commit() {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) ThrowWriteError(target_, errno);
    if (::rename(path_.c_str(), target_.c_str()) != 0) ThrowCreateError(target_, errno);
    committed_ = true;
  }

 private:
  fs::path target_;
  fs::path path_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace

// Empty stream for a null item. An item without a ticket of its own is wrapped in TSameItemTicket
// and so arrives as the very same object.
TShellItemStream MarshalShellItem(const TShellItemRef& item) {
  if (!item) return {};
  std::unique_ptr<TShellItemTicket> ticket = item->MakeTicket();
  if (!ticket) ticket = std::make_unique<TSameItemTicket>(item);
  return TShellItemStream(std::move(ticket));
}

// The ticket is moved out, so a stream is redeemed at most once; an empty stream gives null.
TShellItemRef UnmarshalShellItem(TShellItemStream stream) {
  std::unique_ptr<TShellItemTicket> ticket = std::move(stream.ticket_);
  if (!ticket) return nullptr;
  return ticket->Redeem();
}

// True for any text in which GLib finds a URI scheme; a plain absolute path has none.
bool IsShellUri(const std::string& text) {
  char* scheme = g_uri_parse_scheme(text.c_str());
  const bool isUri = scheme != nullptr;
  g_free(scheme);
  return isUri;
}

// Null for text without a scheme or for a place that does not answer.
TShellItemRef ShellItemFromUri(const std::string& uri) {
  if (!IsShellUri(uri)) return nullptr;
  TGObject<GFile> file(g_file_new_for_uri(uri.c_str()));
  if (!Reachable(file.get())) return nullptr;
  return MakeGioItem(file.get());
}

TShellItemRef ShellItemFromLocalPath(const std::string& path) {
  if (path.empty()) return nullptr;
  TGObject<GFile> file(g_file_new_for_path(path.c_str()));
  if (!Reachable(file.get())) return nullptr;
  return MakeGioItem(file.get());
}

// Mounts that are shadowed, have a native root or use a network-share scheme are skipped; each
// remaining one becomes a folder node named after the mount.
TShellNodeArray ListPortableDevices() {
  TShellNodeArray devices;
  TGObject<GVolumeMonitor> monitor(g_volume_monitor_get());
  if (!monitor) return devices;
  GList* mounts = g_volume_monitor_get_mounts(monitor.get());
  for (GList* entry = mounts; entry != nullptr; entry = entry->next) {
    GMount* mount = G_MOUNT(entry->data);
    if (g_mount_is_shadowed(mount)) continue;
    TGObject<GFile> root(g_mount_get_root(mount));
    if (!root || g_file_is_native(root.get())) continue;
    if (IsNetworkShareScheme(TakeGString(g_file_get_uri_scheme(root.get())))) continue;
    TShellNode node;
    node.Item = MakeGioItem(root.get());
    node.Name = TakeGString(g_mount_get_name(mount));
    node.IsFolder = true;
    devices.push_back(std::move(node));
  }
  // Frees the list and the mount references it holds; the nodes keep their own references through
  // TGioItem.
  g_list_free_full(mounts, g_object_unref);
  return devices;
}

TShellNodeArray ListShellChildren(const TShellItemRef& item) { return item ? item->Children() : TShellNodeArray{}; }

// Returns the first match in listing order, ignoring ASCII case and skipping IsOther nodes, so a
// link with the searched name is never returned.
std::optional<TShellNode> FindShellChild(const TShellItemRef& item, std::string_view name) {
  for (TShellNode& node : ListShellChildren(item))
    if (!node.IsOther && EqualsNoCase(node.Name, name)) return std::move(node);
  return std::nullopt;
}

std::string GetItemDisplayName(const TShellItemRef& item) { return item ? item->DisplayName() : std::string(); }

std::optional<std::string> GetItemFileSysPath(const TShellItemRef& item) {
  return item ? item->FileSysPath() : std::nullopt;
}

TShellItemRef GetParentItem(const TShellItemRef& item) { return item ? item->Parent() : nullptr; }

std::optional<TDateTime> GetShellItemTime(const TShellItemRef& item) {
  if (!item) return std::nullopt;
  const std::optional<TShellTime> time = item->ModifiedTime();
  if (!time) return std::nullopt;
  return LocalDateTimeOf(*time);
}

// Returns false, with no file written, when there is no item, it cannot be opened or a read fails;
// failing to create the folder or to write, close or rename the part file throws TFileError
// instead. The target changes only at the final rename.
bool CopyShellItemToFile(const TShellItemRef& item, const std::string& localFile) {
  if (!item) return false;
  std::unique_ptr<TShellReadStream> stream = item->OpenRead();
  if (!stream) return false;

  const fs::path target = PathFromUtf8(localFile);
  const fs::path folder = target.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) ThrowCreateError(target, ec.value());
  }

  TPartFile part(target);
  std::unique_ptr<char[]> buffer(new char[kCopyBufferSize]);
  while (true) {
    const int64_t got = stream->Read(buffer.get(), kCopyBufferSize);
    // A device that fails half-way would leave a file that looks complete but
    // is cut short; a short raw file or database reads as valid data.
    if (got < 0) return false;
    if (got == 0) break;
    part.Write(buffer.get(), static_cast<size_t>(got));
  }
  // The time is read from the still-open stream and set on the part file before Commit closes it.
  if (const std::optional<TShellTime> time = stream->ModifiedTime()) part.SetModifiedTime(*time);
  // The source stream is closed before the rename.
  stream.reset();
  part.Commit();
  return true;
}

// Names that cannot be one path component become "_"; otherwise slash, backslash and NUL become
// "_", so "a/b\c" gives "a_b_c".
std::string LocalFileNameOf(std::string_view displayName) {
  if (displayName.empty() || displayName == "." || displayName == "..") return "_";
  std::string name(displayName);
  for (char& c : name)
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  return name;
}

// Converts the seconds to a local day value and adds whole milliseconds as a fraction of a day:
// 250000000 ns gives 250 ms, adding 250/86400000. A day value of 0 or less is returned without the
// fraction.
TDateTime LocalDateTimeOf(const TShellTime& time) {
  const TDateTime day = DateTimeFromUnixLocal(static_cast<std::time_t>(time.Seconds));
  if (day <= 0) return day;
  const int32_t ms = time.Nanoseconds / 1000000;
  return day + static_cast<double>(ms) / 86400000.0;
}

}  // namespace velmaro
