#pragma once
// The edge where the program touches local files. Readers get whole files as
// bytes; writers build their bytes in memory and commit them here once, by a
// temporary name beside the target and a rename, so an existing file is only
// ever replaced by a complete one.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/atomic_file.hpp"
#include "platform/input_file.hpp"
#include "platform/path_text.hpp"
#include "platform/program_folder.hpp"

namespace velmaro {

namespace fs = std::filesystem;

// Whole file as bytes. Throws TFileError naming the file when it is missing,
// not a regular file or unreadable; an empty name also throws.
std::string ReadFileBytes(const fs::path& path);

// A local file read front to back in pieces, for readers that stream a big
// file through a small buffer instead of holding all of it. Opening and reading
// throw TFileError naming the file, with the same messages as ReadFileBytes.
class TFileReader {
 public:
  explicit TFileReader(const fs::path& path);
  // A UTF-8 path string (see PathFromUtf8).
  explicit TFileReader(const std::string& path);
  explicit TFileReader(const char* path);
  TFileReader(const TFileReader&) = delete;
  TFileReader& operator=(const TFileReader&) = delete;

  // The size the file had when it was opened; it may still grow or shrink.
  uint64_t SizeAtOpen() const { return file_.SizeAtOpen(); }

  // Fills `into` with up to `count` bytes; fewer only at the end of the file,
  // 0 when it is reached.
  size_t Read(char* into, size_t count);

  // Goes on reading from `offset` bytes into the file.
  void Seek(uint64_t offset);

 private:
  fs::path path_;
  TInputFile file_;
};

// Writes `bytes` to `path` through a temporary file in the same folder (a short
// name of its own, see TemporaryFileName) and a rename (TAtomicFileWriter).
// Throws TFileError naming the file on failure; the target then stays as it
// was and no temporary file is left behind.
void WriteFileAtomic(const fs::path& path, std::string_view bytes);

// The same for a file written piece by piece: the pieces go to the temporary
// file as they come, and Commit puts the complete file in place. Destroyed
// without a commit (an error, an exception on the way), the target stays as it
// was and the temporary file is removed. Every failure throws TFileError with
// the messages of WriteFileAtomic.
class TAtomicFileStream {
 public:
  explicit TAtomicFileStream(const fs::path& path);
  void Write(std::string_view bytes);
  void Commit();

 private:
  fs::path path_;
  TAtomicFileWriter file_;
};

bool FileExists(const fs::path& path);       // an existing regular file (symlinks followed)
bool DirectoryExists(const fs::path& path);  // an existing folder (symlinks followed)

// The file functions above for a UTF-8 path string (PathFromUtf8 of
// platform/path_text.hpp), so that a std::string or
// a literal never becomes a path through the ANSI code page on the way.
inline std::string ReadFileBytes(const std::string& path) { return ReadFileBytes(PathFromUtf8(path)); }
inline std::string ReadFileBytes(const char* path) { return ReadFileBytes(PathFromUtf8(path)); }
inline void WriteFileAtomic(const std::string& path, std::string_view bytes) {
  WriteFileAtomic(PathFromUtf8(path), bytes);
}
inline void WriteFileAtomic(const char* path, std::string_view bytes) { WriteFileAtomic(PathFromUtf8(path), bytes); }
inline bool FileExists(const std::string& path) { return FileExists(PathFromUtf8(path)); }
inline bool FileExists(const char* path) { return FileExists(PathFromUtf8(path)); }
inline bool DirectoryExists(const std::string& path) { return DirectoryExists(PathFromUtf8(path)); }
inline bool DirectoryExists(const char* path) { return DirectoryExists(PathFromUtf8(path)); }
inline TFileReader::TFileReader(const std::string& path) : TFileReader(PathFromUtf8(path)) {}
inline TFileReader::TFileReader(const char* path) : TFileReader(PathFromUtf8(path)) {}

// kPathSeparator and kPathSeparators: platform/path_text.hpp.
inline bool IsPathSeparator(char c) { return kPathSeparators.find(c) != std::string_view::npos; }

// The local path without separators at its end; a root ("/", "C:\") stays
// as it is.
std::string_view WithoutTrailingSeparators(std::string_view path);

// The text with one trailing separator (the system's own when it has none).
std::string IncludeTrailingSeparator(std::string_view folder);

// A name from outside (a phone's file, folder, project or layer name, a name
// from the companion app) made safe as one file name component, the same on
// every system the program runs on, so that outputs are named alike everywhere:
// - the characters Windows does not allow in a name (< > : " / \ | ? *),
//   control characters and bytes that are not UTF-8 become "_";
// - dots and blanks at the end become "_" each (Windows would drop them), so a
//   name of dots only ("." or "..") becomes underscores and never leaves its
//   folder;
// - a name Windows reserves for a device (CON, PRN, AUX, NUL, COM0-COM9,
//   LPT0-LPT9, CONIN$, CONOUT$, in any letter case and with any extension,
//   as "nul.txt") gets a "_" in front.
// "" stays "".
std::string SafeFileNameComponent(std::string_view name);

// The longest name of one folder entry the file systems in use accept, in bytes.
inline constexpr size_t kMaxFileNameBytes = 255;

// `stem` such that it and a suffix (the extension, "_Images", ...) of
// `suffixBytes` bytes fit in kMaxFileNameBytes. A stem that fits is returned
// as it is; a longer one keeps its beginning, cut at a character boundary, and
// ends in "~" and eight hex digits of a hash of the whole stem, so the short
// name is the same on every run and two long names sharing a beginning stay
// apart.
std::string FitFileNameStem(std::string_view stem, size_t suffixBytes);

// Text converted to CR LF line ends: every CR, LF or CR LF becomes CR LF.
std::string ToCrLf(std::string_view text);

}  // namespace velmaro
