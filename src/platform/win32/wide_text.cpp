#include "platform/win32/wide_text.hpp"

#include <windows.h>

#include <cstdint>

namespace velmaro {

namespace {

// The classic limit is MAX_PATH (260) with its terminating zero; a folder
// must leave room for an 8.3 name (12) inside it, so CreateDirectoryW stops
// earlier than the file functions do.
constexpr size_t kPlainPathLimit = MAX_PATH - 12;

bool HasPrefix(std::wstring_view text, std::wstring_view prefix) { return text.substr(0, prefix.size()) == prefix; }

constexpr uint32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace

std::wstring WideFromUtf8(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80                      ? 1
                          : (lead >= 0xC2 && lead <= 0xDF) ? 2
                          : (lead >= 0xE0 && lead <= 0xEF) ? 3
                          : (lead >= 0xF0 && lead <= 0xF4) ? 4
                                                           : 0;
    bool whole = length > 0 && i + length <= text.size();
    for (size_t k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (whole && length > 2) {
      // Overlong forms, surrogates and values past U+10FFFF.
      const auto second = static_cast<unsigned char>(text[i + 1]);
      whole = !(lead == 0xE0 && second < 0xA0) && !(lead == 0xED && second > 0x9F) &&
              !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second > 0x8F);
    }
    if (!whole) {
      // Each byte of a broken sequence on its own, the same on every Windows
      // version (the system's own conversion counts them differently).
      wide.push_back(kReplacement);
      ++i;
      continue;
    }
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (code < 0x10000) {
      wide.push_back(static_cast<wchar_t>(code));
    } else {
      code -= 0x10000;
      wide.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
      wide.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
    }
    i += length;
  }
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto code = static_cast<uint32_t>(static_cast<uint16_t>(text[i]));
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size()) {
      const auto low = static_cast<uint32_t>(static_cast<uint16_t>(text[i + 1]));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (code >= 0xD800 && code <= 0xDFFF) code = kReplacement;
    AppendUtf8(utf8, code);
  }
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
