#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/report_cli.hpp"
#include "common/file_io.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool interactive = ::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO);
  return velmaro::RunReportCli(args, std::cout, std::cerr, velmaro::ExecutableDir().string(), interactive);
}
