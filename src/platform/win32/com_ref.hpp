#pragma once
// The one owner of COM interface references for all Windows code of the
// program (the platform layer and the Win32 window): one reference held,
// released on every way out.
#include <cstddef>
#include <utility>

namespace velmaro {

template <typename T>
class TComRef {
 public:
  TComRef() = default;
  // None; implicit, so that a function gives none with "return nullptr".
  TComRef(std::nullptr_t) {}
  // Takes over the reference that `p` carries, as a call's out parameter
  // hands it over.
  explicit TComRef(T* p) : p_(p) {}
  TComRef(TComRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  TComRef& operator=(TComRef&& other) noexcept {
    if (this != &other) {
      Reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  TComRef(const TComRef&) = delete;
  TComRef& operator=(const TComRef&) = delete;
  ~TComRef() { Reset(); }

  // Shares `p`: takes a reference of its own.
  static TComRef Share(T* p) {
    if (p != nullptr) p->AddRef();
    return TComRef(p);
  }

  void Reset() {
    if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For the out parameter of a call that hands over a reference.
  T** Put() {
    Reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  // Gives the reference up to the caller, who releases it.
  T* Release() { return std::exchange(p_, nullptr); }

 private:
  T* p_ = nullptr;
};

}  // namespace velmaro
