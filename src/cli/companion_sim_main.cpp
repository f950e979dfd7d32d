// velmaro-companion-sim: serves a controller folder on 127.0.0.1 the way the
// companion sharing app serves a phone's, for demos and tests without a phone.
#include <iostream>
#include <string>
#include <vector>

#include "common/file_io.hpp"
#include "platform/console.hpp"
#include "sample/companion_sim.hpp"

int main(int argc, char** argv) {
  velmaro::PrepareStandardStreams();
  const std::vector<std::string> args = velmaro::ProgramArguments(argc, argv);
  int exitCode = velmaro::kCompanionSimExitOk;
  const auto options = velmaro::ParseCompanionSimArgs(args, std::cout, std::cerr, exitCode);
  if (!options) return exitCode;

  // Before the server's threads start, so the request reaches Wait below.
  velmaro::TStopRequest stop;
  velmaro::TCompanionSim sim(*options);
  if (!sim.Start()) {
    std::cerr << "Hiba: nem sikerült elindítani a szimulátort a(z) 127.0.0.1:" << options->Port << " címen.\n";
    return velmaro::kCompanionSimExitFailed;
  }
  std::cout << "Velmaro Mérés Megosztó szimulátor: " << sim.BaseUrl()
            << " (mappa: " << velmaro::PathToUtf8(options->Folder) << ")\nLeállítás: Ctrl+C" << std::endl;
  stop.Wait();
  sim.Stop();
  return velmaro::kCompanionSimExitOk;
}
