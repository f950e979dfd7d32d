#pragma once
// Replacing a file so that readers only ever see the old or the complete new
// one: the bytes go to a temporary file beside the target (same folder, so the
// same file system), and committing flushes it to the disk and renames it over
// the target in one step. Anything short of a commit leaves the target as it
// was and removes the temporary file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file_times.hpp"

namespace velmaro {

// A short hidden name, fresh for each call, for a file that is being written
// beside its target: ".velmaro-" + 16 hex digits + `suffix`. It never grows with
// the target's name, so a target near the length limit can still be written.
std::string TemporaryFileName(std::string_view suffix);

class TAtomicFileWriter {
 public:
  TAtomicFileWriter() = default;
  // Abandons a file that was not committed.
  ~TAtomicFileWriter();
  TAtomicFileWriter(TAtomicFileWriter&& other) noexcept;
  TAtomicFileWriter& operator=(TAtomicFileWriter&& other) noexcept;
  TAtomicFileWriter(const TAtomicFileWriter&) = delete;
  TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

  // Creates the temporary file for `target` in the target's folder under a
  // name of TemporaryFileName(`suffix`), never through a link, with the
  // permission bits `mode` (less the process's mask). A name clash just means
  // another name. Fails when this writer already holds an open file.
  std::error_code Open(const std::filesystem::path& target, std::string_view suffix = ".tmp", unsigned mode = 0644);

  // Appends all of `bytes`, or fails; after a failure only Abandon is useful.
  std::error_code Write(const void* data, size_t size);
  std::error_code Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }

  // Moves where the next Write goes, for formats that fill in a header once
  // the data behind it is written; Position tells where that is now.
  std::error_code SeekTo(uint64_t offset);
  std::error_code Position(uint64_t& offset) const;

  // The modification time the file will have once it is committed.
  std::error_code SetModifiedTime(TFileTime time);

  // Flushes the data to the disk, closes the file and renames it over the
  // target. On failure the temporary file is removed and the target stays as
  // it was; `failedStep` then tells a failure to write out the data (Write)
  // from a failure to put the file in place (Create), which callers report
  // apart.
  enum class TStep { Create, Write };
  std::error_code Commit(TStep* failedStep = nullptr);

  // Closes and removes the temporary file; the target stays as it was.
  void Abandon();

  bool IsOpen() const;
  const std::filesystem::path& Target() const { return target_; }
  const std::filesystem::path& TemporaryPath() const { return temporary_; }

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  intptr_t handle_ = -1;  // the system's file descriptor or handle
};

}  // namespace velmaro
