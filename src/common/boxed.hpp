#pragma once
// A value that most objects of a kind never have, kept on the heap so that
// the objects without it pay only for a pointer. Copied by value, like
// std::optional; moving leaves the source empty.
#include <memory>
#include <utility>

namespace velmaro {

template <class T>
class TBoxed {
 public:
  TBoxed() = default;
  TBoxed(const TBoxed& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  TBoxed(TBoxed&&) noexcept = default;
  TBoxed& operator=(const TBoxed& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
  }
  TBoxed& operator=(TBoxed&&) noexcept = default;
  ~TBoxed() = default;

  explicit operator bool() const { return value_ != nullptr; }
  const T* get() const { return value_.get(); }
  T* get() { return value_.get(); }
  // The value, made (value-initialised) on first use.
  T& emplace() {
    if (!value_) value_ = std::make_unique<T>();
    return *value_;
  }
  void reset() { value_.reset(); }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace velmaro
