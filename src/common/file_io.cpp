#include "common/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

void WriteFileAtomic(const fs::path& path, std::string_view bytes) {
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  std::random_device rd;
  std::string tmp_name = "." + path.filename().string() + ".tmp" + std::to_string(rd() % 1000000u);
  fs::path tmp = folder / tmp_name;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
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
