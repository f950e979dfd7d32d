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

// Every regular file below `folder`, depth first in enumeration order. Links
// are neither entered nor packed: a link may lead anywhere outside the project
// (the password file, /proc), and a device or pipe could block the archive.
std::vector<TZipInput> CollectFiles(const fs::path& folder, std::string_view topName) {
  std::vector<TZipInput> files;
  const std::string top = SafeSegment(topName);
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  const fs::recursive_directory_iterator end;
  while (!ec && it != end) {
    std::error_code typeEc;
    if (fs::is_regular_file(it->symlink_status(typeEc))) {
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

// Why writing into the export folder failed, as the user can act on it.
std::string WriteFailureReason(int err) {
  switch (err) {
    case ENOSPC:
      return "betelt a lemez";
    case EDQUOT:
      return "elfogyott a lemezkvóta";
    case EACCES:
    case EPERM:
      return "nincs írási jogosultság a célmappában";
    case EROFS:
      return "a célmappa csak olvasható";
    case ENAMETOOLONG:
      return "túl hosszú a fájlnév";
    case EIO:
      return "írási hiba a lemezen";
    case EEXIST:
    case EISDIR:
    case ENOTDIR:
      return "a célhelyen más áll ugyanezen a néven";
    default:
      return std::strerror(err);
  }
}

std::string ReadFailureReason(int err) {
  if (err == EACCES || err == EPERM) return "a fájl nem olvasható (nincs jogosultság)";
  if (err == EIO) return "olvasási hiba a projektmappában";
  return std::string("a fájl nem olvasható (") + std::strerror(err) + ")";
}

// The failures of one photo copy: how many, and the first one for the user.
struct TCopyReport {
  int Failed = 0;
  std::string First;

  void Fail(const fs::path& path, const std::string& reason) {
    if (Failed++ == 0) First = reason + ": " + PathToUtf8(path);
  }
  std::string Text() const {
    if (Failed <= 1) return First;
    return First + " (és még " + std::to_string(Failed - 1) + " hiba)";
  }
};

enum class TCopyStep { Done, Skipped, ReadFailed, WriteFailed };

struct TCopyResult {
  TCopyStep Step = TCopyStep::Done;
  int Error = 0;
};

// Copies one file through a temporary name beside the target and a rename: an
// export that is cut off leaves no truncated photo, and an older copy is
// replaced only by a complete one. The copy never gets wider permissions than
// the original. A source that is no longer a regular file (swapped for a link
// or a pipe since the folder was listed) is skipped.
TCopyResult CopyFileReplacing(const fs::path& from, const fs::path& to, std::vector<char>& buffer) {
  const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) {
    const int err = errno;
    return err == ELOOP ? TCopyResult{TCopyStep::Skipped, 0} : TCopyResult{TCopyStep::ReadFailed, err};
  }
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return {TCopyStep::Skipped, 0};
  }

  fs::path folder = to.parent_path();
  if (folder.empty()) folder = ".";
  fs::path part;
  int out = -1;
  for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
    part = folder / TemporaryFileName(".part");
    out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0666);
    if (out < 0 && errno != EEXIST) break;
  }
  if (out < 0) {
    const int err = errno;
    ::close(in);
    return {TCopyStep::WriteFailed, err};
  }

  TCopyResult result;
  auto fail = [&](TCopyStep step, int err) {
    if (result.Step == TCopyStep::Done) result = {step, err};
  };
  while (result.Step == TCopyStep::Done) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno != EINTR) fail(TCopyStep::ReadFailed, errno);
      continue;
    }
    const char* p = buffer.data();
    size_t left = static_cast<size_t>(n);
    while (left > 0 && result.Step == TCopyStep::Done) {
      const ssize_t w = ::write(out, p, left);
      if (w < 0) {
        if (errno != EINTR) fail(TCopyStep::WriteFailed, errno);
        continue;
      }
      p += w;
      left -= static_cast<size_t>(w);
    }
  }
  ::close(in);
  // A full disk may only show when the data reaches it.
  if (result.Step == TCopyStep::Done && ::fsync(out) != 0) fail(TCopyStep::WriteFailed, errno);
  if (::close(out) != 0) fail(TCopyStep::WriteFailed, errno);
  if (result.Step == TCopyStep::Done && ::rename(part.c_str(), to.c_str()) != 0) fail(TCopyStep::WriteFailed, errno);
  if (result.Step != TCopyStep::Done) ::unlink(part.c_str());
  return result;
}

// A folder of the copy: made, or already there as a folder (never a link).
// A new one is no more open to others than its original.
bool MakeCopyFolder(const fs::path& folder, mode_t sourceMode, TCopyReport& report) {
  if (::mkdir(folder.c_str(), (sourceMode & 0777) | 0700) != 0 && errno != EEXIST) {
    report.Fail(folder, WriteFailureReason(errno));
    return false;
  }
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    report.Fail(folder, WriteFailureReason(ENOTDIR));
    return false;
  }
  return true;
}

// Copies the plain files and folders below `from` into `to`, replacing older
// copies. Links, devices and pipes are left out: whatever they lead to is not
// part of the project.
void CopyTreeReplacing(const fs::path& from, const fs::path& to, TCopyReport& report) {
  struct stat top {};
  if (::lstat(from.c_str(), &top) != 0 || !S_ISDIR(top.st_mode)) {
    report.Fail(from, ReadFailureReason(errno != 0 ? errno : ENOTDIR));
    return;
  }
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  if (!MakeCopyFolder(to, top.st_mode, report)) return;

  std::vector<char> buffer(kCopyBufferBytes);
  fs::recursive_directory_iterator it(from, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    report.Fail(from, ReadFailureReason(ec.value()));
    return;
  }
  const fs::recursive_directory_iterator end;
  while (!ec && it != end) {
    std::error_code typeEc;
    const fs::file_status status = it->symlink_status(typeEc);
    const fs::path target = to / it->path().lexically_relative(from);
    if (fs::is_directory(status)) {
      struct stat st {};
      const mode_t mode = ::lstat(it->path().c_str(), &st) == 0 ? st.st_mode : 0700;
      if (!MakeCopyFolder(target, mode, report)) it.disable_recursion_pending();
    } else if (fs::is_regular_file(status)) {
      const TCopyResult result = CopyFileReplacing(it->path(), target, buffer);
      if (result.Step == TCopyStep::ReadFailed) report.Fail(it->path(), ReadFailureReason(result.Error));
      if (result.Step == TCopyStep::WriteFailed) report.Fail(target, WriteFailureReason(result.Error));
    }
    it.increment(ec);
  }
  if (ec) report.Fail(from, ReadFailureReason(ec.value()));
}

// The full copy folder below the work folder: the project's DisplayName as
// folders, its last segment followed by "_full" and shortened when it would
// not fit in one name.
std::string FullCopyRelative(const TProjectInfo& project) {
  const std::string sub = LocalSubfolderName(project.DisplayName);
  const size_t slash = sub.rfind('/');
  const std::string parent = slash == std::string::npos ? std::string() : sub.substr(0, slash + 1);
  const std::string last = slash == std::string::npos ? sub : sub.substr(slash + 1);
  return parent + FitFileNameStem(last, kFullCopySuffix.size()) + std::string(kFullCopySuffix);
}

[[noreturn]] void ThrowFullCopyError(const fs::path& folder, int err) {
  throw TFileError("Nem sikerült előkészíteni a projekt teljes másolatának mappáját: " + PathToUtf8(folder) + " (" +
                   std::strerror(err) + ")");
}

// Each full copy starts empty, so a file gone from the phone does not come
// back from an earlier copy, and nothing found under that name (left by another
// run, or put there since) is trusted. An earlier copy is moved aside first, so
// even a removal that stops half-way leaves nothing old under the copy's name.
// The folders between the work folder and the copy must be plain folders.
void StartEmptyFullCopy(const fs::path& work, const std::string& relative) {
  fs::path folder = work;
  const fs::path rel = PathFromUtf8(relative);
  for (const fs::path& part : rel.parent_path()) {
    folder /= part;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) ThrowFullCopyError(folder, errno);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) ThrowFullCopyError(folder, errno);
    if (!S_ISDIR(st.st_mode)) ThrowFullCopyError(folder, ENOTDIR);
  }
  folder /= rel.filename();
  struct stat st {};
  if (::lstat(folder.c_str(), &st) == 0) {
    const fs::path aside = folder.parent_path() / TemporaryFileName(".old");
    if (::rename(folder.c_str(), aside.c_str()) != 0) ThrowFullCopyError(folder, errno);
    std::error_code ec;
    fs::remove_all(aside, ec);  // a link is removed, never followed
  }
  if (::mkdir(folder.c_str(), 0700) != 0) ThrowFullCopyError(folder, errno);
}

}  // namespace

std::string FullCopyFolder(const TProjectInfo& project) {
  return IncludeTrailingSeparator(WorkFolder()) + FullCopyRelative(project);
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
        const std::string work = WorkFolder();
        StartEmptyFullCopy(PathFromUtf8(work), FullCopyRelative(project));
        folder = IncludeTrailingSeparator(work) + FullCopyRelative(project);
        CopyShellTree(item, folder);
      }
      break;
    case TFileSourceKind::Network: {
      const std::string work = WorkFolder();
      StartEmptyFullCopy(PathFromUtf8(work), FullCopyRelative(project));
      folder = IncludeTrailingSeparator(work) + FullCopyRelative(project);
      CopyRemoteTree(source.Endpoint, JoinRemotePath(kProjectFolderName, project.DisplayName), folder);
      break;
    }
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

  // The archive is written under a short name of its own beside the target
  // and renamed into place when complete: the ZIP library's own temporary file
  // is that name plus a few characters, which a target name near the length
  // limit would not leave room for.
  const fs::path target = PathFromUtf8(zipFile);
  fs::path zipFolder = target.parent_path();
  if (zipFolder.empty()) zipFolder = ".";
  fs::path part;
  zip_t* archive = nullptr;
  int openError = 0;
  for (int attempt = 0; attempt < 100 && archive == nullptr; ++attempt) {
    part = zipFolder / TemporaryFileName(".zip");
    archive = zip_open(part.c_str(), ZIP_CREATE | ZIP_EXCL, &openError);
    if (archive == nullptr && openError != ZIP_ER_EXISTS) break;
  }
  if (archive == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, openError);
    const std::string detail = zip_error_strerror(&error);
    zip_error_fini(&error);
    ThrowZipError(zipFile, detail);
  }
  auto fail = [&](const std::string& detail) {
    zip_discard(archive);
    ::unlink(part.c_str());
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
  if (::rename(part.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(part.c_str());
    ThrowZipError(zipFile, std::strerror(err));
  }
  return true;
}

bool ExportProjectZip(const TFileSource& source, const TProjectInfo& project, const std::string& zipFile) {
  const std::string folder = PrepareFullProjectCopy(source, project);
  if (folder.empty()) return false;
  if (!WriteFolderZip(folder, project.Name, zipFile)) return false;
  return FileExists(PathFromUtf8(zipFile));
}

bool ExportProjectImages(const TFileSource& source, const TProjectInfo& project, const std::string& exportFolder,
                         std::string_view folderStem, std::string& failure) {
  failure.clear();
  const std::string folder = PrepareFullProjectCopy(source, project);
  if (folder.empty()) {
    failure = std::string(kImagesFailureNoProject);
    return false;
  }
  // Only a plain folder: an "Images" link would lead outside the project.
  const std::string images = FindChildNoCase(folder, kImagesFolderName, TEntryKind::Directory);
  if (images.empty()) return true;  // nothing to export
  const std::string stem = SafeSegment(folderStem.empty() ? std::string_view(project.Name) : folderStem);
  const fs::path target =
      PathFromUtf8(exportFolder) / (FitFileNameStem(stem, kImagesSuffix.size()) + std::string(kImagesSuffix));
  TCopyReport report;
  CopyTreeReplacing(PathFromUtf8(images), target, report);
  failure = report.Text();
  return report.Failed == 0;
}

bool ExportProjectImages(const TFileSource& source, const TProjectInfo& project, const std::string& exportFolder) {
  std::string failure;
  return ExportProjectImages(source, project, exportFolder, {}, failure);
}

}  // namespace velmaro
