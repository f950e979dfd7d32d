// The companion app's side of the file source: the same project walk, project
// list file and code-table search as for a device, each folder one "/list"
// request and each file one "/file" download into the work folder. Names come
// from the listings, which only ever hold plain file names, and every local
// path is built below the work folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "common/text.hpp"
#include "reference/code_library.hpp"
#include "sources/companion_client.hpp"
#include "sources/file_source.hpp"

namespace velmaro {

namespace {

constexpr std::string_view kCodeLibraryIniName = "ConfigCodeLibrary.ini";
constexpr std::string_view kImportFolderName = "Import";
constexpr std::string_view kCodeTableStem = "lumetra_kod_v33";

struct TRemoteWalk {
  const TNetworkEndpoint& Endpoint;
  TProjectInfoArray& Projects;
  int MaxListings = kMaxRemoteWalkListings;  // a server that invents folders without end must not keep it going
  int Listings = 0;
};

// A listing that must be whole: one cut off at the size cap would silently
// drop projects or files.
TNetNodeArray ListWholeRemoteDir(const TNetworkEndpoint& endpoint, const std::string& path) {
  TRemoteListing listing = ReadRemoteListing(endpoint, path);
  if (listing.TooLarge) {
    const std::string folder = path.empty() ? std::string("gyökérmappájának") : "\"" + path + "\" mappájának";
    throw TAppError("A telefon " + folder + " listája túl nagy (több mint " +
                    IntToStr(static_cast<int64_t>(kMaxJsonReplyBytes >> 20)) +
                    " MiB), ezért nem olvasható be teljesen.");
  }
  return std::move(listing.Nodes);
}

void WalkRemoteFolder(TRemoteWalk& walk, const std::string& path, const std::string& prefix, int depth,
                      const TNetNodeArray& listing) {
  if (depth >= kMaxProjectDepth) return;
  for (const TNetNode& node : listing) {
    if (!node.IsDir) continue;
    if (walk.Listings >= walk.MaxListings)
      throw TAppError("A telefon Project mappájában túl sok mappa van (több mint " + IntToStr(walk.MaxListings) +
                      "), ezért a projektlista nem lenne teljes.");
    const std::string relative = prefix.empty() ? node.Name : prefix + "/" + node.Name;
    const std::string childPath = JoinRemotePath(path, node.Name);
    ++walk.Listings;
    const TNetNodeArray children = ListWholeRemoteDir(walk.Endpoint, childPath);
    TNetNode marker;
    if (FindNetNode(children, kDataFolderName, marker) || FindNetNode(children, kDatabaseFileName, marker)) {
      TProjectInfo project;
      project.Name = node.Name;
      project.DisplayName = relative;
      project.HasRawFile = true;  // the raw files are looked at only when fetching
      walk.Projects.push_back(std::move(project));
    } else {
      WalkRemoteFolder(walk, childPath, relative, depth + 1, children);
    }
  }
}

// Downloads `remote` to `local` and keeps `field` on it; when the download
// fails the field gets back the value it had, so it never names a file that
// is not there.
void FetchInto(const TNetworkEndpoint& endpoint, const std::string& remote, const fs::path& local, std::string& field) {
  std::string previous = field;
  field = PathToUtf8(local);
  if (!DownloadRemoteFile(endpoint, remote, field)) field = std::move(previous);
}

}  // namespace

TProjectInfoArray ListNetworkProjects(const TFileSource& source, int maxListings) {
  TProjectInfoArray projects;
  TRemoteWalk walk{source.Endpoint, projects, maxListings};
  const std::string root(kProjectFolderName);
  WalkRemoteFolder(walk, root, std::string(), 0, ListWholeRemoteDir(source.Endpoint, root));

  TNetNode node;
  const std::string config(kConfigFolderName);
  if (FindNetNode(ListRemoteDir(source.Endpoint, config), kProjectInfoFileName, node)) {
    const fs::path local = PathFromUtf8(WorkFolder()) / std::string(kProjectInfoFileName);
    if (DownloadRemoteFile(source.Endpoint, JoinRemotePath(config, node.Name), PathToUtf8(local))) {
      if (const std::optional<std::string> text = ReadFetchedSettingsFile(PathToUtf8(local)))
        MergeProjectInfo(projects, ParseProjectInfoText(*text));
    }
  }
  return projects;
}

bool FetchNetworkProjectFiles(const TFileSource& source, TProjectInfo& project) {
  const std::string projectPath = JoinRemotePath(kProjectFolderName, project.DisplayName);
  const std::string dataPath = JoinRemotePath(projectPath, kDataFolderName);
  const fs::path local = PathFromUtf8(WorkFolder()) / PathFromUtf8(LocalSubfolderName(project.DisplayName));

  for (const TNetNode& node : ListWholeRemoteDir(source.Endpoint, dataPath)) {
    if (node.IsDir) continue;
    const std::string ext = LowerExtension(node.Name);
    std::string* field = ext == ".raw" ? &project.RawFile : ext == ".rw5" ? &project.Rw5File : nullptr;
    if (field == nullptr) continue;
    FetchInto(source.Endpoint, JoinRemotePath(dataPath, node.Name),
              local / std::string(kDataFolderName) / PathFromUtf8(SafeFileNameComponent(node.Name)), *field);
  }

  TNetNode db;
  if (FindNetNode(ListWholeRemoteDir(source.Endpoint, projectPath), kDatabaseFileName, db))
    FetchInto(source.Endpoint, JoinRemotePath(projectPath, db.Name), local / std::string(kDatabaseFileName),
              project.DbFile);

  project.HasRawFile = !project.RawFile.empty() || !project.Rw5File.empty();
  return project.HasRawFile;
}

std::string FetchNetworkCodeTable(const TFileSource& source) {
  if (std::string cached = CachedCodeTable(); !cached.empty()) return cached;
  const TNetworkEndpoint& endpoint = source.Endpoint;
  const fs::path work = PathFromUtf8(WorkFolder());
  TNetNode node;

  // 1. The library named first in the controller's code-library settings.
  const std::string config(kConfigFolderName);
  if (FindNetNode(ListRemoteDir(endpoint, config), kCodeLibraryIniName, node)) {
    const fs::path iniLocal = work / std::string(kCodeLibraryIniName);
    if (DownloadRemoteFile(endpoint, JoinRemotePath(config, node.Name), PathToUtf8(iniLocal))) {
      const std::optional<std::string> text = ReadFetchedSettingsFile(PathToUtf8(iniLocal));
      const TCodeLibraryEntryArray libraries = text ? ParseCodeLibraryIni(*text) : TCodeLibraryEntryArray{};
      if (!libraries.empty()) {
        const std::vector<std::string> segments = SplitSourcePath(libraries.front().Path);
        if (!segments.empty()) {
          std::string remote;
          for (const std::string& segment : segments) remote = JoinRemotePath(remote, segment);
          const fs::path target = work / ("codelib" + SafeLowerExtension(segments.back()));
          if (DownloadRemoteFile(endpoint, remote, PathToUtf8(target))) return RememberCodeTable(PathToUtf8(target));
        }
      }
    }
  }

  // 2. The table in the Import folder, the binary form first.
  const std::string import(kImportFolderName);
  const TNetNodeArray imports = ListRemoteDir(endpoint, import);
  for (const char* ext : {".cdb", ".txt"}) {
    const std::string name = std::string(kCodeTableStem) + ext;
    if (!FindNetNode(imports, name, node)) continue;
    const fs::path target = work / name;
    if (DownloadRemoteFile(endpoint, JoinRemotePath(import, node.Name), PathToUtf8(target)))
      return RememberCodeTable(PathToUtf8(target));
    break;  // the one present failed; the text form is not a substitute here
  }

  // 3. The text table directly in the root.
  const std::string rootName = std::string(kCodeTableStem) + ".txt";
  if (FindNetNode(ListRemoteDir(endpoint, std::string()), rootName, node)) {
    const fs::path target = work / rootName;
    if (DownloadRemoteFile(endpoint, node.Name, PathToUtf8(target))) return RememberCodeTable(PathToUtf8(target));
  }
  return std::string();
}

}  // namespace velmaro
