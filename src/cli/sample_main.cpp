// velmaro-sample: writes a realistic field-controller workspace for demos,
// tests and benchmarks.
#include <iostream>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "sample/sample_cli.hpp"

int main(int argc, char** argv) {
  velmaro::PrepareStandardStreams();
  return velmaro::RunSampleCli(velmaro::ProgramArguments(argc, argv), std::cout, std::cerr);
}
