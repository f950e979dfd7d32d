#pragma once
// The command-line face of the report steps: `velmaro-report devices|list|export|export-all`.
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/cli_context.hpp"
#include "platform/program_folder.hpp"

namespace velmaro {

// Runs the tool. `programDir` holds the ini file, PointTypes.txt and Templates;
// `folders` tells the data folder (PointTypes.txt, Templates) and the
// settings folder (the ini file) apart, as an installed program keeps them.
// `interactive` lets the instrument prompt ask on the terminal, reading the
// answers from `in` (standard input when not given).
int RunReportCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const std::string& programDir, bool interactive);
int RunReportCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
                 const std::string& programDir, bool interactive);
int RunReportCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
                 const TProgramFolders& folders, bool interactive);

}  // namespace velmaro
