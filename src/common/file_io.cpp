#include "common/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

#include "common/errors.hpp"
#include "common/memory_hints.hpp"

namespace velmaro {

namespace {
std::string SystemReason(int err) { return std::strerror(err); }

// Reads up to `size` bytes; fewer only at the end of the file.
size_t ReadInto(int fd, char* out, size_t size, const fs::path& path) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = ::read(fd, out + done, size - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      throw TFileError("Nem sikerült beolvasni a fájlt: " + path.string() + " (" + SystemReason(err) + ")");
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}
}  // namespace

TFileReader::TFileReader(const fs::path& path) : path_(path) {
  if (path.empty()) throw TFileError("Nincs megadva fájlnév.");
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    int err = errno;
    throw TFileError("Nem sikerült megnyitni a fájlt: " + path.string() + " (" + SystemReason(err) + ")");
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    throw TFileError("Nem olvasható fájl: " + path.string());
  }
  sizeAtOpen_ = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

TFileReader::~TFileReader() {
  if (fd_ >= 0) ::close(fd_);
}

size_t TFileReader::Read(char* into, size_t count) { return ReadInto(fd_, into, count, path_); }

void TFileReader::Seek(uint64_t offset) {
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    int err = errno;
    throw TFileError("Nem sikerült beolvasni a fájlt: " + path_.string() + " (" + SystemReason(err) + ")");
  }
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

std::string TemporaryFileName(std::string_view suffix) {
  static std::atomic<uint64_t> counter{0};
  static const uint64_t seed = std::random_device{}() ^ (uint64_t{std::random_device{}()} << 32);
  // Mixed so that names made one after another do not look alike.
  uint64_t n = seed ^ (static_cast<uint64_t>(::getpid()) << 40) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  n ^= n >> 31;
  char buf[32];
  std::snprintf(buf, sizeof buf, ".velmaro-%016llx", static_cast<unsigned long long>(n));
  return buf + std::string(suffix);
}

void WriteFileAtomic(const fs::path& path, std::string_view bytes) {
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  // The temporary name is short and of its own, so a target name close to the
  // length limit still fits, and an unlucky name clash just means another try.
  fs::path tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = folder / TemporaryFileName(".tmp");
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    int err = errno;
    throw TFileError("Nem sikerült létrehozni a fájlt: " + path.string() + " (" + SystemReason(err) + ")");
  }
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t put = ::write(fd, p, left);
    if (put < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      throw TFileError("Nem sikerült írni a fájlt: " + path.string() + " (" + SystemReason(err) + ")");
    }
    p += put;
    left -= static_cast<size_t>(put);
  }
  ::fsync(fd);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    throw TFileError("Nem sikerült írni a fájlt: " + path.string() + " (" + SystemReason(err) + ")");
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    throw TFileError("Nem sikerült létrehozni a fájlt: " + path.string() + " (" + SystemReason(err) + ")");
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

fs::path ExecutableDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path(ec);
  return exe.parent_path();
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
