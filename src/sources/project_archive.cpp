#include "sources/project_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "common/text.hpp"
#include "sources/shell_tree_copy.hpp"

namespace velmaro {

namespace {

constexpr std::string_view kImagesFolderName = "Images";
constexpr std::string_view kImagesSuffix = "_Images";
constexpr std::string_view kFullCopySuffix = "_full";
// The deflate level of Info-ZIP's zip and of zlib's own default.
constexpr zip_uint32_t kDeflateLevel = 6;
constexpr size_t kCopyBufferBytes = 1u << 20;

// A project name as one folder or archive segment: the name comes from a phone
// or a folder, and must not climb out of where it is put.
std::string SafeSegment(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '/' || c == '\\') c = '_';
  }
  if (out.empty() || out == "." || out == "..") out = "_";
  return out;
}

void MakeFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec && !DirectoryExists(folder))
    throw TFileError("Nem sikerült létrehozni a mappát: " + PathToUtf8(folder) + " (" + ec.message() + ")");
}

void SetFolderTime(const fs::path& folder, int64_t unixSeconds) {
  struct timespec times[2] = {};
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(unixSeconds);
  ::utimensat(AT_FDCWD, folder.c_str(), times, 0);
}

// Newest listed time below `path`, in milliseconds; 0 when none.
int64_t CopyRemoteLevel(const TNetworkEndpoint& endpoint, const std::string& path, const fs::path& folder,
                        int depth) {
  MakeFolder(folder);
  int64_t newest = 0;
  for (const TNetNode& node : ListRemoteDir(endpoint, path)) {
    if (!IsPlainRemoteName(node.Name)) continue;  // never reaches a local path
    const std::string child = JoinRemotePath(path, node.Name);
    const fs::path local = folder / node.Name;
    int64_t time = 0;
    if (node.IsDir) {
      if (depth + 1 >= kMaxRemoteTreeDepth) continue;
      time = CopyRemoteLevel(endpoint, child, local, depth + 1);
    } else {
      DownloadRemoteFile(endpoint, child, PathToUtf8(local));
      time = node.MTime >= 1 ? node.MTime : 0;
    }
    if (time > newest) newest = time;
  }
  if (newest > 0) SetFolderTime(folder, newest / 1000);
  return newest;
}

struct TZipInput {
  fs::path File;
  std::string EntryName;
};

// Every regular file below `folder`, depth first in enumeration order.
// Symlinked files count as files; symlinked folders are not entered, so a
// link loop cannot make the walk endless.
std::vector<TZipInput> CollectFiles(const fs::path& folder, std::string_view topName) {
  std::vector<TZipInput> files;
  const std::string top = SafeSegment(topName);
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  const fs::recursive_directory_iterator end;
  while (!ec && it != end) {
    std::error_code typeEc;
    if (it->is_regular_file(typeEc)) {
      std::string relative = it->path().lexically_relative(folder).generic_string();
      // A "\" inside a local file name would read as a folder step to some
      // unpackers.
      for (char& c : relative)
        if (c == '\\') c = '_';
      files.push_back({it->path(), top + "/" + relative});
    }
    it.increment(ec);
  }
  return files;
}

[[noreturn]] void ThrowZipError(const std::string& zipFile, const std::string& detail) {
  throw TFileError("Nem sikerült megírni a ZIP fájlt: " + zipFile + " (" + detail + ")");
}

// A copy that never replaces an existing file; a failed copy leaves nothing.
bool CopyFileExclusive(const fs::path& from, const fs::path& to, std::vector<char>& buffer) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  while (ok) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    const char* p = buffer.data();
    size_t left = static_cast<size_t>(n);
    while (left > 0) {
      const ssize_t w = ::write(out, p, left);
      if (w < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      p += w;
      left -= static_cast<size_t>(w);
    }
  }
  ::close(in);
  if (::close(out) != 0) ok = false;
  if (!ok) ::unlink(to.c_str());
  return ok;
}

bool CopyTreeNoOverwrite(const fs::path& from, const fs::path& to) {
  MakeFolder(to);
  std::vector<char> buffer(kCopyBufferBytes);
  bool allCopied = true;
  std::error_code ec;
  fs::recursive_directory_iterator it(from, fs::directory_options::skip_permission_denied, ec);
  if (ec) return false;
  const fs::recursive_directory_iterator end;
  while (!ec && it != end) {
    std::error_code typeEc;
    const fs::path target = to / it->path().lexically_relative(from);
    if (it->is_directory(typeEc) && !it->is_symlink(typeEc)) {
      MakeFolder(target);
    } else if (it->is_regular_file(typeEc)) {
      if (!CopyFileExclusive(it->path(), target, buffer)) allCopied = false;
    }
    it.increment(ec);
  }
  return allCopied && !ec;
}

}  // namespace

std::string FullCopyFolder(const TProjectInfo& project) {
  return IncludeTrailingSeparator(WorkFolder()) + LocalSubfolderName(project.DisplayName) +
         std::string(kFullCopySuffix);
}

std::string PrepareFullProjectCopy(const TFileSource& source, const TProjectInfo& project) {
  std::string folder;
  switch (source.Kind) {
    case TFileSourceKind::None:
      return std::string();
    case TFileSourceKind::Local:
      folder = project.Path;
      break;
    case TFileSourceKind::Shell:
      if (const TShellItemRef item = FindShellProject(source.ShellRoot, project.DisplayName)) {
        folder = FullCopyFolder(project);
        CopyShellTree(item, folder);
      }
      break;
    case TFileSourceKind::Network:
      folder = FullCopyFolder(project);
      CopyRemoteTree(source.Endpoint, JoinRemotePath(kProjectFolderName, project.DisplayName), folder);
      break;
  }
  if (!folder.empty() && !DirectoryExists(PathFromUtf8(folder))) folder.clear();
  return folder;
}

TDateTime CopyRemoteTree(const TNetworkEndpoint& endpoint, const std::string& remotePath,
                         const std::string& folder) {
  return NetTimeToDateTime(CopyRemoteLevel(endpoint, remotePath, PathFromUtf8(folder), 0));
}

bool WriteFolderZip(const std::string& folder, std::string_view topName, const std::string& zipFile) {
  const std::vector<TZipInput> files = CollectFiles(PathFromUtf8(folder), topName);
  if (files.empty()) return false;

  int openError = 0;
  zip_t* archive = zip_open(zipFile.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &openError);
  if (archive == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, openError);
    const std::string detail = zip_error_strerror(&error);
    zip_error_fini(&error);
    ThrowZipError(zipFile, detail);
  }
  auto fail = [&](const std::string& detail) {
    zip_discard(archive);
    ThrowZipError(zipFile, detail);
  };

  for (const TZipInput& input : files) {
    zip_source_t* data = zip_source_file(archive, input.File.c_str(), 0, 0);
    if (data == nullptr) fail(PathToUtf8(input.File) + ": " + zip_strerror(archive));
    const zip_int64_t index = zip_file_add(archive, input.EntryName.c_str(), data, ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(data);
      fail(PathToUtf8(input.File) + ": " + zip_strerror(archive));
    }
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, kDeflateLevel) != 0)
      fail(zip_strerror(archive));
  }
  if (zip_close(archive) != 0) fail(zip_strerror(archive));
  return true;
}

bool ExportProjectZip(const TFileSource& source, const TProjectInfo& project, const std::string& zipFile) {
  const std::string folder = PrepareFullProjectCopy(source, project);
  if (folder.empty()) return false;
  if (!WriteFolderZip(folder, project.Name, zipFile)) return false;
  return FileExists(PathFromUtf8(zipFile));
}

bool ExportProjectImages(const TFileSource& source, const TProjectInfo& project, const std::string& exportFolder) {
  const std::string folder = PrepareFullProjectCopy(source, project);
  if (folder.empty()) return false;
  const std::string images = FindChildNoCase(folder, kImagesFolderName, TEntryKind::Directory);
  if (images.empty()) return true;  // nothing to export
  const fs::path target =
      PathFromUtf8(exportFolder) / (SafeSegment(project.Name) + std::string(kImagesSuffix));
  return CopyTreeNoOverwrite(PathFromUtf8(images), target);
}

}  // namespace velmaro
