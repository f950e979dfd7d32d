#include "platform/win32/wide_text.hpp"

#include <windows.h>

#include <climits>

namespace velmaro {

namespace {

// The classic limit is MAX_PATH (260) with its terminating zero; a folder
// must leave room for an 8.3 name (12) inside it, so CreateDirectoryW stops
// earlier than the file functions do.
constexpr size_t kPlainPathLimit = MAX_PATH - 12;

bool HasPrefix(std::wstring_view text, std::wstring_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) return std::wstring();
  // Longer texts would not fit the API's int lengths; nothing in this program
  // comes near, but a huge name from outside must not wrap around.
  if (text.size() > static_cast<size_t>(INT_MAX)) text = text.substr(0, INT_MAX);
  const int length = static_cast<int>(text.size());
  const int needed = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (needed <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(needed), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), needed);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return std::string();
  if (text.size() > static_cast<size_t>(INT_MAX / 3)) text = text.substr(0, INT_MAX / 3);
  const int length = static_cast<int>(text.size());
  const int needed = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return std::string();
  std::string utf8(static_cast<size_t>(needed), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), needed, nullptr, nullptr);
  return utf8;
}

std::wstring ExtendedPath(const std::filesystem::path& path) {
  std::wstring plain = path.wstring();
  if (plain.size() < kPlainPathLimit) return plain;
  // Already in a device or extended form: the caller meant it exactly.
  if (HasPrefix(plain, L"\\\\?\\") || HasPrefix(plain, L"\\\\.\\") || HasPrefix(plain, L"//?/") ||
      HasPrefix(plain, L"//./"))
    return plain;
  // A share (\\server\share\...) takes the UNC form of the prefix.
  const bool share =
      plain.size() > 2 && (plain[0] == L'\\' || plain[0] == L'/') && (plain[1] == L'\\' || plain[1] == L'/');
  std::filesystem::path full = path;
  if (!share && !full.is_absolute()) {
    std::error_code ec;
    full = std::filesystem::absolute(path, ec);
    if (ec) return plain;
  }
  full = full.lexically_normal();
  full.make_preferred();
  std::wstring normal = full.wstring();
  if (share) {
    // The clean-up may have dropped one of the two leading separators.
    while (!normal.empty() && normal.front() == L'\\') normal.erase(0, 1);
    return L"\\\\?\\UNC\\" + normal;
  }
  // Only a path with a drive can take the prefix; a rooted path without one
  // ("\folder") is left for the system to resolve.
  if (normal.size() < 3 || normal[1] != L':') return normal;
  return L"\\\\?\\" + normal;
}

}  // namespace velmaro
