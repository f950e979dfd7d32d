#pragma once
// The whole project folder for the export: the ZIP archive of a complete
// project and the copy of its photos. Both need the project on the local disk;
// a local project is used in place, one on a phone is first copied as a whole
// into the work folder, keeping the phone's time stamps.
#include <string>
#include <string_view>

#include "common/date_time.hpp"
#include "sources/companion_client.hpp"
#include "sources/file_source.hpp"
#include "sources/project_scanner.hpp"

namespace velmaro {

// Remote folders nested deeper than this below the copied folder are left out
// of a full copy, so a server that invents folders without end cannot make
// the copy run for ever or its paths grow without bound.
inline constexpr int kMaxRemoteTreeDepth = 32;

// The folder a phone project is copied into: the work folder, the project's
// DisplayName as a relative folder, and "_full" (2024/site1 -> .../2024/site1_full);
// a last segment too long to take "_full" is shortened (FitFileNameStem).
std::string FullCopyFolder(const TProjectInfo& project);

// Local folder holding the complete project, or empty: TFileSourceKind::Local gives the
// project's Path, TFileSourceKind::Shell and Network the full copy folder after the copy.
// Every full copy starts empty: an earlier copy under that name is removed
// first, so a file gone from the phone never comes back from it. A result that
// is not an existing folder becomes empty. Throws TFileError when the copy
// folder cannot be prepared.
std::string PrepareFullProjectCopy(const TFileSource& source, const TProjectInfo& project);

// The device counterpart, CopyShellTree (Shell folder item, local folder ->
// newest modification time), is declared with the device access.

// Copies the remote folder `remotePath` with everything below it into `folder`
// (created with its parents). Files are downloaded (a failed download is left
// out silently), folders copied recursively. The newest listed time found below
// sets `folder`'s modification time and is the result (0 when none).
TDateTime CopyRemoteTree(const TNetworkEndpoint& endpoint, const std::string& remotePath, const std::string& folder);

// Writes `zipFile` anew with one deflate-compressed entry per regular file
// below `folder` (directories get no entry; links, devices and pipes are left
// out, links are never followed), named topName + "/" + the path relative
// to `folder` with "/" separators, in the order of a depth-first walk that
// takes each folder's entries in name order (CompareNamePaths). The folder
// `excludedFolder` (when it exists below `folder`) is left out with all it
// holds. False when there is no file at all; nothing is written then. Throws
// TFileError when the archive cannot be written.
bool WriteFolderZip(const std::string& folder, std::string_view topName, const std::string& zipFile,
                    const std::string& excludedFolder = {});

// The complete project as `zipFile`, its entries below the project's Name,
// without the source's ExcludedFolder. False when the project folder is not
// available or holds no file.
bool ExportProjectZip(const TFileSource& source, const TProjectInfo& project, const std::string& zipFile);

// What ExportProjectImages says when the project folder is not available.
inline constexpr std::string_view kImagesFailureNoProject = "a projektmappa nem érhető el";

// Copies the project's "Images" folder as exportFolder/<folderStem>_Images
// (folderStem empty: the project's Name; shortened when the name would not
// fit), without the source's ExcludedFolder. Only plain files and folders are
// copied: an "Images" that is a link
// counts as absent, and links, devices and pipes below it are left out. Each
// photo is written through a temporary name and a rename, replacing an older
// copy; a copy is never more open to others than its original, and carries the
// time it was made. True when there is no "Images" folder or every file was
// copied; otherwise false, and `failure` says why in Hungarian for the user
// ("a projektmappa nem érhető el", "betelt a lemez: <file>", ...).
bool ExportProjectImages(const TFileSource& source, const TProjectInfo& project, const std::string& exportFolder,
                         std::string_view folderStem, std::string& failure);
bool ExportProjectImages(const TFileSource& source, const TProjectInfo& project, const std::string& exportFolder);

}  // namespace velmaro
