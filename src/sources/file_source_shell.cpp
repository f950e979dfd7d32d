// The device's side of the file source: the project walk, the project list file
// and the code-table search below the application's root folder on a phone,
// each file copied through the device items into the work folder. Names on the
// device are outside input: every local path is built below the work folder,
// and each name from the device becomes one plain local file name.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "common/file_io.hpp"
#include "common/text.hpp"
#include "reference/code_library.hpp"
#include "sources/file_source.hpp"
#include "sources/shell_item.hpp"

namespace velmaro {

namespace {

constexpr std::string_view kCodeLibraryIniName = "ConfigCodeLibrary.ini";
constexpr std::string_view kImportFolderName = "Import";
constexpr std::string_view kCodeTableStem = "lumetra_kod_v33";

// The settings files fetched here are a few kilobytes; a larger one is not one.

// Links and pipes are skipped: a project holds only plain files and folders.
const TShellNode* FindNode(const TShellNodeArray& nodes, std::string_view name) {
  for (const TShellNode& node : nodes)
    if (!node.IsOther && EqualsNoCase(node.Name, name)) return &node;
  return nullptr;
}

void WalkShellFolder(const TShellNodeArray& listing, const std::string& prefix, int depth,
                     TProjectInfoArray& projects) {
  if (depth >= kMaxProjectDepth) return;
  for (const TShellNode& node : listing) {
    if (!node.IsFolder) continue;
    const std::string relative = prefix.empty() ? node.Name : prefix + "/" + node.Name;
    // One listing answers both questions: is it a project, and if not, what
    // lies below it.
    const TShellNodeArray children = ListShellChildren(node.Item);
    if (FindNode(children, kDataFolderName) != nullptr || FindNode(children, kDatabaseFileName) != nullptr) {
      TProjectInfo project;
      project.Name = node.Name;
      project.DisplayName = relative;
      project.HasRawFile = true;  // the raw files are looked at only when fetching
      projects.push_back(std::move(project));
    } else {
      WalkShellFolder(children, relative, depth + 1, projects);
    }
  }
}

// Copies `item` to `local` and keeps `field` on it; when the copy fails the
// field keeps the value it had, so it never names a stale or missing file.
void CopyInto(const TShellItemRef& item, const fs::path& local, std::string& field) {
  if (CopyShellItemToFile(item, PathToUtf8(local))) field = PathToUtf8(local);
}

TShellItemRef ChildItem(const TShellItemRef& folder, std::string_view name) {
  std::optional<TShellNode> child = FindShellChild(folder, name);
  return child ? std::move(child->Item) : nullptr;
}

}  // namespace

TShellItemRef ResolveShellPath(const TShellItemRef& start, std::string_view relativePath) {
  const std::vector<std::string> segments = SplitSourcePath(relativePath);
  if (segments.empty()) return nullptr;
  TShellItemRef item = start;
  for (const std::string& segment : segments) {
    item = ChildItem(item, segment);
    if (!item) return nullptr;
  }
  return item;
}

TShellItemRef FindShellProject(const TShellItemRef& root, std::string_view displayName) {
  return ResolveShellPath(ChildItem(root, kProjectFolderName), displayName);
}

TProjectInfoArray ListShellProjects(const TFileSource& source) {
  TProjectInfoArray projects;
  if (TShellItemRef projectFolder = ChildItem(source.ShellRoot, kProjectFolderName))
    WalkShellFolder(ListShellChildren(projectFolder), std::string(), 0, projects);

  if (TShellItemRef infoFile = ChildItem(ChildItem(source.ShellRoot, kConfigFolderName), kProjectInfoFileName)) {
    const fs::path local = PathFromUtf8(WorkFolder()) / std::string(kProjectInfoFileName);
    if (CopyShellItemToFile(infoFile, PathToUtf8(local))) {
      if (const std::optional<std::string> text = ReadFetchedSettingsFile(PathToUtf8(local)))
        MergeProjectInfo(projects, ParseProjectInfoText(*text));
    }
  }
  return projects;
}

bool FetchShellProjectFiles(const TFileSource& source, TProjectInfo& project) {
  const TShellItemRef projectItem = FindShellProject(source.ShellRoot, project.DisplayName);
  if (!projectItem) return false;
  const fs::path local = PathFromUtf8(WorkFolder()) / PathFromUtf8(LocalSubfolderName(project.DisplayName));

  const TShellNodeArray children = ListShellChildren(projectItem);
  if (const TShellNode* data = FindNode(children, kDataFolderName)) {
    for (const TShellNode& file : ListShellChildren(data->Item)) {
      if (file.IsFolder || file.IsOther) continue;
      const std::string ext = LowerExtension(file.Name);
      std::string* field = ext == ".raw" ? &project.RawFile : ext == ".rw5" ? &project.Rw5File : nullptr;
      if (field == nullptr) continue;
      CopyInto(file.Item, local / std::string(kDataFolderName) / PathFromUtf8(LocalFileNameOf(file.Name)), *field);
    }
  }
  if (const TShellNode* db = FindNode(children, kDatabaseFileName))
    CopyInto(db->Item, local / std::string(kDatabaseFileName), project.DbFile);

  project.HasRawFile = !project.RawFile.empty() || !project.Rw5File.empty();
  return project.HasRawFile;
}

std::string FetchShellCodeTable(const TFileSource& source) {
  if (std::string cached = CachedCodeTable(); !cached.empty()) return cached;
  const TShellItemRef& root = source.ShellRoot;
  const fs::path work = PathFromUtf8(WorkFolder());

  // 1. The library named first in the controller's code-library settings.
  if (TShellItemRef ini = ChildItem(ChildItem(root, kConfigFolderName), kCodeLibraryIniName)) {
    const fs::path iniLocal = work / std::string(kCodeLibraryIniName);
    if (CopyShellItemToFile(ini, PathToUtf8(iniLocal))) {
      const std::optional<std::string> text = ReadFetchedSettingsFile(PathToUtf8(iniLocal));
      const TCodeLibraryEntryArray libraries = text ? ParseCodeLibraryIni(*text) : TCodeLibraryEntryArray{};
      if (!libraries.empty()) {
        const std::vector<std::string> segments = SplitSourcePath(libraries.front().Path);
        TShellItemRef item = segments.empty() ? nullptr : root;
        for (const std::string& segment : segments) {
          item = ChildItem(item, segment);
          if (!item) break;
        }
        if (item) {
          const fs::path target = work / ("codelib" + SafeLowerExtension(segments.back()));
          if (CopyShellItemToFile(item, PathToUtf8(target))) return RememberCodeTable(PathToUtf8(target));
        }
      }
    }
  }

  // 2. The table in the Import folder, the binary form first.
  if (TShellItemRef import = ChildItem(root, kImportFolderName)) {
    for (const char* ext : {".cdb", ".txt"}) {
      const std::string name = std::string(kCodeTableStem) + ext;
      TShellItemRef table = ChildItem(import, name);
      if (!table) continue;
      const fs::path target = work / name;
      if (CopyShellItemToFile(table, PathToUtf8(target))) return RememberCodeTable(PathToUtf8(target));
      break;  // the one present failed; the text form is not a substitute here
    }
  }

  // 3. The text table directly in the root.
  const std::string rootName = std::string(kCodeTableStem) + ".txt";
  if (TShellItemRef table = ChildItem(root, rootName)) {
    const fs::path target = work / rootName;
    if (CopyShellItemToFile(table, PathToUtf8(target))) return RememberCodeTable(PathToUtf8(target));
  }
  return std::string();
}

}  // namespace velmaro
