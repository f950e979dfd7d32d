#pragma once
// The place the user works from: a local folder, the controller's folder on a
// phone over USB, or a phone running the companion app. Everything a report
// needs is made available as local files, so that the readers never see
// anything but local paths. A local source is used in place.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sources/companion_client.hpp"
#include "sources/project_scanner.hpp"
#include "sources/shell_item.hpp"

namespace velmaro {

enum class TFileSourceKind : uint8_t { None, Local, Shell, Network };

// A plain value; the main window keeps the current one.
struct TFileSource {
  TFileSourceKind Kind = TFileSourceKind::None;
  std::string LocalPath;      // TFileSourceKind::Local: root or single project folder, without trailing "/"
  TShellItemRef ShellRoot;    // TFileSourceKind::Shell: the controller's root folder item on the device
  TNetworkEndpoint Endpoint;  // TFileSourceKind::Network: host and port of the companion app
  std::string DisplayName;    // shown in the main window
  // TFileSourceKind::Local: a folder inside the source that is no part of it
  // (the export folder, when the user put it there): left out of the listing,
  // the project ZIP and the photo copy. Empty: nothing left out.
  std::string ExcludedFolder;
};

TFileSource ClearFileSource();
TFileSource MakeLocalSource(const std::string& folder);
// displayName: the device's name + " / " + the software's display name.
TFileSource MakeShellSource(const std::string& displayName, const TShellItemRef& root);
// displayName: host + ":" + port + " / " + the brand name the app reported.
TFileSource MakeNetworkSource(const std::string& displayName, const TNetworkEndpoint& endpoint);

// TEMP, else TMP, else the system's temporary folder, followed by
// "Velmaro_Survey_Report"; in a temporary folder shared with other users
// (writable by others, as /tmp is, or not the user's own) the name is
// followed by "_" and the user id, so that another user cannot block it.
// Created with its parents when absent. The folder receives files from phones,
// so it must be private: it is made with mode 0700, an existing one is
// narrowed to 0700, and one that is a symlink, not a directory or owned by
// another user is refused with a TFileError that says which.
std::string WorkFolder();

// A project's DisplayName as a relative folder below the work folder, e.g.
// "2024/site1". Display names come from a phone, so the result is always a
// plain relative path: "/" and "\" separate segments, empty and "." segments
// are dropped, ".." becomes "_", every other segment becomes a name each
// system can hold (SafeFileNameComponent), and the segments are joined with
// the system's own separator; nothing left gives "_".
std::string LocalSubfolderName(std::string_view displayName);

// A path as written in the controller's settings: trimmed, a leading "@/" or
// "@\" (the application's root) removed, "\" read as "/", split at every "/"
// keeping empty segments. An empty text gives no segments.
std::vector<std::string> SplitSourcePath(std::string_view text);

// The chosen folder as a root (it holds Config/projectInfo.ini), else as a
// single project (it holds Data or surveydata.db; Modified 0), else as a root
// without a project list file.
// `excludedFolder` is left out of the walk (TFileSource::ExcludedFolder).
TProjectInfoArray ListLocalProjects(const std::string& folder, const std::string& excludedFolder = {});

// The source's projects, newest first; empty for TFileSourceKind::None.
TProjectInfoArray ListProjects(const TFileSource& source);

// Completes RawFile, Rw5File and DbFile of `project` with local files; true when
// a raw file is available. A local source copies nothing.
bool FetchProjectFiles(const TFileSource& source, TProjectInfo& project);

// Local path of the code table, or empty.
std::string FetchCodeTable(const TFileSource& source);

// The code table fetched from a phone is fetched once per process: the first
// local path stored here is what every later FetchCodeTable of a device or
// companion source returns, whichever phone is current. Local sources neither
// read nor set it.
std::string CachedCodeTable();
void SetCachedCodeTable(const std::string& path);
void ClearCodeTableCache();  // back to the state at start (tests)

// The companion app's cases of ListProjects, FetchProjectFiles and
// FetchCodeTable (file_source_network.cpp). A project walk asks for one
// listing per folder; a phone that holds more folders than `maxListings`, or a
// listing of the walk or of a project too large to read, is an error
// (TAppError), never a shorter project list.
inline constexpr int kMaxRemoteWalkListings = 20000;
TProjectInfoArray ListNetworkProjects(const TFileSource& source, int maxListings = kMaxRemoteWalkListings);
bool FetchNetworkProjectFiles(const TFileSource& source, TProjectInfo& project);
std::string FetchNetworkCodeTable(const TFileSource& source);

// From `start`, each segment of `relativePath` (as SplitSourcePath reads it)
// found with FindShellChild; nullptr when there are no segments or a step is
// missing.
TShellItemRef ResolveShellPath(const TShellItemRef& start, std::string_view relativePath);
// The project's folder on the device: `displayName` resolved from the child
// "Project" of the application's root; nullptr when either is missing.
TShellItemRef FindShellProject(const TShellItemRef& root, std::string_view displayName);

// The device's cases of ListProjects, FetchProjectFiles and FetchCodeTable
// (file_source_shell.cpp).
TProjectInfoArray ListShellProjects(const TFileSource& source);
bool FetchShellProjectFiles(const TFileSource& source, TProjectInfo& project);
std::string FetchShellCodeTable(const TFileSource& source);

// Shared by the device and companion-app cases.

// A fetched settings file as text, or nothing when it is unreasonably large
// (more than 16 MiB: no controller writes such a file).
std::optional<std::string> ReadFetchedSettingsFile(const std::string& path);
// ".raw" of "A.RAW"; empty without a dot.
std::string LowerExtension(std::string_view name);
// The extension a fetched code table keeps: only a short plain one, since it
// comes from the phone's settings and becomes part of a local file name.
std::string SafeLowerExtension(std::string_view name);
// Stores the path in the code-table cache and returns it.
std::string RememberCodeTable(const std::string& path);

}  // namespace velmaro
