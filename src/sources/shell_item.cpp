/*
 * Carries the platform-independent part of the shell item layer: moving items between threads as
 * tickets, wrappers that accept a null item, and copying an item's data into a local file. The
 * copy reads 64 KiB blocks into a TAtomicFileWriter opened with a ".part" suffix and commits it
 * only after the stream ended without a read error, passing the source's modified time on first.
 * Write and commit failures become TFileError, while a missing item, an unopenable item or a
 * failed read gives false.
 */
#include "sources/shell_item.hpp"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "common/text.hpp"
#include "platform/atomic_file.hpp"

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

[[noreturn]] void ThrowCreateError(const fs::path& path, const std::error_code& error) {
  throw TFileError("Nem sikerült létrehozni a fájlt: " + PathToUtf8(path) + " (" + error.message() + ")");
}

[[noreturn]] void ThrowWriteError(const fs::path& path, const std::error_code& error) {
  throw TFileError("Nem sikerült írni a fájlt: " + PathToUtf8(path) + " (" + error.message() + ")");
}

// A file beside the target that takes the data until the copy is complete;
// removed again unless committed.
class TPartFile {
 public:
  // Any error from opening the writer throws a TFileError naming the target, not the part file.
  explicit TPartFile(const fs::path& target) : target_(target) {
    if (const std::error_code error = file_.Open(target, ".part", 0666)) ThrowCreateError(target_, error);
  }

  void Write(const char* data, size_t size) {
    if (const std::error_code error = file_.Write(data, size)) ThrowWriteError(target_, error);
  }

  // Failures are ignored: the copy is good without its time.
  void SetModifiedTime(const TShellTime& time) {
    // The nanoseconds are handed on as unsigned; the writer ignores failures to set the time.
    file_.SetModifiedTime({time.Seconds, static_cast<uint32_t>(time.Nanoseconds)});
  }

  // The writer reports the step that failed; a failure in the Write step is reported as a write
  // error, any other step as a creation error.
  void Commit() {
    TAtomicFileWriter::TStep step{};
    if (const std::error_code error = file_.Commit(&step)) {
      if (step == TAtomicFileWriter::TStep::Write) ThrowWriteError(target_, error);
      ThrowCreateError(target_, error);
    }
  }

 private:
  fs::path target_;
  TAtomicFileWriter file_;
};

}  // namespace

// Empty stream for a null item; an item without a ticket of its own travels as itself inside
// TSameItemTicket.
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

// Returns false when there is no item, it cannot be opened or a read fails; the uncommitted writer
// then leaves the target as it was. Folder creation, write and commit failures throw TFileError.
bool CopyShellItemToFile(const TShellItemRef& item, const std::string& localFile) {
  if (!item) return false;
  std::unique_ptr<TShellReadStream> stream = item->OpenRead();
  if (!stream) return false;

  const fs::path target = PathFromUtf8(localFile);
  const fs::path folder = target.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) ThrowCreateError(target, ec);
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
  // The time is read before the stream is closed and set before Commit.
  if (const std::optional<TShellTime> time = stream->ModifiedTime()) part.SetModifiedTime(*time);
  stream.reset();
  part.Commit();
  return true;
}

std::string LocalFileNameOf(std::string_view displayName) {
  // Empty, "." and ".." become "_"; every other name goes through SafeFileNameComponent.
  if (displayName.empty() || displayName == "." || displayName == "..") return "_";
  return SafeFileNameComponent(displayName);
}

// Adds whole milliseconds as a fraction of a day: 250000000 ns gives 250/86400000; a day value of
// 0 or less is returned without it.
TDateTime LocalDateTimeOf(const TShellTime& time) {
  const TDateTime day = DateTimeFromUnixLocal(static_cast<std::time_t>(time.Seconds));
  if (day <= 0) return day;
  const int32_t ms = time.Nanoseconds / 1000000;
  return day + static_cast<double>(ms) / 86400000.0;
}

}  // namespace velmaro
