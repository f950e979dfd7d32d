// The Shell items of the desktop's virtual file system (GIO with gvfs): local
// folders, phones and cameras reached by URI.
#include "platform/shell_item.hpp"

#include <gio/gio.h>

#include <array>
#include <string_view>
#include <utility>

namespace velmaro {

namespace {

// Owns one reference of a GObject.
template <typename T>
class TGObject {
 public:
  TGObject() = default;
  explicit TGObject(T* object) : object_(object) {}
  TGObject(TGObject&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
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

constexpr const char* kTimeAttributes = G_FILE_ATTRIBUTE_TIME_MODIFIED "," G_FILE_ATTRIBUTE_TIME_MODIFIED_USEC;

// The place still answers (a mount that went away does not).
bool Reachable(GFile* file) {
  return g_file_query_file_type(file, G_FILE_QUERY_INFO_NONE, nullptr) != G_FILE_TYPE_UNKNOWN;
}

TShellItemRef MakeGioItem(GFile* file);

class TGioReadStream final : public TShellReadStream {
 public:
  TGioReadStream(TGObject<GFileInputStream> stream, GFile* file)
      : stream_(std::move(stream)), file_(G_FILE(g_object_ref(file))) {}
  ~TGioReadStream() override { g_input_stream_close(G_INPUT_STREAM(stream_.get()), nullptr, nullptr); }
  TGioReadStream(const TGioReadStream&) = delete;
  TGioReadStream& operator=(const TGioReadStream&) = delete;

  int64_t Read(char* buffer, size_t size) override {
    TGError error;
    const gssize got = g_input_stream_read(G_INPUT_STREAM(stream_.get()), buffer, size, nullptr, error.out());
    return got < 0 ? -1 : static_cast<int64_t>(got);
  }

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

class TGioItem final : public TShellItem {
 public:
  // Takes a reference of its own.
  explicit TGioItem(GFile* file) : file_(G_FILE(g_object_ref(file))) {}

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
    TGObject<GFileEnumerator> enumerator(g_file_enumerate_children(
        file_.get(),
        G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
        G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, error.out()));
    if (!enumerator) return nodes;
    while (true) {
      TGObject<GFileInfo> info(g_file_enumerator_next_file(enumerator.get(), nullptr, error.out()));
      if (!info) break;  // the end, or a device that stopped answering
      TGObject<GFile> child(g_file_enumerator_get_child(enumerator.get(), info.get()));
      if (!child) continue;
      TShellNode node;
      if (const char* display = g_file_info_get_attribute_string(info.get(), G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME)) {
        node.Name = display;
      } else if (const char* name = g_file_info_get_attribute_byte_string(info.get(), G_FILE_ATTRIBUTE_STANDARD_NAME)) {
        node.Name = TakeGString(g_filename_display_name(name));
      }
      const auto type =
          static_cast<GFileType>(g_file_info_get_attribute_uint32(info.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE));
      node.IsFolder = type == G_FILE_TYPE_DIRECTORY;
      node.IsOther = type == G_FILE_TYPE_SYMBOLIC_LINK || type == G_FILE_TYPE_SPECIAL || type == G_FILE_TYPE_SHORTCUT ||
                     type == G_FILE_TYPE_MOUNTABLE;
      node.Item = MakeGioItem(child.get());
      nodes.push_back(std::move(node));
    }
    g_file_enumerator_close(enumerator.get(), nullptr, nullptr);
    return nodes;
  }

  std::unique_ptr<TShellReadStream> OpenRead() const override {
    TGError error;
    TGObject<GFileInputStream> stream(g_file_read(file_.get(), nullptr, error.out()));
    if (!stream) return nullptr;
    return std::make_unique<TGioReadStream>(std::move(stream), file_.get());
  }

  std::optional<TShellTime> ModifiedTime() const override {
    TGError error;
    TGObject<GFileInfo> info(g_file_query_info(file_.get(),
                                               G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_TIME_MODIFIED
                                                                              "," G_FILE_ATTRIBUTE_TIME_MODIFIED_USEC,
                                               G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
    if (!info) return std::nullopt;
    // A folder has no data stream and so no time of its own here.
    if (g_file_info_get_attribute_uint32(info.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE) ==
        static_cast<guint32>(G_FILE_TYPE_DIRECTORY))
      return std::nullopt;
    return ModifiedTimeOf(info.get());
  }

  TShellItemRef Parent() const override {
    TGObject<GFile> parent(g_file_get_parent(file_.get()));
    return parent ? MakeGioItem(parent.get()) : nullptr;
  }

  std::optional<std::string> FileSysPath() const override {
    // gvfs may show a phone through a FUSE path as well; such an item still
    // counts as a device item, as the path is only a view of the device.
    if (!g_file_is_native(file_.get())) return std::nullopt;
    std::string path = TakeGString(g_file_get_path(file_.get()));
    if (path.empty()) return std::nullopt;
    return path;
  }

  std::string Uri() const override { return TakeGString(g_file_get_uri(file_.get())); }

  std::unique_ptr<TShellItemTicket> MakeTicket() const override { return std::make_unique<TGioTicket>(Uri()); }

 private:
  TGObject<GFile> file_;
};

TShellItemRef MakeGioItem(GFile* file) { return std::make_shared<const TGioItem>(file); }

// Mounts that are network shares, not devices: they can take long to answer and
// never hold a phone's storage.
bool IsNetworkShareScheme(std::string_view scheme) {
  static constexpr std::array<std::string_view, 16> kSchemes = {
      "smb",    "sftp",    "ssh", "ftp", "ftps", "ftpis", "dav",          "davs",
      "dav+sd", "davs+sd", "nfs", "afp", "http", "https", "google-drive", "onedrive"};
  const std::string text(scheme);
  for (std::string_view known : kSchemes)
    if (g_ascii_strcasecmp(text.c_str(), std::string(known).c_str()) == 0) return true;
  return false;
}

}  // namespace

bool IsShellUri(const std::string& text) {
  char* scheme = g_uri_parse_scheme(text.c_str());
  const bool isUri = scheme != nullptr;
  g_free(scheme);
  return isUri;
}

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
  g_list_free_full(mounts, g_object_unref);
  return devices;
}

}  // namespace velmaro
