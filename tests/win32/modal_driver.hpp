#pragma once
// Drives a modal loop (a dialog, a message box) from inside it: a thread timer
// that the loop itself dispatches runs the steps one after the other, each
// until it reports that it is done. Steps only post messages (clicks, keys),
// so a step never waits inside a nested loop of its own. If the steps do not
// finish in time, every dialog of the thread is cancelled so that the test
// fails instead of hanging.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <functional>
#include <utility>
#include <string>
#include <vector>

namespace velmaro::win32::testing {

class TModalDriver {
 public:
  using TStep = std::function<bool()>;

  explicit TModalDriver(std::vector<TStep> steps, std::chrono::milliseconds limit = std::chrono::seconds(20))
      : steps_(std::move(steps)), deadline_(std::chrono::steady_clock::now() + limit) {
    Current() = this;
    timer_ = ::SetTimer(nullptr, 0, 30, &TModalDriver::Tick);
  }
  ~TModalDriver() {
    if (timer_ != 0) ::KillTimer(nullptr, timer_);
    Current() = nullptr;
  }
  TModalDriver(const TModalDriver&) = delete;
  TModalDriver& operator=(const TModalDriver&) = delete;

  bool Finished() const { return next_ == steps_.size(); }
  bool TimedOut() const { return timedOut_; }

 private:
  static TModalDriver*& Current() {
    thread_local TModalDriver* current = nullptr;
    return current;
  }

  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    TModalDriver* self = Current();
    if (self == nullptr || self->running_ || self->Finished()) return;
    self->running_ = true;
    if (std::chrono::steady_clock::now() > self->deadline_) {
      self->timedOut_ = true;
      self->next_ = self->steps_.size();
      CancelThreadDialogs();
    } else if (self->steps_[self->next_]()) {
      ++self->next_;
    }
    self->running_ = false;
  }

  static void CancelThreadDialogs() {
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM) -> BOOL {
          ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
          return TRUE;
        },
        0);
  }

  std::vector<TStep> steps_;
  size_t next_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  UINT_PTR timer_ = 0;
  bool running_ = false;
  bool timedOut_ = false;
};

inline std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  return name;
}

inline std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The visible dialog windows (class "#32770") of this thread, topmost first.
inline std::vector<HWND> ThreadDialogs() {
  std::vector<HWND> dialogs;
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND window, LPARAM found) -> BOOL {
        if (::IsWindowVisible(window) && ClassOf(window) == L"#32770") {
          reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&dialogs));
  return dialogs;
}

// The texts of a window's children, in their order.
inline std::vector<std::wstring> ChildTexts(HWND window) {
  std::vector<std::wstring> texts;
  ::EnumChildWindows(
      window,
      [](HWND child, LPARAM found) -> BOOL {
        reinterpret_cast<std::vector<std::wstring>*>(found)->push_back(TextOf(child));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// A click the way the user makes it, delivered by the modal loop.
inline void PostClick(HWND dialog, int buttonId) { ::PostMessageW(::GetDlgItem(dialog, buttonId), BM_CLICK, 0, 0); }

}  // namespace velmaro::win32::testing
