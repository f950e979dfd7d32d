#pragma once
// Windows test helper: whether two paths name the same folder.
#include <windows.h>

#include <filesystem>
#include <string>

namespace velmaro::test {

// The same folder, however the trailing separator and letter case are written
// (std::filesystem::equivalent under mingw does not match them here).
inline bool SamePlace(const std::filesystem::path& a, const std::filesystem::path& b) {
  auto key = [](const std::filesystem::path& p) {
    std::wstring text = p.lexically_normal().wstring();
    while (text.size() > 3 && (text.back() == L'\\' || text.back() == L'/')) text.pop_back();
    return text;
  };
  return ::CompareStringOrdinal(key(a).c_str(), -1, key(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace velmaro::test
