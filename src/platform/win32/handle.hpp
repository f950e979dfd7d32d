/*
 * Owns one Windows handle and can only be moved. It closes the handle when destroyed or reset, and
 * a moved-from object is left empty.
 */
#pragma once
// A Windows handle closed on every way out.
#include <windows.h>

#include <utility>

namespace velmaro {

class TWinHandle {
 public:
  TWinHandle() = default;
  // INVALID_HANDLE_VALUE, which CreateFileW returns on failure, is stored as null, so operator
  // bool gives one test for both failure values.
  explicit TWinHandle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~TWinHandle() { Reset(); }
  TWinHandle(TWinHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  TWinHandle& operator=(TWinHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  TWinHandle(const TWinHandle&) = delete;
  TWinHandle& operator=(const TWinHandle&) = delete;

  explicit operator bool() const { return handle_ != nullptr; }
  HANDLE get() const { return handle_; }
  // Gives up ownership; the caller must close the returned handle.
  HANDLE release() { return std::exchange(handle_, nullptr); }
  void Reset() {
    if (handle_ != nullptr) ::CloseHandle(std::exchange(handle_, nullptr));
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace velmaro
