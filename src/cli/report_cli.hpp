#pragma once
// The command-line face of the report steps: `velmaro-report devices|list|export|export-all`.
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/cli_context.hpp"

namespace velmaro {

// Runs the tool. `programDir` holds the ini file, PointTypes.txt and Templates.
// `interactive` lets the instrument prompt ask on the terminal, reading the
// answers from `in` (standard input when not given).
int RunReportCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const std::string& programDir, bool interactive);
int RunReportCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
                 const std::string& programDir, bool interactive);

}  // namespace velmaro
