/*
 * Sets up the standard streams and the program folders, prepares the settings folder from the
 * executable's folder so the ini file can be found, then runs the report command line on the
 * console streams.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli/report_cli.hpp"
#include "common/file_io.hpp"
#include "platform/console.hpp"
#include "platform/program_folder.hpp"
#include "reference/config.hpp"

int main(int argc, char** argv) {
  velmaro::PrepareStandardStreams();
  const std::vector<std::string> args = velmaro::ProgramArguments(argc, argv);
  const velmaro::TProgramFolders& folders = velmaro::ProgramFolders();
  velmaro::PrepareSettingsFolder(folders.Settings, velmaro::ExecutableDir());
  return velmaro::RunReportCli(args, std::cin, std::cout, std::cerr, folders, velmaro::IsInteractiveSession());
}
