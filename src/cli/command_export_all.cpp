#include <exception>
#include <map>
#include <ostream>
#include <system_error>

#include "cli/cli_commands.hpp"
#include "cli/export_all_folders.hpp"
#include "cli/listed_names.hpp"
#include "cli/project_export.hpp"
#include "common/file_io.hpp"
#include "common/text.hpp"
#include "platform/file_status.hpp"

namespace velmaro {

// Every project with raw data, one after the other; a failed one does not
// stop the rest. One line per project on `out` (those without raw data as
// skipped), then the summary. Each project has its own folder, named after
// the project alone (ProjectFolderNames), so a folder never passes to another
// project when times change.
int RunExportAllCommand(TCliContext& context) {
  const TProjectInfoArray& projects = context.Projects;
  const TCliOptions& options = context.Options;
  std::ostream& out = context.Out;
  TCliEvents& events = context.Events;
  int done = 0, partial = 0, failed = 0, skipped = 0;
  std::error_code made;
  fs::create_directories(PathFromUtf8(options.Out), made);
  if (made && !DirectoryExists(options.Out)) {
    events.ShowMessage("Nem sikerült létrehozni a célmappát: " + options.Out + " (" + made.message() + ")");
    return kExitFailed;
  }
  std::vector<std::string> names;
  for (const TProjectInfo& project : projects) names.push_back(project.DisplayName);
  const std::vector<std::string> folderNames = ProjectFolderNames(names);
  // The folders used so far, as the file system knows them: two names that it
  // takes for one folder must not share it, whatever the names look like.
  std::map<TFileIdentity, std::string> used;
  for (size_t index = 0; index < projects.size(); ++index) {
    const TProjectInfo& project = projects[index];
    const fs::path folderPath = PathFromUtf8(options.Out) / PathFromUtf8(folderNames[index]);
    const std::string folder = PathToUtf8(folderPath);
    TProjectRun run;
    run.Exit = kExitFailed;
    if (!project.HasRawFile) {
      run.NoRawData = true;
    } else {
      events.ShowStatus("--- " + EscapeListedName(project.DisplayName) + " -> " + folder);
      const bool existed = fs::exists(fs::symlink_status(folderPath));
      run.Problem = ProjectFolderProblem(folderPath);
      TFileStatus st;
      if (run.Problem.empty() && !LinkStatus(folderPath, st)) {
        const auto [at, isNew] = used.emplace(st.Identity, project.DisplayName);
        if (!isNew)
          run.Problem = "a projekt mappája ezen a fájlrendszeren ugyanaz, mint a(z) " + EscapeListedName(at->second) +
                        " projekté: " + folder;
      }
      if (!run.Problem.empty()) {
        events.ShowMessage(run.Problem);
      } else {
        const TFolderRecord record = ReadFolderRecord(folderPath);
        if (record.Present && record.Project != project.DisplayName) {
          const int removed = RemoveOtherProjectsOutputs(folderPath, record);
          if (removed > 0)
            events.ShowStatus("FIGYELEM: a mappából törölve a(z) " + EscapeListedName(record.Project) +
                              " projekt korábbi exportjának " + IntToStr(removed) + " fájlja: " + folder);
          // The folder is this project's now, even if its export stops early:
          // a later run must not take this project's files for the other's.
          try {
            WriteFolderRecord(folderPath, project.DisplayName, {});
          } catch (const std::exception& e) {
            events.ShowMessage(e.what());
          }
        }
        try {
          run = ExportProject(context, project, folder);
        } catch (const std::exception& e) {
          run.Exit = kExitFailed;
          run.Problem = e.what();
          events.ShowMessage(run.Problem);
        }
        try {
          if (!run.FileStem.empty()) WriteFolderRecord(folderPath, project.DisplayName, run.FileStem);
        } catch (const std::exception& e) {
          events.ShowMessage(e.what());
        }
        // A folder made for a project that turned out to have no raw data
        // goes again (only while still empty), and its identity with it: the
        // file system may give that to the next new folder.
        std::error_code ec;
        if (!existed && run.NoRawData && fs::remove(folderPath, ec)) used.erase(st.Identity);
      }
    }
    std::string line = EscapeListedName(project.DisplayName) + '\t';
    if (run.NoRawData) {
      ++skipped;
      line += "kihagyva: nincs nyers adat";
    } else if (run.Exit == kExitOk) {
      ++done;
      line += "kész";
    } else if (run.Exit == kExitPartial) {
      ++partial;
      line += "részben: " + run.Problem;
    } else {
      ++failed;
      line += "hiba: " + run.Problem;
    }
    // One line each, whatever the messages hold.
    for (char& c : line)
      if (c == '\r' || c == '\n') c = ' ';
    out << line << '\n';
    out.flush();
  }
  out << "Összesen " << (done + partial + failed) << " projekt: " << done << " kész, " << partial << " részben, "
      << failed << " hibás";
  if (skipped > 0) out << "; " << skipped << " kihagyva (nincs nyers adat)";
  out << ".\n";
  out.flush();
  if (done + partial + failed == 0) {
    context.Err << "Nincs mit exportálni: a forrásban nincs nyers adatot (.raw/.rw5) tartalmazó projekt.\n";
    return kExitFailed;
  }
  if (failed > 0) return kExitFailed;
  if (partial > 0) return kExitPartial;
  return kExitOk;
}

}  // namespace velmaro
