#pragma once
// The place the user works from: a local folder, the controller's folder on a
// phone over USB, or a phone running the companion app. Everything a report
// needs is made available as local files, so that the readers never see
// anything but local paths. A local source is used in place.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sources/project_scanner.hpp"

namespace velmaro {

enum TFileSourceKind : uint8_t { fsNone, fsLocal, fsShell, fsNetwork };

// A plain value; the main window keeps the current one.
struct TFileSource {
  TFileSourceKind Kind = fsNone;
  std::string LocalPath;  // fsLocal: root or single project folder, without trailing "/"
  // fsShell: the controller's root folder item on the device goes here.
  // fsNetwork: the companion app's endpoint goes here.
  std::string DisplayName;  // shown in the main window
};

TFileSource ClearFileSource();
TFileSource MakeLocalSource(const std::string& folder);

// TEMP, else TMP, else the system's temporary folder, followed by
// "Velmaro_Survey_Report". Created with its parents when absent. The folder
// receives files from phones, so it must be private: it is made with mode 0700,
// an existing one is narrowed to 0700, and one that is a symlink, not a
// directory or owned by another user is refused with TFileError.
std::string WorkFolder();

// A project's DisplayName as a relative folder below the work folder, e.g.
// "2024/site1". Display names come from a phone, so the result is always a
// plain relative path: "/" and "\" separate segments, empty and "." segments
// are dropped, ".." becomes "_", NUL bytes become "_"; nothing left gives "_".
std::string LocalSubfolderName(std::string_view displayName);

// A path as written in the controller's settings: trimmed, a leading "@/" or
// "@\" (the application's root) removed, "\" read as "/", split at every "/"
// keeping empty segments. An empty text gives no segments.
std::vector<std::string> SplitSourcePath(std::string_view text);

// The chosen folder as a root (it holds Config/projectInfo.ini), else as a
// single project (it holds Data or surveydata.db; Modified 0), else as a root
// without a project list file.
TProjectInfoArray ListLocalProjects(const std::string& folder);

// The source's projects, newest first; empty for fsNone.
TProjectInfoArray ListProjects(const TFileSource& source);

// Completes RawFile, Rw5File and DbFile of `project` with local files; true when
// a raw file is available. A local source copies nothing.
bool FetchProjectFiles(const TFileSource& source, TProjectInfo& project);

// Local path of the code table, or empty.
std::string FetchCodeTable(const TFileSource& source);

}  // namespace velmaro
