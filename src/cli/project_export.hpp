#pragma once
// One project gathered, generated and exported, for export and export-all.
#include <string>

#include "cli/cli_context.hpp"
#include "sources/project_scanner.hpp"

namespace velmaro {

// What became of one project's export.
struct TProjectRun {
  int Exit = kExitOk;
  std::string Problem;     // what failed, for the one-line summary of export-all
  bool NoRawData = false;  // nothing to report on (a phone's list cannot tell beforehand)
  std::string FileStem;    // the outputs' common name beginning, once the export ran
};

// Gathers, generates and exports `project` of the context's source into
// `outDir` (created when missing), as the window's "Jegyzőkönyv generálása"
// and "Exportálás..." do.
TProjectRun ExportProject(TCliContext& context, const TProjectInfo& project, const std::string& outDir);

}  // namespace velmaro
