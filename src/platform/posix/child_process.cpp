#include "platform/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace velmaro {

namespace {

std::string ErrnoText(int code) { return std::generic_category().message(code); }

// Frees the spawn attribute objects however Start leaves.
struct TSpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attrs{};
  bool haveActions = false;
  bool haveAttrs = false;
  ~TSpawnSetup() {
    if (haveActions) posix_spawn_file_actions_destroy(&actions);
    if (haveAttrs) posix_spawnattr_destroy(&attrs);
  }
};

int PrepareSpawn(TSpawnSetup& s) {
  int rc = posix_spawn_file_actions_init(&s.actions);
  if (rc != 0) return rc;
  s.haveActions = true;
  // A GUI program has no console to share; the browser's chatter goes nowhere.
  rc = posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_addopen(&s.actions, 1, "/dev/null", O_WRONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&s.actions, 1, 2);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Descriptors opened by libraries without close-on-exec must not leak into
  // a program that runs for many seconds.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&s.actions, 3);
#endif
  if (rc != 0) return rc;

  rc = posix_spawnattr_init(&s.attrs);
  if (rc != 0) return rc;
  s.haveAttrs = true;
  // Own process group: a time-out can then end the browser together with the
  // helper processes it starts. Signals start from their defaults whatever
  // this program has blocked or ignored.
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  rc = posix_spawnattr_setpgroup(&s.attrs, 0);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&s.attrs, &none);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&s.attrs, &all);
  if (rc == 0) {
    const short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    rc = posix_spawnattr_setflags(&s.attrs, flags);
  }
  return rc;
}

}  // namespace

TChildProcess::~TChildProcess() { Kill(); }

TChildProcess::TChildProcess(TChildProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }

TChildProcess& TChildProcess::operator=(TChildProcess&& other) noexcept {
  if (this != &other) {
    Kill();
    pid_ = other.pid_;
    other.pid_ = -1;
  }
  return *this;
}

bool TChildProcess::Start(const std::string& program, const std::vector<std::string>& args, std::string& error) {
  error.clear();
  if (pid_ > 0) {
    error = ErrnoText(EBUSY);
    return false;
  }
  if (program.empty()) {
    error = ErrnoText(ENOENT);
    return false;
  }
  TSpawnSetup setup;
  int rc = PrepareSpawn(setup);
  if (rc != 0) {
    error = ErrnoText(rc);
    return false;
  }
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  // glibc reports a failed exec (missing file, no execute right, bad
  // interpreter) as the return value, so "cannot start" is known here.
  rc = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attrs, argv.data(), environ);
  if (rc != 0) {
    error = ErrnoText(rc);
    return false;
  }
  pid_ = pid;
  return true;
}

bool TChildProcess::Running() {
  if (pid_ <= 0) return false;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
    if (r == 0) return true;
    if (r < 0 && errno == EINTR) continue;
    // Ended and reaped now, or already reaped elsewhere (SIGCHLD ignored).
    pid_ = -1;
    return false;
  }
}

void TChildProcess::Kill() {
  if (pid_ <= 0) return;
  const auto pid = static_cast<pid_t>(pid_);
  // The group id equals the child's id while the child is unreaped, so this
  // can only reach processes this object started.
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

bool RunningAsRoot() { return geteuid() == 0; }

}  // namespace velmaro
