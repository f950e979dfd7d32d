/*
 * Prints each project on one tab-separated line: the escaped name, its time, and whether it has
 * raw data.
 */
#include <ostream>

#include "cli/cli_commands.hpp"
#include "cli/listed_names.hpp"
#include "common/date_time.hpp"

namespace velmaro {

namespace {

// A time of zero or less prints as a dash.
std::string ListTime(TDateTime t) { return t > 0 ? FormatDateTime(t) : "-"; }

}  // namespace

int RunListCommand(TCliContext& context) {
  for (const TProjectInfo& p : context.Projects)
    context.Out << EscapeListedName(p.DisplayName) << '\t' << ListTime(p.Modified) << '\t'
                << (p.HasRawFile ? "van" : "nincs") << '\n';
  return kExitOk;
}

}  // namespace velmaro
