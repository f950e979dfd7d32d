#include "common/file_io.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/errors.hpp"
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

void WriteFileAtomic(const fs::path& path, std::string_view bytes) {
  TAtomicFileWriter file;
  if (const std::error_code error = file.Open(path, ".tmp", 0644))
    throw TFileError("Nem sikerült létrehozni a fájlt: " + PathToUtf8(path) + " (" + error.message() + ")");
  if (const std::error_code error = file.Write(bytes))
    throw TFileError("Nem sikerült írni a fájlt: " + PathToUtf8(path) + " (" + error.message() + ")");
  TAtomicFileWriter::TStep step{};
  if (const std::error_code error = file.Commit(&step)) {
    const char* what = step == TAtomicFileWriter::TStep::Write ? "írni" : "létrehozni";
    throw TFileError(std::string("Nem sikerült ") + what + " a fájlt: " + PathToUtf8(path) + " (" + error.message() +
                     ")");
  }
}

bool FileExists(const fs::path& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

bool DirectoryExists(const fs::path& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

std::string IncludeTrailingSeparator(std::string_view folder) {
  std::string out(folder);
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

std::string SafeFileNameComponent(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 32 || u == 127) c = '_';
  }
  if (!out.empty() && out.find_first_not_of('.') == std::string::npos)
    for (char& c : out) c = '_';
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
