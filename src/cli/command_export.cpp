/*
 * Picks the one project the export command writes and passes it, with the output folder, to
 * ExportProject. The exit code comes from that run, or is kExitUsage when no project can be
 * chosen.
 */
#include <ostream>

#include "cli/cli_commands.hpp"
#include "cli/listed_names.hpp"
#include "cli/project_export.hpp"

namespace velmaro {

int RunExportCommand(TCliContext& context) {
  const TProjectInfo* project = nullptr;
  if (context.Options.HasProject) {
    for (const TProjectInfo& p : context.Projects)
      if (p.DisplayName == context.Options.Project) {
        project = &p;
        break;
      }
    if (project == nullptr) {
      context.Err << "Nincs ilyen projekt a forrásban: " << EscapeListedName(context.Options.Project)
                  << " (a `velmaro-report list` kiírja a neveket)\n";
      return kExitUsage;
    }
  } else if (context.Projects.size() == 1) {
    project = &context.Projects.front();
  } else {
    context.Err << "A forrás " << context.Projects.size()
                << " projektet tartalmaz; add meg, melyiket kell exportálni (a `velmaro-report list` kiírja a "
                   "neveket).\n";
    return kExitUsage;
  }
  return ExportProject(context, *project, context.Options.Out).Exit;
}

}  // namespace velmaro
