/*
 * Sends standard output and error to a console as wide characters when they are attached to one,
 * and otherwise puts the C stream into binary mode. It also gives the program's arguments in UTF-8
 * from the wide command line, and lets a thread wait for a console control event. TConsoleBuffer
 * gathers UTF-8 bytes and converts them when it flushes. TStopRequest installs the handler while
 * it exists; the handler sets a shared flag under the mutex and wakes Wait. The flag is never
 * reset, so once an event has come, every later Wait returns at once.
 */
#include "platform/console.hpp"

// windows.h first: the other Windows headers build on it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <streambuf>

#include "platform/win32/wide_text.hpp"

namespace velmaro {

namespace {

// Writes UTF-8 text to a console as wide characters. Bytes are collected until
// a flush, and a character split across two writes waits for its remaining bytes.
class TConsoleBuffer : public std::streambuf {
 public:
  explicit TConsoleBuffer(HANDLE console) : console_(console) {}

 protected:
  int_type overflow(int_type ch) override {
    if (ch != traits_type::eof()) {
      pending_.push_back(static_cast<char>(ch));
      if (pending_.size() >= 4096) Flush(false);
    }
    return traits_type::not_eof(ch);
  }
  std::streamsize xsputn(const char* data, std::streamsize count) override {
    pending_.append(data, static_cast<size_t>(count));
    if (pending_.size() >= 4096) Flush(false);
    return count;
  }
  int sync() override {
    Flush(true);
    return 0;
  }

 private:
  void Flush(bool all) {
    // Only sync passes all as true, so a trailing incomplete character is converted as it is
    // rather than kept back.
    const size_t n = all ? pending_.size() : CompleteUtf8Length(pending_);
    if (n == 0) return;
    const std::wstring wide = WideFromUtf8(std::string_view(pending_.data(), n));
    const wchar_t* p = wide.data();
    size_t left = wide.size();
    while (left > 0) {
      DWORD written = 0;
      // Each WriteConsoleW call takes at most 8192 wide characters; 20000 fully written characters
      // go out as 8192, 8192 and 3616.
      const DWORD chunk = static_cast<DWORD>(left < 8192 ? left : 8192);
      // A failed or empty write ends the loop, and the erase below still drops all n bytes, so the
      // unwritten rest is not sent again.
      if (!WriteConsoleW(console_, p, chunk, &written, nullptr) || written == 0) break;
      p += written;
      left -= written;
    }
    pending_.erase(0, n);
  }

  HANDLE console_;
  std::string pending_;
};

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

void Prepare(std::ostream& stream, FILE* file, DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (IsConsole(handle)) {
    // Lives as long as the stream that writes through it.
    static TConsoleBuffer* buffers[2] = {nullptr, nullptr};
    // Slot 0 is for output and slot 1 for any other handle. Each buffer is created once and never
    // freed, so it outlives the stream, and a second Prepare reuses it.
    TConsoleBuffer*& slot = buffers[which == STD_OUTPUT_HANDLE ? 0 : 1];
    if (slot == nullptr) slot = new TConsoleBuffer(handle);
    stream.rdbuf(slot);
  } else {
    // No "\r\n" translation: the bytes are the same as on every other system.
    std::fflush(file);
    _setmode(_fileno(file), _O_BINARY);
  }
}

std::mutex stopMutex;
std::condition_variable stopSignal;
bool stopRequested = false;

// Runs on a thread that the system starts for the event. Returning TRUE marks the event as
// handled, so no further handler is called for it.
BOOL WINAPI OnConsoleControl(DWORD) {
  {
    std::lock_guard<std::mutex> lock(stopMutex);
    stopRequested = true;
  }
  stopSignal.notify_all();
  return TRUE;
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  // Index 0 is the program and is skipped. When the wide command line cannot be split, the narrow
  // argv is used instead.
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (wide == nullptr) {
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
  }
  for (int i = 1; i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return args;
}

void PrepareStandardStreams() {
  Prepare(std::cout, stdout, STD_OUTPUT_HANDLE);
  Prepare(std::cerr, stderr, STD_ERROR_HANDLE);
}

bool IsInteractiveSession() {
  // Both input and error must be consoles; redirecting either one makes the session count as not
  // interactive.
  return IsConsole(GetStdHandle(STD_INPUT_HANDLE)) && IsConsole(GetStdHandle(STD_ERROR_HANDLE));
}

TStopRequest::TStopRequest() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

TStopRequest::~TStopRequest() { SetConsoleCtrlHandler(OnConsoleControl, FALSE); }

void TStopRequest::Wait() {
  std::unique_lock<std::mutex> lock(stopMutex);
  // The predicate guards against spurious wakeups and returns at once when the event already came.
  stopSignal.wait(lock, [] { return stopRequested; });
}

}  // namespace velmaro
