#pragma once
// The report tool's commands, one file each; report_cli.cpp picks one from
// its table. Each returns the tool's exit code (TCliExit).
#include "cli/cli_context.hpp"

namespace velmaro {

// devices: the phones on USB and their supported applications.
int RunDevicesCommand(TCliContext& context);
// The commands below find the context's source open and its projects listed.
// list: the projects, one line each.
int RunListCommand(TCliContext& context);
// export: one project into the output folder.
int RunExportCommand(TCliContext& context);
// export-all: every project with raw data, each into its own folder.
int RunExportAllCommand(TCliContext& context);

}  // namespace velmaro
