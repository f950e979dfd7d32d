// velmaro-companion-sim: serves a controller folder on 127.0.0.1 the way the
// companion sharing app serves a phone's, for demos and tests without a phone.
#include <pthread.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "sample/companion_sim.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  int exitCode = velmaro::kCompanionSimExitOk;
  const auto options = velmaro::ParseCompanionSimArgs(args, std::cout, std::cerr, exitCode);
  if (!options) return exitCode;

  // The server threads inherit this mask, so the signals reach sigwait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  velmaro::TCompanionSim sim(*options);
  if (!sim.Start()) {
    std::cerr << "Hiba: nem sikerült elindítani a szimulátort a(z) 127.0.0.1:" << options->Port << " címen.\n";
    return velmaro::kCompanionSimExitFailed;
  }
  std::cout << "Velmaro Mérés Megosztó szimulátor: " << sim.BaseUrl() << " (mappa: " << options->Folder.string()
            << ")\nLeállítás: Ctrl+C" << std::endl;
  int signal = 0;
  sigwait(&stopSignals, &signal);
  sim.Stop();
  return velmaro::kCompanionSimExitOk;
}
