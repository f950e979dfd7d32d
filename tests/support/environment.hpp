#pragma once
// Setting environment variables from tests, the same way on every system.
#include <cstdlib>
#include <optional>
#include <string>

#ifdef _WIN32
#include "platform/win32/wide_text.hpp"
#endif

namespace velmaro::test {

inline std::optional<std::string> GetEnv(const char* name) {
#ifdef _WIN32
  const wchar_t* value = _wgetenv(WideFromUtf8(name).c_str());
  if (value == nullptr) return std::nullopt;
  return Utf8FromWide(value);
#else
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
#endif
}

// `value` UTF-8; nullopt removes the variable.
inline void SetEnv(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
  // An empty value removes a variable on Windows as well.
  _wputenv_s(WideFromUtf8(name).c_str(), value ? WideFromUtf8(*value).c_str() : L"");
#else
  if (value)
    ::setenv(name, value->c_str(), 1);
  else
    ::unsetenv(name);
#endif
}

// Sets (or with nullopt removes) an environment variable for one scope.
class TScopedEnv {
 public:
  TScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name), old_(GetEnv(name)) {
    SetEnv(name, value);
  }
  TScopedEnv(const char* name, const char* value)
      : TScopedEnv(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt) {}
  ~TScopedEnv() { SetEnv(name_.c_str(), old_); }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace velmaro::test
