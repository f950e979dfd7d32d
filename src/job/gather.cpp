/*
 * Gathers one project's report inputs. It fetches the project's files from the source, loads the
 * code table, point-type names and map, database points, raw observations and optional .rw5
 * statistics, and keeps a deferred photo lister for later. Photo listing walks the project's
 * Images folder in name order, bounded by depth and file count, and skips the excluded folder by
 * its identity. A missing raw file stops with NoRawFile; any std::exception thrown while gathering
 * becomes an Error stop instead of propagating.
 */
#include "job/gather.hpp"

#include <exception>
#include <utility>

#include "common/file_io.hpp"
#include "reference/code_library.hpp"
#include "reference/database_points.hpp"
#include "reference/project_database.hpp"
#include "platform/file_status.hpp"
#include "sources/folder_order.hpp"
#include "sources/project_archive.hpp"
#include "survey/raw_reader.hpp"
#include "survey/rw5_reader.hpp"

namespace velmaro {

namespace {

// The identity of an existing folder (links followed), to leave it out.
std::optional<TFileIdentity> ExistingFolderIdentity(const std::string& folder) {
  TFileStatus st;
  // An empty name, a nonzero status result or anything but a directory gives no identity, so
  // nothing is excluded.
  if (folder.empty() || FollowedStatus(PathFromUtf8(folder), st) || st.Kind != TFileKind::Directory)
    return std::nullopt;
  return st.Identity;
}

void CollectPhotos(const fs::path& folder, const std::string& prefix, int depth,
                   const std::optional<TFileIdentity>& excluded, std::vector<TPhotoFile>& out) {
  std::vector<TFolderListingEntry> entries;
  ListFolderEntriesInNameOrder(folder, entries);  // an unreadable folder gives what it could
  for (const TFolderListingEntry& e : entries) {
    // Checked before each entry on every level, because `out` is shared by the whole recursion, so
    // listing stops once the cap is reached.
    if (out.size() >= kMaxPhotoFiles) return;
    const fs::path path = folder / PathFromUtf8(e.Name);
    if (e.Kind == TFileKind::Regular) {
      // The shown name is relative to Images, e.g. "sub/a.jpg" for Images/sub/a.jpg.
      out.push_back({prefix + e.Name, PathToUtf8(path)});
    } else if (e.Kind == TFileKind::Directory && depth < kMaxPhotoFolderDepth) {
      // Compared by identity, so the excluded folder is skipped even when it is reached through
      // another spelling of its path.
      if (excluded && ExistingFolderIdentity(PathToUtf8(path)) == excluded) continue;
      CollectPhotos(path, prefix + e.Name + "/", depth + 1, excluded, out);
    }
  }
}

}  // namespace

std::vector<TPhotoFile> ListProjectPhotos(const std::string& projectFolder, const std::string& excludedFolder) {
  std::vector<TPhotoFile> files;
  if (projectFolder.empty()) return files;
  const std::string images = FindChildNoCase(projectFolder, "Images", TEntryKind::Directory);
  if (images.empty()) return files;
  const std::optional<TFileIdentity> excluded = ExistingFolderIdentity(excludedFolder);
  // When Images is itself the excluded folder, no photos are listed.
  if (excluded && ExistingFolderIdentity(images) == excluded) return files;
  CollectPhotos(PathFromUtf8(images), {}, 0, excluded, files);
  return files;
}

TGenerationStop GenerationErrorStop(const std::string& reason) {
  return {TGenerationStop::TReason::Error, "Hiba a jegyzőkönyv előállítása közben: " + reason, "Hiba: " + reason};
}

TGatherResult GatherProjectInputs(const TFileSource& source, const TProjectInfo& project, const std::string& programDir,
                                  IJobEvents& events) {
  TGatherResult result;
  try {
    TProjectInputs inputs;
    inputs.Project = project;
    if (source.Kind == TFileSourceKind::Shell) events.ShowStatus("Fájlok letöltése az eszközről...");
    // Lets the window repaint before a fetch that may take long.
    events.ProcessPendingEvents();

    // Fills inputs.Project with the local paths of the fetched files.
    if (!FetchProjectFiles(source, inputs.Project)) {
      result.Stop = {TGenerationStop::TReason::NoRawFile,
                     "Ehhez a projekthez nem található .raw/.rw5 fájl, nem lehet jegyzőkönyvet gyártani.",
                     {}};
      return result;
    }
    // Used only before inputs is moved into the result.
    const TProjectInfo& fetched = inputs.Project;

    inputs.CodeTablePath = FetchCodeTable(source);
    if (inputs.CodeTablePath.empty())
      events.ShowStatus("FIGYELEM: nem található kódtábla (lumetra_kod_v33.txt), a kódnevek \"ismeretlen\" lesznek.");
    TSurveyPointInputs& points = inputs.Points;
    points.Codes = LoadCodeTable(inputs.CodeTablePath);
    points.PointTypeNames = LoadCodeTable(PathToUtf8(PathFromUtf8(programDir) / "PointTypes.txt"));

    points.PointTypes = LoadPointTypeMap(fetched.DbFile);
    points.DatabasePoints = LoadDatabasePoints(fetched.DbFile);
    // The readers pass over a damaged database in silence; the generation
    // says so, so that nobody signs documents believing they hold its points.
    inputs.DatabaseUnreadable = IsUnreadableDatabase(fetched.DbFile);

    points.RawPoints = ParseRawObservations(fetched.RawFile);
    if (!fetched.Rw5File.empty() && FileExists(fetched.Rw5File)) points.Stats = ParseRw5Statistics(fetched.Rw5File);
    inputs.HasDatabase = FileExists(fetched.DbFile);
    // Captures source and project by value so the lister can run after this call returns; nothing
    // is copied or listed until it is called.
    inputs.PhotoFiles = [source, project] {
      return ListProjectPhotos(PrepareFullProjectCopy(source, project), source.ExcludedFolder);
    };
    result.Inputs = std::move(inputs);
  } catch (const std::exception& e) {
    result.Stop = GenerationErrorStop(e.what());
  }
  return result;
}

}  // namespace velmaro
