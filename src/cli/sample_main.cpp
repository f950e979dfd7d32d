// velmaro-sample: writes a realistic field-controller workspace for demos,
// tests and benchmarks.
#include <iostream>
#include <string>
#include <vector>

#include "sample/sample_cli.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return velmaro::RunSampleCli(args, std::cout, std::cerr);
}
