/*
 * Builds the three kinds of file source and hands every listing, project fetch and code-table
 * request to the local, device or companion-app handler chosen by the source's Kind; the None kind
 * gets an empty list, false or an empty path. A process-wide code-table path is kept behind a
 * mutex, and the local case never reads or sets it. The file also makes the private work folder
 * for fetched files and turns display names and settings paths that come from a phone into plain
 * local subfolder names and path segments.
 */
#include "sources/file_source.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "common/text.hpp"
#include "platform/private_folder.hpp"
#include "reference/code_library.hpp"

namespace velmaro {

namespace {

constexpr const char* kWorkFolderName = "Velmaro_Survey_Report";

std::mutex gCodeTableMutex;
std::string gCodeTablePath;  // guarded by gCodeTableMutex

// Throws a TFileError that names the folder and adds the system's own error text in parentheses.
[[noreturn]] void ThrowWorkFolderError(const fs::path& folder, const std::error_code& error) {
  throw TFileError("Nem sikerült létrehozni a munkamappát: " + PathToUtf8(folder) + " (" + error.message() + ")");
}

// Throws a TFileError naming the folder and why it is refused, and tells the user to delete or
// rename it or to set another temporary folder through TMPDIR.
[[noreturn]] void RefuseWorkFolder(const fs::path& folder, const char* what) {
  throw TFileError("A munkamappa nem használható, mert " + std::string(what) + ": " + PathToUtf8(folder) +
                   ". Töröld vagy nevezd át, vagy állíts be másik ideiglenes mappát (TMPDIR).");
}

}  // namespace

TFileSource ClearFileSource() { return TFileSource{}; }

TFileSource MakeLocalSource(const std::string& folder) {
  TFileSource source;
  source.Kind = TFileSourceKind::Local;
  // Trailing separators are stripped so LocalPath keeps the header's rule, and the display name
  // shows the same cleaned text.
  source.LocalPath = std::string(WithoutTrailingSeparators(folder));
  source.DisplayName = source.LocalPath;
  return source;
}

TFileSource MakeShellSource(const std::string& displayName, const TShellItemRef& root) {
  TFileSource source;
  source.Kind = TFileSourceKind::Shell;
  source.ShellRoot = root;
  source.DisplayName = displayName;
  return source;
}

TFileSource MakeNetworkSource(const std::string& displayName, const TNetworkEndpoint& endpoint) {
  TFileSource source;
  source.Kind = TFileSourceKind::Network;
  source.Endpoint = endpoint;
  source.DisplayName = displayName;
  return source;
}

// Returns a copy taken under the lock, so a later SetCachedCodeTable on another thread cannot
// change the string the caller holds.
std::string CachedCodeTable() {
  std::lock_guard<std::mutex> lock(gCodeTableMutex);
  return gCodeTablePath;
}

void SetCachedCodeTable(const std::string& path) {
  std::lock_guard<std::mutex> lock(gCodeTableMutex);
  gCodeTablePath = path;
}

void ClearCodeTableCache() {
  std::lock_guard<std::mutex> lock(gCodeTableMutex);
  gCodeTablePath.clear();
}

std::string WorkFolder() {
  std::error_code ec;
  fs::path base = TempBase();
  // A relative TEMP or TMP value is made absolute here, so the returned work folder stays valid if
  // the current directory changes later.
  if (base.is_relative()) base = fs::absolute(base, ec);

  // The parents are ordinary folders; only our own folder is private.
  fs::create_directories(base, ec);
  // Where others may create files (the sticky /tmp, a folder of another user)
  // each user gets a name of their own.
  const fs::path folder = base / PerUserFolderName(base, kWorkFolderName);

  // Someone else may have put this name first; files fetched from a phone
  // must not land in (or through) their folder.
  const TPrivateFolderResult made = MakePrivateFolder(folder);
  // Each refusal case calls the noreturn RefuseWorkFolder, so no case falls through into the next;
  // only None goes on to the error check.
  switch (made.Refusal) {
    case TPrivateFolderRefusal::None:
      break;
    case TPrivateFolderRefusal::SymbolicLink:
      RefuseWorkFolder(folder, "szimbolikus link");
    case TPrivateFolderRefusal::NotAFolder:
      RefuseWorkFolder(folder, "nem mappa");
    case TPrivateFolderRefusal::OtherOwner:
      RefuseWorkFolder(folder, "egy másik felhasználó mappája");
  }
  // A failure that is not one of the refusals, such as missing permission, is reported with the
  // system's error message.
  if (made.Error) ThrowWorkFolderError(folder, made.Error);
  return PathToUtf8(folder);
}

std::string LocalSubfolderName(std::string_view displayName) {
  std::string out;
  size_t pos = 0;
  // Using <= also handles the text after the last separator; for example, "2024/../site1" gives
  // "2024", "_" and "site1", while "a/" ends with an empty segment that is skipped.
  while (pos <= displayName.size()) {
    size_t end = displayName.find_first_of("/\\", pos);
    if (end == std::string_view::npos) end = displayName.size();
    std::string segment(displayName.substr(pos, end - pos));
    pos = end + 1;
    if (segment.empty() || segment == ".") continue;
    // ".." is replaced before SafeFileNameComponent runs, so no segment can point above the work
    // folder.
    segment = segment == ".." ? std::string("_") : SafeFileNameComponent(segment);
    if (!out.empty()) out += kPathSeparator;
    out += segment;
  }
  // A name that holds only separators and dots, such as "/./", leaves nothing and becomes "_".
  return out.empty() ? std::string("_") : out;
}

std::vector<std::string> SplitSourcePath(std::string_view text) {
  text = TrimView(text);
  // "@" is removed only when a separator follows it, so a name like "@x" is kept whole.
  if (text.size() >= 2 && text[0] == '@' && (text[1] == '/' || text[1] == '\\')) text.remove_prefix(2);
  std::vector<std::string> segments;
  if (text.empty()) return segments;
  std::string path = ReplaceAll(text, "\\", "/");
  size_t pos = 0;
  // Empty segments are kept: "a//b/" gives "a", "", "b" and a last "", because every slash pushes
  // the text before it.
  while (true) {
    const size_t slash = path.find('/', pos);
    if (slash == std::string::npos) {
      segments.push_back(path.substr(pos));
      break;
    }
    segments.push_back(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
  return segments;
}

TProjectInfoArray ListLocalProjects(const std::string& folder, const std::string& excludedFolder) {
  // A project list file wins over the project-folder markers, so a root that also looks like a
  // single project is still scanned as a root.
  if (!FindProjectInfoFile(folder).empty()) return ScanProjects(folder, excludedFolder);
  if (IsProjectFolder(folder)) return {InitProjectInfo(folder)};
  return ScanProjects(folder, excludedFolder);
}

TProjectInfoArray ListProjects(const TFileSource& source) {
  switch (source.Kind) {
    case TFileSourceKind::Local:
      return ListLocalProjects(source.LocalPath, source.ExcludedFolder);
    case TFileSourceKind::Network:
      return ListNetworkProjects(source);
    case TFileSourceKind::Shell:
      return ListShellProjects(source);
    case TFileSourceKind::None:
      break;
  }
  return {};
}

bool FetchProjectFiles(const TFileSource& source, TProjectInfo& project) {
  switch (source.Kind) {
    case TFileSourceKind::Local:
      // Used in place: the listing already found the files.
      return !project.RawFile.empty() || !project.Rw5File.empty();
    case TFileSourceKind::Network:
      return FetchNetworkProjectFiles(source, project);
    case TFileSourceKind::Shell:
      return FetchShellProjectFiles(source, project);
    case TFileSourceKind::None:
      break;
  }
  return false;
}

std::string FetchCodeTable(const TFileSource& source) {
  switch (source.Kind) {
    case TFileSourceKind::Local:
      // Never the process-wide cache of fetched tables: a local folder is
      // looked at anew every time.
      return FindCodeTable(source.LocalPath);
    case TFileSourceKind::Network:
      return FetchNetworkCodeTable(source);
    case TFileSourceKind::Shell:
      return FetchShellCodeTable(source);
    case TFileSourceKind::None:
      break;
  }
  return {};
}

std::optional<std::string> ReadFetchedSettingsFile(const std::string& path) {
  constexpr uintmax_t kMaxSettingsFileBytes = 16u << 20;
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  // A file whose size cannot be read, for example a missing one, gives nothing just as an
  // oversized file does; exactly 16 MiB is still read.
  if (ec || size > kMaxSettingsFileBytes) return std::nullopt;
  return ReadFileBytes(path);
}

std::string LowerExtension(std::string_view name) {
  // The last dot counts and is kept: "a.tar.GZ" gives ".gz".
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::string();
  return ToLowerAscii(name.substr(dot));
}

std::string SafeLowerExtension(std::string_view name) {
  std::string ext = LowerExtension(name);
  // The length includes the dot, so ".c" is the shortest extension allowed and a dot plus nine
  // characters is the longest; any byte other than a-z or 0-9 after the dot, including non-ASCII,
  // rejects the extension.
  if (ext.size() < 2 || ext.size() > 10) return std::string();
  for (size_t i = 1; i < ext.size(); ++i) {
    const char c = ext[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return std::string();
  }
  return ext;
}

// The path is stored without a check and returned unchanged, so a caller can cache the path and
// return it in a single statement.
std::string RememberCodeTable(const std::string& path) {
  SetCachedCodeTable(path);
  return path;
}

}  // namespace velmaro
