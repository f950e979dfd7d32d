#pragma once
// Running a helper program (the browser that prints PDF copies) and watching it
// from the calling thread. The program gets its arguments as a vector, one
// element per argument, and is never started through a shell, so blanks,
// quotes or other special characters in paths reach it unchanged and cannot
// turn into further commands.
#include <cstdint>
#include <string>
#include <vector>

namespace velmaro {

// One started child process. Move-only; a child that is still running when its
// object goes away is killed and reaped, so no process or zombie outlives it.
class TChildProcess {
 public:
  TChildProcess() = default;
  ~TChildProcess();
  TChildProcess(TChildProcess&& other) noexcept;
  TChildProcess& operator=(TChildProcess&& other) noexcept;
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // Starts `program` (a path; PATH is not searched) with `args` as its
  // arguments after the program name. The child runs in a process group of its
  // own (on Windows: a job object), with standard input, output and error on
  // the null device, default signal handling and none of this process's other
  // open files. On failure returns false and puts the system's message into
  // `error`. An object that still holds a child refuses to start another.
  bool Start(const std::string& program, const std::vector<std::string>& args, std::string& error);

  // True while the child runs. Once it has ended it is reaped here and this
  // and every later call answer false. (On Windows the helpers it started and
  // left behind end with it then, as their job is closed.)
  bool Running();

  // Ends the child and everything it started in its process group (job) at
  // once (SIGKILL, TerminateJobObject), then reaps it. Does nothing when no
  // child is running.
  void Kill();

  // Process id of the running child, or -1.
  int64_t Pid() const { return pid_; }

 private:
  int64_t pid_ = -1;
#ifdef _WIN32
  // The process and its job object (HANDLEs), closed once it is reaped.
  intptr_t process_ = 0;
  intptr_t job_ = 0;
#endif
};

// Whether this program runs with the rights of the system administrator, for
// helpers that refuse to run that way unless told.
bool RunningAsRoot();

}  // namespace velmaro
