#include "sources/project_scanner.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "common/text.hpp"
#include "platform/file_status.hpp"
#include "sources/folder_order.hpp"

namespace velmaro {

namespace {

// A project is a tree of plain folders and files inside its own folder. A
// symlink may lead anywhere (the password file, /proc, the file-system root),
// and a device or pipe can block a reader for ever, so neither counts as
// either kind: links are never followed below the folder the user chose.
struct TFolderEntry {
  std::string Name;
  bool IsDir = false;    // a directory itself, not a link to one
  bool IsFile = false;   // a regular file itself, not a link to one
  bool IsOther = false;  // a link, device, pipe or socket
};
using TFolderEntryArray = std::vector<TFolderEntry>;

// The entries of a folder in name order (ListFolderEntriesInNameOrder), so
// "the first .raw file" and the walk's order are the same everywhere.
TFolderEntryArray ListFolder(const std::string& folder) {
  TFolderEntryArray out;
  if (folder.empty()) return out;
  std::vector<TFolderListingEntry> entries;
  ListFolderEntriesInNameOrder(PathFromUtf8(folder), entries);
  for (TFolderListingEntry& listed : entries) {
    TFolderEntry entry;
    entry.Name = std::move(listed.Name);
    entry.IsDir = listed.Kind == TFileKind::Directory;
    entry.IsFile = listed.Kind == TFileKind::Regular;
    entry.IsOther = !entry.IsDir && !entry.IsFile;
    out.push_back(std::move(entry));
  }
  return out;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && !IsPathSeparator(out.back())) out += kPathSeparator;
  out += name;
  return out;
}

std::string WithoutTrailingSlash(std::string_view path) { return std::string(WithoutTrailingSeparators(path)); }

bool KindMatches(const TFolderEntry& entry, TEntryKind kind) {
  return kind == TEntryKind::Directory ? entry.IsDir : entry.IsFile;
}

// The entry named `name` of the wanted kind: the exact spelling first, else
// the first spelling that differs only in ASCII case.
const TFolderEntry* PickEntry(const TFolderEntryArray& entries, std::string_view name, TEntryKind kind) {
  const TFolderEntry* loose = nullptr;
  for (const TFolderEntry& entry : entries) {
    if (!KindMatches(entry, kind)) continue;
    if (entry.Name == name) return &entry;
    if (loose == nullptr && EqualsNoCase(entry.Name, name)) loose = &entry;
  }
  return loose;
}

bool HasProjectMarker(const TFolderEntryArray& entries) {
  for (const TFolderEntry& entry : entries) {
    if (entry.IsDir && EqualsNoCase(entry.Name, kDataFolderName)) return true;
    if (entry.IsFile && EqualsNoCase(entry.Name, kDatabaseFileName)) return true;
  }
  return false;
}

// `entries` are those of info.Path, already listed by the caller.
void FillProjectFilesFrom(TProjectInfo& info, const TFolderEntryArray& entries) {
  info.RawFile.clear();
  info.Rw5File.clear();
  info.DbFile.clear();
  info.HasRawFile = false;
  if (info.Path.empty()) return;

  if (const TFolderEntry* data = PickEntry(entries, kDataFolderName, TEntryKind::Directory)) {
    const std::string dataFolder = JoinPath(info.Path, data->Name);
    // Only regular files: a folder or a device node with a raw file's name
    // would make the readers fail or block.
    for (const TFolderEntry& entry : ListFolder(dataFolder)) {
      if (!entry.IsFile) continue;
      if (info.RawFile.empty() && EndsWithNoCase(entry.Name, ".raw"))
        info.RawFile = JoinPath(dataFolder, entry.Name);
      else if (info.Rw5File.empty() && EndsWithNoCase(entry.Name, ".rw5"))
        info.Rw5File = JoinPath(dataFolder, entry.Name);
      if (!info.RawFile.empty() && !info.Rw5File.empty()) break;
    }
  }

  const TFolderEntry* db = PickEntry(entries, kDatabaseFileName, TEntryKind::File);
  info.DbFile = JoinPath(info.Path, db != nullptr ? std::string_view(db->Name) : kDatabaseFileName);
  // A link or device under the database's own name would be opened through
  // that name by the readers: then there is no database to read.
  if (db == nullptr)
    for (const TFolderEntry& entry : entries)
      if (entry.IsOther && EqualsNoCase(entry.Name, kDatabaseFileName)) info.DbFile.clear();
  info.HasRawFile = !info.RawFile.empty() || !info.Rw5File.empty();
}

// Last-write time of a stat'ed folder as local date-time with milliseconds.
TDateTime FolderTime(const TFileStatus& st) {
  TDateTime t = DateTimeFromUnixLocal(static_cast<std::time_t>(st.ModifiedTime.Seconds));
  if (t == 0) return 0;
  return t + static_cast<double>(st.ModifiedTime.Nanoseconds / 1000000) / 86400000.0;
}

struct TWalk {
  TProjectInfoArray Projects;
  std::set<TFileIdentity> Entered;        // folders already looked at, so a symlink loop cannot repeat one
  std::optional<TFileIdentity> Excluded;  // a folder left out with everything inside it

  void Folder(const std::string& folder, const TFolderEntryArray& entries, const std::string& prefix, int depth) {
    if (depth >= kMaxProjectDepth) return;
    for (const TFolderEntry& entry : entries) {
      // Dot names are this platform's hidden entries.
      if (!entry.IsDir || entry.Name.empty() || entry.Name.front() == '.') continue;
      const std::string sub = JoinPath(folder, entry.Name);
      const std::string relative = prefix.empty() ? entry.Name : prefix + "/" + entry.Name;

      TFileStatus st;
      const bool haveStat = !LinkStatus(PathFromUtf8(sub), st) && st.Kind == TFileKind::Directory;
      if (haveStat && (st.Identity == Excluded || !Entered.insert(st.Identity).second)) continue;

      const TFolderEntryArray subEntries = ListFolder(sub);
      if (HasProjectMarker(subEntries)) {
        TProjectInfo info;
        info.Path = sub;
        info.Name = entry.Name;
        info.DisplayName = relative;
        FillProjectFilesFrom(info, subEntries);
        info.Modified = haveStat ? FolderTime(st) : 0;
        Projects.push_back(std::move(info));
      } else {
        Folder(sub, subEntries, relative, depth + 1);
      }
    }
  }
};

// Value of one fixed-position piece of a project time; -1 when not an integer.
int TimePiece(std::string_view piece) {
  int32_t value = 0;
  return TryParseInt32(TrimView(piece), value) ? value : -1;
}

// The identity of an existing folder, links followed, as the folder to leave out.
std::optional<TFileIdentity> ExcludedIdentity(const std::string& folder) {
  TFileStatus st;
  if (folder.empty() || FollowedStatus(PathFromUtf8(folder), st) || st.Kind != TFileKind::Directory)
    return std::nullopt;
  return st.Identity;
}

}  // namespace

std::string FindChildNoCase(const std::string& folder, std::string_view name, TEntryKind kind) {
  if (folder.empty() || name.empty()) return {};
  const std::string exact = JoinPath(folder, name);
  TFileStatus st;
  if (!LinkStatus(PathFromUtf8(exact), st) &&
      st.Kind == (kind == TEntryKind::Directory ? TFileKind::Directory : TFileKind::Regular))
    return exact;
  const TFolderEntryArray entries = ListFolder(folder);
  const TFolderEntry* entry = PickEntry(entries, name, kind);
  return entry != nullptr ? JoinPath(folder, entry->Name) : std::string();
}

std::string FindProjectInfoFile(const std::string& root) {
  const std::string config = FindChildNoCase(root, kConfigFolderName, TEntryKind::Directory);
  if (config.empty()) return {};
  return FindChildNoCase(config, kProjectInfoFileName, TEntryKind::File);
}

TProjectInfo InitProjectInfo(const std::string& folder) {
  TProjectInfo info;
  info.Path = WithoutTrailingSlash(folder);
  const size_t slash = info.Path.find_last_of(kPathSeparators);
  info.Name = slash == std::string::npos ? info.Path : info.Path.substr(slash + 1);
  info.DisplayName = info.Name;
  FillProjectFiles(info);
  return info;
}

void FillProjectFiles(TProjectInfo& info) { FillProjectFilesFrom(info, ListFolder(info.Path)); }

bool IsProjectFolder(const std::string& folder) { return HasProjectMarker(ListFolder(folder)); }

bool ParseProjectTime(std::string_view text, TDateTime& time) {
  time = 0;
  // Positions count characters, not bytes: starts[i] is the byte offset of
  // character i (0-based). Twenty starts are enough to bound the 19th.
  size_t starts[20] = {};
  size_t count = 0;
  for (size_t i = 0; i < text.size() && count < 20; ++i)
    if (i == 0 || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts[count++] = i;
  if (count < 19) return false;

  // Characters first..last, 1-based and inclusive.
  auto piece = [&](size_t first, size_t last) {
    const size_t from = starts[first - 1];
    const size_t to = last < count ? starts[last] : text.size();
    return TimePiece(text.substr(from, to - from));
  };
  const int year = piece(1, 4), month = piece(6, 7), day = piece(9, 10);
  int hour = piece(12, 13), minute = piece(15, 16), second = piece(18, 19);
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31) return false;
  hour = std::max(hour, 0);
  minute = std::max(minute, 0);
  second = std::max(second, 0);

  TDateTime date = 0, clock = 0;
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, 0, clock)) return false;
  time = date + clock;
  return true;
}

TProjectInfoEntryArray ParseProjectInfoText(std::string_view text) {
  // A byte-order mark would otherwise become part of the first project's name.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  TProjectInfoEntryArray entries;
  ForEachLine(text, [&](std::string_view line) {
    if (TrimView(line).empty()) return;
    const std::vector<std::string> fields = SplitCommaFields(line);
    if (fields.size() < 4) return;
    TProjectInfoEntry entry;
    entry.Name = Trim(fields[0]);
    if (entry.Name.empty()) return;
    ParseProjectTime(TrimView(fields[2]), entry.Modified);
    ParseProjectTime(TrimView(fields[3]), entry.SecondTime);
    entries.push_back(std::move(entry));
  });
  SortProjectsByModified(entries);
  return entries;
}

TProjectInfoEntryArray ReadProjectInfo(const std::string& path) {
  return ParseProjectInfoText(ReadFileBytes(PathFromUtf8(path)));
}

TProjectInfoArray ScanProjectFolder(const std::string& root, const std::string& excludedFolder) {
  const std::string projectFolder = FindChildNoCase(root, kProjectFolderName, TEntryKind::Directory);
  if (projectFolder.empty()) return {};
  TWalk walk;
  walk.Excluded = ExcludedIdentity(excludedFolder);
  TFileStatus st;
  if (!LinkStatus(PathFromUtf8(projectFolder), st)) {
    if (st.Identity == walk.Excluded) return {};
    walk.Entered.insert(st.Identity);
  }
  walk.Folder(projectFolder, ListFolder(projectFolder), std::string(), 0);
  SortProjectsByModified(walk.Projects);
  return std::move(walk.Projects);
}

TProjectInfoArray ScanProjects(const std::string& root, const std::string& excludedFolder) {
  TProjectInfoArray projects = ScanProjectFolder(root, excludedFolder);
  const std::string infoFile = FindProjectInfoFile(root);
  if (!infoFile.empty()) MergeProjectInfo(projects, ReadProjectInfo(infoFile));
  return projects;
}

void MergeProjectInfo(TProjectInfoArray& projects, const TProjectInfoEntryArray& entries) {
  // The first entry of each name, as a search from the front would find it.
  std::unordered_map<std::string_view, const TProjectInfoEntry*, NoCaseHash, NoCaseEqual> firstByName;
  firstByName.reserve(entries.size());
  for (const TProjectInfoEntry& entry : entries) firstByName.emplace(entry.Name, &entry);
  for (TProjectInfo& project : projects) {
    auto found = firstByName.find(std::string_view(project.Name));
    if (found == firstByName.end()) continue;
    project.Modified = found->second->Modified;
    project.SecondTime = found->second->SecondTime;
  }
  SortProjectsByModified(projects);
}

void SortProjectsByModified(TProjectInfoArray& projects) {
  // Equal times by name, in the order a walk through Windows folders meets
  // the projects: never the order a disk happens to return them in.
  std::stable_sort(projects.begin(), projects.end(), [](const TProjectInfo& a, const TProjectInfo& b) {
    if (a.Modified != b.Modified) return a.Modified > b.Modified;
    return CompareNamePaths(a.DisplayName, b.DisplayName) < 0;
  });
}

void SortProjectsByModified(TProjectInfoEntryArray& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TProjectInfoEntry& a, const TProjectInfoEntry& b) { return a.Modified > b.Modified; });
}

}  // namespace velmaro
