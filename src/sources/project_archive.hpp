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
// DisplayName as a relative folder, and "_full" (2024/site1 -> .../2024/site1_full).
// It is never emptied: files are overwritten, files gone from the phone stay.
std::string FullCopyFolder(const TProjectInfo& project);

// Local folder holding the complete project, or empty: TFileSourceKind::Local gives the
// project's Path, TFileSourceKind::Network the full copy folder after CopyRemoteTree. A result
// that is not an existing folder becomes empty.
std::string PrepareFullProjectCopy(const TFileSource& source, const TProjectInfo& project);

// The device counterpart, CopyShellTree (Shell folder item, local folder ->
// newest modification time), is declared with the device access.

// Copies the remote folder `remotePath` with everything below it into `folder`
// (created with its parents). Files are downloaded (a failed download is left
// out silently), folders copied recursively. The newest listed time found below
// sets `folder`'s modification time and is the result (0 when none).
TDateTime CopyRemoteTree(const TNetworkEndpoint& endpoint, const std::string& remotePath, const std::string& folder);

// Writes `zipFile` anew with one deflate-compressed entry per file below
// `folder` (directories get no entry), named topName + "/" + the path relative
// to `folder` with "/" separators, in the order of a depth-first walk. False
// when there is no file at all; nothing is written then. Throws TFileError when
// the archive cannot be written.
bool WriteFolderZip(const std::string& folder, std::string_view topName, const std::string& zipFile);

// The complete project as `zipFile`, its entries below the project's Name.
// False when the project folder is not available or holds no file.
bool ExportProjectZip(const TFileSource& source, const TProjectInfo& project, const std::string& zipFile);

// Copies the project's "Images" folder as exportFolder/<Name>_Images. True
// when there is no "Images" folder; false when the project folder is not
// available or any file could not be copied (an existing file is never
// overwritten and counts as failed). The copies carry the time they were made.
bool ExportProjectImages(const TFileSource& source, const TProjectInfo& project, const std::string& exportFolder);

}  // namespace velmaro
