#include "sources/project_archive.hpp"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "common/text.hpp"
#include "platform/atomic_file.hpp"
#include "platform/file_status.hpp"
#include "platform/file_times.hpp"
#include "platform/input_file.hpp"
#include "sources/folder_order.hpp"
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
  if (name.empty() || name == "." || name == "..") return "_";
  return SafeFileNameComponent(name);
}

void MakeFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec && !DirectoryExists(folder))
    throw TFileError("Nem sikerült létrehozni a mappát: " + PathToUtf8(folder) + " (" + ec.message() + ")");
}

void SetFolderTime(const fs::path& folder, int64_t unixSeconds) { SetModifiedTime(folder, {unixSeconds, 0}); }

// Newest listed time below `path`, in milliseconds; 0 when none.
int64_t CopyRemoteLevel(const TNetworkEndpoint& endpoint, const std::string& path, const fs::path& folder, int depth) {
  MakeFolder(folder);
  int64_t newest = 0;
  for (const TNetNode& node : ListRemoteDir(endpoint, path)) {
    if (!IsPlainRemoteName(node.Name)) continue;  // never reaches a local path
    const std::string child = JoinRemotePath(path, node.Name);
    const fs::path local = folder / PathFromUtf8(SafeFileNameComponent(node.Name));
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

// The identity of an existing folder (links followed), to leave it out.
std::optional<TFileIdentity> FolderIdentity(const std::string& folder) {
  TFileStatus st;
  if (folder.empty() || FollowedStatus(PathFromUtf8(folder), st) || st.Kind != TFileKind::Directory)
    return std::nullopt;
  return st.Identity;
}

std::vector<TFolderListingEntry> SortedEntries(const fs::path& folder, std::error_code& listed) {
  std::vector<TFolderListingEntry> entries;
  listed = ListFolderEntriesInNameOrder(folder, entries);
  return entries;
}

void CollectFolder(const fs::path& top, const fs::path& folder, const std::string& topName,
                   const std::optional<TFileIdentity>& excluded, std::vector<TZipInput>& files) {
  std::error_code listed;
  for (const TFolderListingEntry& entry : SortedEntries(folder, listed)) {
    const fs::path path = folder / PathFromUtf8(entry.Name);
    if (entry.Kind == TFileKind::Directory) {
      TFileStatus st;
      if (excluded && !LinkStatus(path, st) && st.Identity == *excluded) continue;
      CollectFolder(top, path, topName, excluded, files);
    } else if (entry.Kind == TFileKind::Regular) {
      // UTF-8 with "/" between the folders on every system.
      const std::u8string generic = path.lexically_relative(top).generic_u8string();
      std::string relative(generic.begin(), generic.end());
      // A "\" inside a local file name would read as a folder step to some
      // unpackers.
      for (char& c : relative)
        if (c == '\\') c = '_';
      files.push_back({path, topName + "/" + relative});
    }
  }
}

// Every regular file below `folder`, depth first in name order. Links are
// neither entered nor packed: a link may lead anywhere outside the project
// (the password file, /proc), and a device or pipe could block the archive.
// The folder `excluded` (the export folder inside the project) is left out.
std::vector<TZipInput> CollectFiles(const fs::path& folder, std::string_view topName,
                                    const std::optional<TFileIdentity>& excluded) {
  std::vector<TZipInput> files;
  CollectFolder(folder, folder, SafeSegment(topName), excluded, files);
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
#ifdef EDQUOT
    case EDQUOT:
      return "elfogyott a lemezkvóta";
#endif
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
  TInputFile in;
  if (const std::error_code error = in.Open(from, TInputFile::TLinks::Refuse)) {
    if (error == std::errc::too_many_symbolic_link_levels || error == std::errc::invalid_argument)
      return {TCopyStep::Skipped, 0};
    return {TCopyStep::ReadFailed, error.value()};
  }
  TAtomicFileWriter out;
  if (const std::error_code error = out.Open(to, ".part", in.PermissionsAtOpen() & 0666))
    return {TCopyStep::WriteFailed, error.value()};
  while (true) {
    size_t got = 0;
    if (const std::error_code error = in.Read(buffer.data(), buffer.size(), got))
      return {TCopyStep::ReadFailed, error.value()};
    if (got == 0) break;
    if (const std::error_code error = out.Write(buffer.data(), got)) return {TCopyStep::WriteFailed, error.value()};
  }
  in.Close();
  if (const std::error_code error = out.Commit()) return {TCopyStep::WriteFailed, error.value()};
  return {};
}

// A folder of the copy: made, or already there as a folder (never a link).
// A new one is no more open to others than its original.
bool MakeCopyFolder(const fs::path& folder, unsigned sourcePermissions, TCopyReport& report) {
  const std::error_code error = CreateFolder(folder, (sourcePermissions & 0777) | 0700);
  if (error && error != std::errc::file_exists) {
    report.Fail(folder, WriteFailureReason(error.value()));
    return false;
  }
  TFileStatus st;
  if (LinkStatus(folder, st) || st.Kind != TFileKind::Directory) {
    report.Fail(folder, WriteFailureReason(ENOTDIR));
    return false;
  }
  return true;
}

// The contents of the folder `from` into the existing folder `to`, folder by
// folder (any depth of path).
void CopyTreeBelow(const fs::path& from, const fs::path& to, const std::optional<TFileIdentity>& excluded,
                   std::vector<char>& buffer, TCopyReport& report) {
  std::error_code listed;
  for (const TFolderListingEntry& entry : SortedEntries(from, listed)) {
    const fs::path source = from / PathFromUtf8(entry.Name);
    const fs::path target = to / PathFromUtf8(entry.Name);
    if (entry.Kind == TFileKind::Directory) {
      TFileStatus st;
      const bool haveStat = !LinkStatus(source, st);
      // The export folder itself, put inside the photos: copying it would
      // copy each earlier copy again.
      if (haveStat && excluded && st.Identity == *excluded) continue;
      if (MakeCopyFolder(target, haveStat ? st.Permissions : 0700, report))
        CopyTreeBelow(source, target, excluded, buffer, report);
    } else if (entry.Kind == TFileKind::Regular) {
      const TCopyResult result = CopyFileReplacing(source, target, buffer);
      if (result.Step == TCopyStep::ReadFailed) report.Fail(source, ReadFailureReason(result.Error));
      if (result.Step == TCopyStep::WriteFailed) report.Fail(target, WriteFailureReason(result.Error));
    }
  }
  if (listed) report.Fail(from, ReadFailureReason(listed.default_error_condition().value()));
}

// Copies the plain files and folders below `from` into `to`, replacing older
// copies. Links, devices and pipes are left out: whatever they lead to is not
// part of the project.
void CopyTreeReplacing(const fs::path& from, const fs::path& to, const std::optional<TFileIdentity>& excluded,
                       TCopyReport& report) {
  TFileStatus top;
  const std::error_code topError = LinkStatus(from, top);
  if (topError || top.Kind != TFileKind::Directory) {
    report.Fail(from, ReadFailureReason(topError ? topError.value() : ENOTDIR));
    return;
  }
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  if (!MakeCopyFolder(to, top.Permissions, report)) return;

  std::vector<char> buffer(kCopyBufferBytes);
  CopyTreeBelow(from, to, excluded, buffer, report);
}

// The full copy folder below the work folder: the project's DisplayName as
// folders, its last segment followed by "_full" and shortened when it would
// not fit in one name.
std::string FullCopyRelative(const TProjectInfo& project) {
  const std::string sub = LocalSubfolderName(project.DisplayName);
  const size_t slash = sub.find_last_of(kPathSeparators);
  const std::string parent = slash == std::string::npos ? std::string() : sub.substr(0, slash + 1);
  const std::string last = slash == std::string::npos ? sub : sub.substr(slash + 1);
  return parent + FitFileNameStem(last, kFullCopySuffix.size()) + std::string(kFullCopySuffix);
}

[[noreturn]] void ThrowFullCopyError(const fs::path& folder, const std::error_code& error) {
  throw TFileError("Nem sikerült előkészíteni a projekt teljes másolatának mappáját: " + PathToUtf8(folder) + " (" +
                   error.message() + ")");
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
    const std::error_code made = CreateFolder(folder, 0700);
    if (made && made != std::errc::file_exists) ThrowFullCopyError(folder, made);
    TFileStatus st;
    if (const std::error_code error = LinkStatus(folder, st)) ThrowFullCopyError(folder, error);
    if (st.Kind != TFileKind::Directory) ThrowFullCopyError(folder, std::make_error_code(std::errc::not_a_directory));
  }
  folder /= rel.filename();
  TFileStatus st;
  if (!LinkStatus(folder, st)) {
    const fs::path aside = folder.parent_path() / TemporaryFileName(".old");
    std::error_code ec;
    fs::rename(folder, aside, ec);
    if (ec) ThrowFullCopyError(folder, ec);
    fs::remove_all(aside, ec);  // a link is removed, never followed
  }
  if (const std::error_code error = CreateFolder(folder, 0700)) ThrowFullCopyError(folder, error);
}

// The archive's own file as libzip sees it: a new, empty archive that is
// written through a TAtomicFileWriter. libzip writes each entry's header,
// then its data, then goes back to fill in the header.
class TZipTarget {
 public:
  explicit TZipTarget(fs::path target) : target_(std::move(target)) { zip_error_init(&zipError_); }
  ~TZipTarget() { zip_error_fini(&zipError_); }
  TZipTarget(const TZipTarget&) = delete;
  TZipTarget& operator=(const TZipTarget&) = delete;

  std::error_code Error;      // the last failure of the file
  bool CommitFailed = false;  // the failure was putting the finished file in place

  static zip_int64_t Callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    return static_cast<TZipTarget*>(user)->Handle(data, length, command);
  }

 private:
  fs::path target_;
  TAtomicFileWriter file_;
  uint64_t end_ = 0;  // the size written so far
  zip_error_t zipError_;

  zip_int64_t Fail(int zipCode, const std::error_code& error) {
    Error = error;
    zip_error_set(&zipError_, zipCode, error.value());
    return -1;
  }

  zip_int64_t Position() {
    uint64_t at = 0;
    if (const std::error_code error = file_.Position(at)) return Fail(ZIP_ER_TELL, error);
    return static_cast<zip_int64_t>(at);
  }

  zip_int64_t Handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                              ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                              ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
      case ZIP_SOURCE_STAT:
        // Nothing to read: the archive is always made anew.
        zip_error_set(&zipError_, ZIP_ER_READ, ENOENT);
        return -1;
      case ZIP_SOURCE_OPEN:
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:
        return 0;
      case ZIP_SOURCE_READ:
      case ZIP_SOURCE_SEEK:
      case ZIP_SOURCE_TELL:
        return 0;
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&zipError_, data, length);
      case ZIP_SOURCE_BEGIN_WRITE:
        end_ = 0;
        if (const std::error_code error = file_.Open(target_, ".zip", 0666)) return Fail(ZIP_ER_TMPOPEN, error);
        return 0;
      case ZIP_SOURCE_WRITE: {
        if (const std::error_code error = file_.Write(data, static_cast<size_t>(length)))
          return Fail(ZIP_ER_WRITE, error);
        const zip_int64_t at = Position();
        if (at >= 0) end_ = std::max(end_, static_cast<uint64_t>(at));
        return at < 0 ? -1 : static_cast<zip_int64_t>(length);
      }
      case ZIP_SOURCE_SEEK_WRITE: {
        const auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &zipError_);
        if (args == nullptr) return -1;
        int64_t base = 0;
        if (args->whence == SEEK_CUR) base = Position();
        if (args->whence == SEEK_END) base = static_cast<int64_t>(end_);
        if (base < 0 || base + args->offset < 0)
          return Fail(ZIP_ER_SEEK, std::make_error_code(std::errc::invalid_argument));
        if (const std::error_code error = file_.SeekTo(static_cast<uint64_t>(base + args->offset)))
          return Fail(ZIP_ER_SEEK, error);
        return 0;
      }
      case ZIP_SOURCE_TELL_WRITE:
        return Position();
      case ZIP_SOURCE_COMMIT_WRITE:
        if (const std::error_code error = file_.Commit()) {
          CommitFailed = true;
          return Fail(ZIP_ER_RENAME, error);
        }
        return 0;
      case ZIP_SOURCE_ROLLBACK_WRITE:
        file_.Abandon();
        return 0;
      case ZIP_SOURCE_REMOVE:
        // Only an archive left without entries is removed; none was there before.
        file_.Abandon();
        return 0;
      default:
        zip_error_set(&zipError_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }
};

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

TDateTime CopyRemoteTree(const TNetworkEndpoint& endpoint, const std::string& remotePath, const std::string& folder) {
  return NetTimeToDateTime(CopyRemoteLevel(endpoint, remotePath, PathFromUtf8(folder), 0));
}

bool WriteFolderZip(const std::string& folder, std::string_view topName, const std::string& zipFile,
                    const std::string& excludedFolder) {
  const std::vector<TZipInput> files = CollectFiles(PathFromUtf8(folder), topName, FolderIdentity(excludedFolder));
  if (files.empty()) return false;

  // libzip writes the archive through TZipTarget, so it is committed like
  // every other file this program writes: under a short name of its own beside
  // the target (libzip's own temporary name is the target's plus a few
  // characters, which a target name near the length limit would not leave
  // room for), flushed and renamed into place when complete.
  TZipTarget out(PathFromUtf8(zipFile));
  zip_error_t openError;
  zip_error_init(&openError);
  zip_source_t* sink = zip_source_function_create(&TZipTarget::Callback, &out, &openError);
  zip_t* archive = sink != nullptr ? zip_open_from_source(sink, ZIP_CREATE | ZIP_TRUNCATE, &openError) : nullptr;
  if (archive == nullptr) {
    if (sink != nullptr) zip_source_free(sink);
    const std::string detail = zip_error_strerror(&openError);
    zip_error_fini(&openError);
    ThrowZipError(zipFile, detail);
  }
  zip_error_fini(&openError);
  auto fail = [&](const std::string& detail) {
    zip_discard(archive);
    ThrowZipError(zipFile, detail);
  };

  for (const TZipInput& input : files) {
    zip_source_t* data = zip_source_file(archive, PathToUtf8(input.File).c_str(), 0, 0);
    if (data == nullptr) fail(PathToUtf8(input.File) + ": " + zip_strerror(archive));
    const zip_int64_t index = zip_file_add(archive, input.EntryName.c_str(), data, ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(data);
      fail(PathToUtf8(input.File) + ": " + zip_strerror(archive));
    }
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, kDeflateLevel) != 0)
      fail(zip_strerror(archive));
  }
  if (zip_close(archive) != 0) {
    // Putting the finished archive in place is reported as the system says it.
    fail(out.CommitFailed ? out.Error.message() : std::string(zip_strerror(archive)));
  }
  return true;
}

bool ExportProjectZip(const TFileSource& source, const TProjectInfo& project, const std::string& zipFile) {
  const std::string folder = PrepareFullProjectCopy(source, project);
  if (folder.empty()) return false;
  if (!WriteFolderZip(folder, project.Name, zipFile, source.ExcludedFolder)) return false;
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
  const fs::path target = PathFromUtf8(exportFolder) /
                          PathFromUtf8(FitFileNameStem(stem, kImagesSuffix.size()) + std::string(kImagesSuffix));
  TCopyReport report;
  const std::optional<TFileIdentity> excluded = FolderIdentity(source.ExcludedFolder);
  if (excluded && FolderIdentity(images) == excluded) return true;  // the photos are the export folder itself
  CopyTreeReplacing(PathFromUtf8(images), target, excluded, report);
  failure = report.Text();
  return report.Failed == 0;
}

bool ExportProjectImages(const TFileSource& source, const TProjectInfo& project, const std::string& exportFolder) {
  std::string failure;
  return ExportProjectImages(source, project, exportFolder, {}, failure);
}

}  // namespace velmaro
