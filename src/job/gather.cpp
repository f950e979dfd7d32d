#include "job/gather.hpp"

#include <exception>
#include <utility>

#include "common/file_io.hpp"
#include "reference/code_library.hpp"
#include "reference/database_points.hpp"
#include "reference/project_database.hpp"
#include "survey/raw_reader.hpp"
#include "survey/rw5_reader.hpp"

namespace velmaro {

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
    events.ProcessPendingEvents();

    if (!FetchProjectFiles(source, inputs.Project)) {
      result.Stop = {TGenerationStop::TReason::NoRawFile,
                     "Ehhez a projekthez nem található .raw/.rw5 fájl, nem lehet jegyzőkönyvet gyártani.",
                     {}};
      return result;
    }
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
    result.Inputs = std::move(inputs);
  } catch (const std::exception& e) {
    result.Stop = GenerationErrorStop(e.what());
  }
  return result;
}

}  // namespace velmaro
