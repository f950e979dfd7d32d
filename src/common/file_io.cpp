#include "common/file_io.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/errors.hpp"
#include "common/text.hpp"
#include "platform/memory_hints.hpp"

namespace velmaro {

namespace {

[[noreturn]] void ThrowReadError(const fs::path& path, const std::error_code& error) {
  throw TFileError("Nem sikerült beolvasni a fájlt: " + PathToUtf8(path) + " (" + error.message() + ")");
}

}  // namespace

TFileReader::TFileReader(const fs::path& path) : path_(path) {
  if (path.empty()) throw TFileError("Nincs megadva fájlnév.");
  const std::error_code error = file_.Open(path);
  if (error == std::errc::invalid_argument) throw TFileError("Nem olvasható fájl: " + PathToUtf8(path));
  if (error) throw TFileError("Nem sikerült megnyitni a fájlt: " + PathToUtf8(path) + " (" + error.message() + ")");
}

size_t TFileReader::Read(char* into, size_t count) {
  size_t got = 0;
  if (const std::error_code error = file_.Read(into, count, got)) ThrowReadError(path_, error);
  return got;
}

void TFileReader::Seek(uint64_t offset) {
  if (const std::error_code error = file_.Seek(offset)) ThrowReadError(path_, error);
}

std::string ReadFileBytes(const fs::path& path) {
  TFileReader reader(path);
  std::string data;
  size_t filled = 0;
  if (reader.SizeAtOpen() > 0) {
    const auto expected = static_cast<size_t>(reader.SizeAtOpen());
    data.reserve(expected);
    // Big files are read into memory that has never been touched.
    if (data.capacity() >= (size_t{8} << 20)) AdviseHugePages(data.data(), data.capacity());
    data.resize(expected);
    filled = reader.Read(data.data(), expected);
    data.resize(filled);
  }
  // The file may have grown since it was opened (or report no size at all):
  // read the rest.
  char buf[1 << 16];
  while (true) {
    size_t got = reader.Read(buf, sizeof buf);
    if (got == 0) break;
    data.append(buf, got);
  }
  return data;
}

TAtomicFileStream::TAtomicFileStream(const fs::path& path) : path_(path) {
  if (const std::error_code error = file_.Open(path_, ".tmp", 0644))
    throw TFileError("Nem sikerült létrehozni a fájlt: " + PathToUtf8(path_) + " (" + error.message() + ")");
}

void TAtomicFileStream::Write(std::string_view bytes) {
  if (const std::error_code error = file_.Write(bytes))
    throw TFileError("Nem sikerült írni a fájlt: " + PathToUtf8(path_) + " (" + error.message() + ")");
}

void TAtomicFileStream::Commit() {
  TAtomicFileWriter::TStep step{};
  if (const std::error_code error = file_.Commit(&step)) {
    const char* what = step == TAtomicFileWriter::TStep::Write ? "írni" : "létrehozni";
    throw TFileError(std::string("Nem sikerült ") + what + " a fájlt: " + PathToUtf8(path_) + " (" + error.message() +
                     ")");
  }
}

void WriteFileAtomic(const fs::path& path, std::string_view bytes) {
  TAtomicFileStream file(path);
  file.Write(bytes);
  file.Commit();
}

bool FileExists(const fs::path& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

bool DirectoryExists(const fs::path& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

std::string_view WithoutTrailingSeparators(std::string_view path) {
  while (path.size() > 1 && IsPathSeparator(path.back())) {
    // "C:\" is a root; "C:" alone would mean the drive's current folder.
    if (kPathSeparator == '\\' && path.size() == 3 && path[1] == ':') break;
    path.remove_suffix(1);
  }
  return path;
}

std::string IncludeTrailingSeparator(std::string_view folder) {
  std::string out(folder);
  if (out.empty() || !IsPathSeparator(out.back())) out += kPathSeparator;
  return out;
}

namespace {

// Length of the well-formed UTF-8 sequence at the start of `text`, 0 when the
// bytes there are not one (a stray continuation byte, a cut-off or overlong
// sequence, a surrogate, a value past U+10FFFF).
size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

bool IsForbiddenInFileName(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u < 0x20 || u == 0x7F) return true;
  switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '/':
    case '\\':
    case '|':
    case '?':
    case '*':
      return true;
    default:
      return false;
  }
}

// The device names Windows reserves in every folder, whatever the extension:
// "nul.txt" names the null device as much as "NUL" does.
bool IsReservedDeviceName(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  // Windows ignores blanks at the end of the stem as well ("CON .txt").
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  const std::string upper = ToUpperAscii(stem);
  static constexpr std::string_view kNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const std::string_view reserved : kNames)
    if (upper == reserved) return true;
  if (upper.size() < 4) return false;
  const std::string_view port = std::string_view(upper).substr(0, 3);
  if (port != "COM" && port != "LPT") return false;
  const std::string_view number = std::string_view(upper).substr(3);
  // COM0..COM9, and the superscript digits Windows also takes for a port.
  if (number.size() == 1 && number[0] >= '0' && number[0] <= '9') return true;
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace

std::string SafeFileNameComponent(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 1);
  for (size_t i = 0; i < name.size();) {
    const size_t length = Utf8SequenceLength(name.substr(i));
    if (length == 0) {
      out += '_';  // not text: no system would show the same name for it
      ++i;
      continue;
    }
    if (length == 1 && IsForbiddenInFileName(name[i]))
      out += '_';
    else
      out.append(name.substr(i, length));
    i += length;
  }
  // Windows drops dots and blanks at the end of a name, so "a." would become
  // "a" there (and "." or ".." a step out of the folder everywhere).
  for (auto it = out.rbegin(); it != out.rend() && (*it == '.' || *it == ' '); ++it) *it = '_';
  if (IsReservedDeviceName(out)) out.insert(out.begin(), '_');
  return out;
}

std::string FitFileNameStem(std::string_view stem, size_t suffixBytes) {
  if (stem.size() + suffixBytes <= kMaxFileNameBytes) return std::string(stem);
  // FNV-1a of the whole stem: the same name gives the same short name on every
  // run, and two long names that only differ near their end stay apart.
  uint32_t hash = 2166136261u;
  for (const char c : stem) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  char tag[16];
  std::snprintf(tag, sizeof tag, "~%08x", static_cast<unsigned>(hash));
  const size_t tagBytes = std::strlen(tag);
  const size_t room = kMaxFileNameBytes > suffixBytes + tagBytes ? kMaxFileNameBytes - suffixBytes - tagBytes : 0;
  size_t keep = std::min(room, stem.size());
  // Never cut a UTF-8 character in two.
  while (keep > 0 && keep < stem.size() && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
  return std::string(stem.substr(0, keep)) + tag;
}

std::string ToCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace velmaro
