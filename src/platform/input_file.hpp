#pragma once
// A regular file opened for reading front to back.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace velmaro {

class TInputFile {
 public:
  TInputFile() = default;
  ~TInputFile();
  TInputFile(TInputFile&& other) noexcept;
  TInputFile& operator=(TInputFile&& other) noexcept;
  TInputFile(const TInputFile&) = delete;
  TInputFile& operator=(const TInputFile&) = delete;

  enum class TLinks { Follow, Refuse };

  // Opens `path` for reading. With TLinks::Refuse a link at the name fails
  // with std::errc::too_many_symbolic_link_levels. Something that opens but is
  // not a regular file (a folder, a pipe, a device) fails with
  // std::errc::invalid_argument, without ever blocking on it.
  std::error_code Open(const std::filesystem::path& path, TLinks links = TLinks::Follow);

  // Up to `count` bytes into `into`; fewer only at the end of the file, 0 there.
  std::error_code Read(char* into, size_t count, size_t& got);

  std::error_code Seek(uint64_t offset);

  bool IsOpen() const { return handle_ != -1; }
  uint64_t SizeAtOpen() const { return sizeAtOpen_; }
  unsigned PermissionsAtOpen() const { return permissions_; }

  void Close();

 private:
  intptr_t handle_ = -1;
  uint64_t sizeAtOpen_ = 0;
  unsigned permissions_ = 0;
};

}  // namespace velmaro
