#include "sources/shell_item.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Hands over the item itself.
class TSameItemTicket final : public TShellItemTicket {
 public:
  explicit TSameItemTicket(TShellItemRef item) : item_(std::move(item)) {}
  TShellItemRef Redeem() override { return std::exchange(item_, nullptr); }

 private:
  TShellItemRef item_;
};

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
  ~TPartFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(path_.c_str());
  }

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
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {static_cast<time_t>(time.Seconds), static_cast<long>(time.Nanoseconds)}};
    ::futimens(fd_, times);
  }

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

TShellItemStream MarshalShellItem(const TShellItemRef& item) {
  if (!item) return {};
  std::unique_ptr<TShellItemTicket> ticket = item->MakeTicket();
  if (!ticket) ticket = std::make_unique<TSameItemTicket>(item);
  return TShellItemStream(std::move(ticket));
}

TShellItemRef UnmarshalShellItem(TShellItemStream stream) {
  std::unique_ptr<TShellItemTicket> ticket = std::move(stream.ticket_);
  if (!ticket) return nullptr;
  return ticket->Redeem();
}

TShellNodeArray ListShellChildren(const TShellItemRef& item) { return item ? item->Children() : TShellNodeArray{}; }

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
  if (const std::optional<TShellTime> time = stream->ModifiedTime()) part.SetModifiedTime(*time);
  stream.reset();
  part.Commit();
  return true;
}

std::string LocalFileNameOf(std::string_view displayName) {
  if (displayName.empty() || displayName == "." || displayName == "..") return "_";
  std::string name(displayName);
  for (char& c : name)
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  return name;
}

TDateTime LocalDateTimeOf(const TShellTime& time) {
  const TDateTime day = DateTimeFromUnixLocal(static_cast<std::time_t>(time.Seconds));
  if (day <= 0) return day;
  const int32_t ms = time.Nanoseconds / 1000000;
  return day + static_cast<double>(ms) / 86400000.0;
}

}  // namespace velmaro
