#include "platform/child_process.hpp"

#include <windows.h>

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/command_line.hpp"
#include "platform/win32/handle.hpp"
#include "platform/win32/wide_text.hpp"
#include "platform/win32/win32_error.hpp"

namespace velmaro {

namespace {

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

std::string ErrorText(std::errc code) { return std::make_error_code(code).message(); }

// The longest command line Windows takes, with its terminating zero.
constexpr size_t kCommandLineLimit = 32767;

// How long Kill waits for the last process of the job to be gone after the
// job was told to end; ending is asynchronous for all but the child itself.
constexpr int kJobEndPolls = 200;
constexpr DWORD kJobEndPollMs = 10;

// The attribute list that names the only handles the child inherits.
class TAttributeList {
 public:
  TAttributeList() {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    if (size == 0) return;
    buffer_.reset(new unsigned char[size]);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.get());
    if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size)) list_ = nullptr;
  }
  ~TAttributeList() {
    if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
  }
  TAttributeList(const TAttributeList&) = delete;
  TAttributeList& operator=(const TAttributeList&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::unique_ptr<unsigned char[]> buffer_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

TWinHandle OpenNullDevice(DWORD access) {
  SECURITY_ATTRIBUTES inheritable{};
  inheritable.nLength = sizeof inheritable;
  inheritable.bInheritHandle = TRUE;
  return TWinHandle(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool HoldsZero(const std::string& text) { return text.find('\0') != std::string::npos; }

}  // namespace

TChildProcess::~TChildProcess() { Kill(); }

TChildProcess::TChildProcess(TChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      process_(std::exchange(other.process_, 0)),
      job_(std::exchange(other.job_, 0)) {}

TChildProcess& TChildProcess::operator=(TChildProcess&& other) noexcept {
  if (this != &other) {
    Kill();
    pid_ = std::exchange(other.pid_, -1);
    process_ = std::exchange(other.process_, 0);
    job_ = std::exchange(other.job_, 0);
  }
  return *this;
}

bool TChildProcess::Start(const std::string& program, const std::vector<std::string>& args, std::string& error) {
  error.clear();
  if (process_ != 0) {
    error = ErrorText(std::errc::device_or_resource_busy);
    return false;
  }
  if (program.empty()) {
    error = ErrorText(std::errc::no_such_file_or_directory);
    return false;
  }
  // A zero would cut the command line short; a quote cannot be in a file name.
  bool unsendable = HoldsZero(program) || program.find('"') != std::string::npos;
  for (const std::string& arg : args) unsendable = unsendable || HoldsZero(arg);
  if (unsendable) {
    error = ErrorText(std::errc::invalid_argument);
    return false;
  }
  std::wstring commandLine = WideFromUtf8(BuildWindowsCommandLine(program, args));
  if (commandLine.size() >= kCommandLineLimit) {
    error = ErrorText(std::errc::argument_list_too_long);
    return false;
  }
  // Naming the program file means Windows neither searches for it nor reads
  // the program's name out of the command line.
  const std::wstring application = std::filesystem::path(WideFromUtf8(program)).make_preferred().wstring();

  // The standard handles on the null device are the only handles the child
  // inherits: inheritance is switched on for the call, but limited to them.
  const TWinHandle nullInput = OpenNullDevice(GENERIC_READ);
  const TWinHandle nullOutput = OpenNullDevice(GENERIC_WRITE);
  if (!nullInput || !nullOutput) {
    error = LastWin32Error().message();
    return false;
  }
  TAttributeList attributes;
  HANDLE inherited[2] = {nullInput.get(), nullOutput.get()};
  if (attributes.get() == nullptr ||
      !::UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                   nullptr, nullptr)) {
    error = LastWin32Error().message();
    return false;
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = nullInput.get();
  startup.StartupInfo.hStdOutput = nullOutput.get();
  startup.StartupInfo.hStdError = nullOutput.get();
  startup.lpAttributeList = attributes.get();

  // The job holds the child and everything it starts; closing the last handle
  // to it ends them all, so nothing outlives this object, even when this
  // program itself is ended.
  TWinHandle job(::CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!job || !::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    error = LastWin32Error().message();
    return false;
  }

  // Suspended until it is in the job, so not even its first helper process
  // can start outside it. No window: a console program would otherwise open
  // one of its own.
  PROCESS_INFORMATION started{};
  const DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT;
  if (!::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                        &startup.StartupInfo, &started)) {
    error = LastWin32Error().message();
    return false;
  }
  TWinHandle process(started.hProcess);
  const TWinHandle thread(started.hThread);
  if (!::AssignProcessToJobObject(job.get(), process.get())) {
    error = LastWin32Error().message();
    ::TerminateProcess(process.get(), 1);
    ::WaitForSingleObject(process.get(), INFINITE);
    return false;
  }
  if (::ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    error = LastWin32Error().message();
    ::TerminateJobObject(job.get(), 1);
    ::WaitForSingleObject(process.get(), INFINITE);
    return false;
  }
  pid_ = started.dwProcessId;
  process_ = reinterpret_cast<intptr_t>(process.release());
  job_ = reinterpret_cast<intptr_t>(job.release());
  return true;
}

bool TChildProcess::Running() {
  if (process_ == 0) return false;
  if (::WaitForSingleObject(AsHandle(process_), 0) == WAIT_TIMEOUT) return true;
  // Ended (or no longer to be waited for). Closing the job ends whatever it
  // left running.
  ::CloseHandle(AsHandle(std::exchange(process_, 0)));
  ::CloseHandle(AsHandle(std::exchange(job_, 0)));
  pid_ = -1;
  return false;
}

void TChildProcess::Kill() {
  if (process_ == 0) return;
  const HANDLE process = AsHandle(std::exchange(process_, 0));
  const HANDLE job = AsHandle(std::exchange(job_, 0));
  ::TerminateJobObject(job, 1);
  ::TerminateProcess(process, 1);
  ::WaitForSingleObject(process, INFINITE);
  // The helpers in the job end asynchronously; they are waited for (a short
  // while) so that nothing of the tree is left when this returns.
  for (int poll = 0; poll < kJobEndPolls; ++poll) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                     nullptr) ||
        accounting.ActiveProcesses == 0)
      break;
    ::Sleep(kJobEndPollMs);
  }
  ::CloseHandle(process);
  ::CloseHandle(job);
  pid_ = -1;
}

bool RunningAsRoot() { return false; }

}  // namespace velmaro
