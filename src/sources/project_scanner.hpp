#pragma once
// Turns a folder on a local disk into the list of survey projects the main
// window shows. The field controller keeps its projects as
//   root/Project/[grouping folders/]project/{Data/*.raw,*.rw5, surveydata.db}
// and the projects' times in root/Config/projectInfo.ini. Names inside that
// layout are matched without regard to ASCII letter case, because the folders
// come from a phone whose file system does not care about case while ours does.
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.hpp"

namespace velmaro {

struct TProjectInfo {
  std::string Name;         // the project folder's own name
  std::string DisplayName;  // path below "Project", segments joined with "/"
  std::string Path;         // local folder without trailing "/"; empty for remote listings
  TDateTime Modified = 0;   // 0 = no time; the sort key
  TDateTime SecondTime = 0;
  bool HasRawFile = false;
  std::string RawFile;  // full local path of the .raw file, or empty
  std::string Rw5File;  // full local path of the .rw5 file, or empty
  std::string DbFile;   // where the database is expected; may not exist
};
using TProjectInfoArray = std::vector<TProjectInfo>;

// One accepted line of projectInfo.ini.
struct TProjectInfoEntry {
  std::string Name;
  TDateTime Modified = 0;
  TDateTime SecondTime = 0;
};
using TProjectInfoEntryArray = std::vector<TProjectInfoEntry>;

// Project folders lie at most this many folder levels below "Project"; the
// bound also keeps a walk over a large disk short.
inline constexpr int kMaxProjectDepth = 6;

// The folder names and file names of the controller's layout.
inline constexpr std::string_view kProjectFolderName = "Project";
inline constexpr std::string_view kDataFolderName = "Data";
inline constexpr std::string_view kConfigFolderName = "Config";
inline constexpr std::string_view kProjectInfoFileName = "projectInfo.ini";
inline constexpr std::string_view kDatabaseFileName = "surveydata.db";

// What FindChildNoCase looks for.
enum class TEntryKind { Directory, File };

// Full path of the child of `folder` whose name equals `name` without regard to
// ASCII case and that is a directory (or a regular file) itself: symlinks are
// not followed, as a project never reaches outside its own folder.
// An exact-case match wins; otherwise the first match in name order.
// Empty when there is none or the folder cannot be read.
std::string FindChildNoCase(const std::string& folder, std::string_view name, TEntryKind kind);

// root/Config/projectInfo.ini when that is an existing file, else empty.
std::string FindProjectInfoFile(const std::string& root);

// All fields cleared; Path = folder without trailing "/", Name = its last
// segment, DisplayName = Name; then FillProjectFiles. Modified stays 0.
TProjectInfo InitProjectInfo(const std::string& folder);

// RawFile, Rw5File, DbFile and HasRawFile from Path. The first regular file of
// the Data folder (in name order as a Windows folder lists names, dot files
// included) ending in ".raw"
// gives RawFile, likewise ".rw5" gives Rw5File. Symlinks, devices and pipes
// are never taken: a "Data" or "surveydata.db" that is one counts as absent,
// and DbFile is empty when "surveydata.db" is one.
void FillProjectFiles(TProjectInfo& info);

// The folder holds a "Data" folder or a "surveydata.db" file (not symlinks).
bool IsProjectFolder(const std::string& folder);

// "YYYY-MM-DD HH:MM:SS" read at fixed character positions (the separators are
// not looked at). `time` is 0 unless the text is accepted.
bool ParseProjectTime(std::string_view text, TDateTime& time);

// The accepted lines of a projectInfo.ini text, newest field-3 time first.
TProjectInfoEntryArray ParseProjectInfoText(std::string_view text);

// ParseProjectInfoText of a local file. Throws TFileError when it cannot be read.
TProjectInfoEntryArray ReadProjectInfo(const std::string& path);

// The projects found below root/Project, newest folder first; empty without a
// "Project" folder. Folders that cannot be read count as empty; symlinks are not
// followed, and a directory is entered at most once. `excludedFolder`, when it
// names an existing folder, is left out with everything inside it (the export
// folder, when it lies inside the source): it is recognised as the same
// folder however its path is spelled.
TProjectInfoArray ScanProjectFolder(const std::string& root, const std::string& excludedFolder = {});

// ScanProjectFolder, then the times of root/Config/projectInfo.ini when it
// exists (MergeProjectInfo). Throws TFileError when that file cannot be read.
TProjectInfoArray ScanProjects(const std::string& root, const std::string& excludedFolder = {});

// Gives every project the times of the first entry with its Name (ASCII case
// ignored), also when those times are 0, then sorts. Entries without a project
// are ignored. Pass entries as ParseProjectInfoText returns them, so that of
// several lines for one name the newest wins.
void MergeProjectInfo(TProjectInfoArray& projects, const TProjectInfoEntryArray& entries);

// Newest Modified first. Projects with equal times by DisplayName in the order
// a walk through Windows folders would meet them (CompareNamePaths), so the
// list is the same on every system and every run; entries of equal times keep
// their relative order (the file's line order).
void SortProjectsByModified(TProjectInfoArray& projects);
void SortProjectsByModified(TProjectInfoEntryArray& entries);

}  // namespace velmaro
