#pragma once
// The command-line face of the report steps: `velmaro-report devices|list|export`.
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "job/job_types.hpp"

namespace velmaro {

enum TCliExit : int {
  kExitOk = 0,               // everything asked for was written
  kExitFailed = 1,           // the generation or the export failed
  kExitUsage = 2,            // wrong usage
  kExitPartial = 3,          // the documents were written, an optional output failed
};

// Runs the tool. `programDir` holds the ini file, PointTypes.txt and Templates.
// `interactive` lets the instrument prompt ask on the terminal, reading the
// answers from `in` (standard input when not given).
int RunReportCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const std::string& programDir, bool interactive);
int RunReportCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
                 const std::string& programDir, bool interactive);

// A project name as `list` prints it: one line with no TAB in it, so the
// columns stay apart and every name can be given back to `export`. A
// backslash becomes "\\", TAB "\t", LF "\n", CR "\r" and any other control
// character "\xHH"; everything else is kept.
std::string EscapeListedName(std::string_view name);
// The reverse, for `export`. A backslash that starts none of these sequences
// is kept as it is.
std::string UnescapeListedName(std::string_view text);

// The folder names export-all gives projects with these DisplayNames, one
// for each, in the same order. A name depends on the names alone, never on
// the projects' times or the order they are listed in: the name made safe
// for a file name (shortened when too long), a name that needs no change
// keeping it first, then " (2)", " (3)", ... in the projects' name order when
// names come out alike as Windows compares file names (CompareFileNames:
// "ÁRPÁD" and "árpád" are one name there).
std::vector<std::string> ProjectFolderNames(const std::vector<std::string>& displayNames);

// The instrument prompt on a terminal: the dialog's caption and information
// text, then the serial number (Enter keeps the guess) and the VITEL number,
// asked again with the dialog's message while either is empty. The end of the
// input counts as "Mégse". Values are trimmed.
TInstrumentAnswer PromptInstrumentOnTerminal(std::istream& in, std::ostream& err, const std::string& guessedSerial);

}  // namespace velmaro
