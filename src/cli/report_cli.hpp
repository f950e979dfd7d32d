#pragma once
// The command-line face of the window logic: `velmaro-report list|export`.
#include <iosfwd>
#include <string>
#include <vector>

namespace velmaro {

enum TCliExit : int {
  kExitOk = 0,               // everything asked for was written
  kExitFailed = 1,           // the generation or the export failed
  kExitUsage = 2,            // wrong usage
  kExitPartial = 3,          // the documents were written, an optional output failed
};

// Runs the tool. `programDir` holds the ini file, PointTypes.txt and Templates.
// `interactive` lets the instrument prompt ask on the terminal.
int RunReportCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const std::string& programDir, bool interactive);

}  // namespace velmaro
