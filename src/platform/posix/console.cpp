/*
 * Turns the process arguments into strings and lets a thread wait for a stop: building a
 * TStopRequest blocks SIGINT, SIGTERM and SIGHUP, so they stay pending until Wait takes one
 * through sigwait.
 */
#include "platform/console.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace velmaro {

namespace {

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> args;
  // Starts at 1 because argv[0] is the program's own name.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

void PrepareStandardStreams() {}

bool IsInteractiveSession() { return ::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO); }

// Threads started later inherit the blocked mask, so the signals wait for sigwait.
TStopRequest::TStopRequest() {
  const sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TStopRequest::~TStopRequest() = default;

void TStopRequest::Wait() {
  const sigset_t set = StopSignals();
  int signal = 0;
  sigwait(&set, &signal);
}

}  // namespace velmaro
