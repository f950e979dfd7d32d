/*
 * Reads one string value of the registry as UTF-8: the key is opened below the chosen root and
 * closed by TRegKey on return, and the value is sized, then read, again when it grew meanwhile.
 */
#include "platform/registry.hpp"

#include <windows.h>

#include <string>
#include <utility>

#include "platform/win32/wide_text.hpp"

namespace velmaro {

namespace {

// Owns one opened key; Put hands out the slot an open call fills and does not close a key already
// held.
class TRegKey {
 public:
  TRegKey() = default;
  TRegKey(const TRegKey&) = delete;
  TRegKey& operator=(const TRegKey&) = delete;
  ~TRegKey() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  HKEY* Put() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Any root other than LocalMachine reads the current user's keys.
HKEY RootKey(TRegistryRoot root) {
  return root == TRegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

}  // namespace

std::optional<std::string> ReadRegistryString(TRegistryRoot root, std::string_view key, std::string_view valueName) {
  TRegKey opened;
  if (::RegOpenKeyExW(RootKey(root), WideFromUtf8(key).c_str(), 0, KEY_QUERY_VALUE, opened.Put()) != ERROR_SUCCESS)
    return std::nullopt;
  const std::wstring name = WideFromUtf8(valueName);
  // The value may change between asking for its size and reading it; a few
  // rounds settle that.
  DWORD bytes = 0;
  for (int round = 0; round < 4; ++round) {
    if (::RegGetValueW(opened.Get(), nullptr, name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
      return std::nullopt;
    // One character more than reported, so a value stored without its zero still fits: 10 bytes
    // give 6 wide characters.
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    const LSTATUS status =
        ::RegGetValueW(opened.Get(), nullptr, name.c_str(), RRF_RT_REG_SZ, nullptr, text.data(), &got);
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) return std::nullopt;
    // RegGetValueW ends the text with a zero of its own.
    text.resize(got / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return Utf8FromWide(text);
  }
  // Four rounds that each found the value grown give no answer.
  return std::nullopt;
}

}  // namespace velmaro
