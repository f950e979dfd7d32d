#include <iostream>
#include <string>
#include <vector>

#include "cli/report_cli.hpp"
#include "common/file_io.hpp"
#include "platform/console.hpp"

int main(int argc, char** argv) {
  velmaro::PrepareStandardStreams();
  const std::vector<std::string> args = velmaro::ProgramArguments(argc, argv);
  return velmaro::RunReportCli(args, std::cout, std::cerr, velmaro::PathToUtf8(velmaro::ExecutableDir()),
                               velmaro::IsInteractiveSession());
}
