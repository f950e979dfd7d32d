#pragma once
// The first report step: everything one project's report is made from,
// gathered from its source as local files and read into memory.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "job/job_types.hpp"
#include "reference/point_assembly.hpp"
#include "report/photo_appendix.hpp"
#include "sources/file_source.hpp"
#include "sources/project_scanner.hpp"

namespace velmaro {

struct TProjectInputs {
  TProjectInfo Project;       // the fetched copy: RawFile, Rw5File and DbFile are local files
  std::string CodeTablePath;  // empty when the source has no code table
  // Raw points, .rw5 statistics, code table, point-type names ("PointTypes.txt"
  // of the program folder), point-type map and database points.
  TSurveyPointInputs Points;
  bool HasDatabase = false;         // the project's "surveydata.db" exists
  bool DatabaseUnreadable = false;  // it exists but could not be read as a database
  // The project's photos (ListProjectPhotos), looked for only when a document
  // prints them: a project on a phone is then copied whole into the work
  // folder (PrepareFullProjectCopy), as the photo export does, since the
  // photos are most of it. May throw TFileError.
  std::function<std::vector<TPhotoFile>()> PhotoFiles;
};

// The photo files of a local project folder: every regular file below its
// "Images" folder (found without regard to case), folders taken in name order
// (as a Windows folder lists them) up to kMaxPhotoFolderDepth below it, links
// never followed; `excludedFolder` (an export folder in a local source) left
// out. At most kMaxPhotoFiles files. Empty when there is no such folder.
inline constexpr int kMaxPhotoFolderDepth = 8;
inline constexpr size_t kMaxPhotoFiles = 100'000;
std::vector<TPhotoFile> ListProjectPhotos(const std::string& projectFolder, const std::string& excludedFolder = {});

struct TGatherResult {
  std::optional<TProjectInputs> Inputs;
  TGenerationStop Stop;  // why there are no inputs
};

// Fetches the project's files from the source (a local project is used in
// place) and reads them. Tells `events` about the download from a device and
// a missing code table. Stops with NoRawFile when the project has no raw file
// and with Error when a file cannot be read; never throws for either.
TGatherResult GatherProjectInputs(const TFileSource& source, const TProjectInfo& project, const std::string& programDir,
                                  IJobEvents& events);

// The stop of a generation that an error ended: "Hiba a jegyzőkönyv
// előállítása közben: " and the reason, and "Hiba: " and the reason.
TGenerationStop GenerationErrorStop(const std::string& reason);

}  // namespace velmaro
