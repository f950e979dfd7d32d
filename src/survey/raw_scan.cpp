/*
 * Character-based slicing of UTF-8 text, with an ASCII shortcut that indexes bytes directly, and
 * an integer reading built on that slicing.
 */
#include "survey/raw_scan.hpp"

namespace velmaro::raw_scan {

namespace {

// Every byte that is not a continuation byte (10xxxxxx) starts a character, ASCII included.
bool IsUtf8Lead(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

}  // namespace

bool IsAscii(std::string_view s) {
  unsigned char any = 0;
  // Any byte with its high bit set leaves that bit in the OR.
  for (char c : s) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

std::string_view CopyChars(std::string_view s, bool ascii, size_t first, size_t count) {
  // A first of 0 wraps around and yields empty.
  if (ascii) return first - 1 < s.size() ? s.substr(first - 1, count) : std::string_view();
  size_t begin = npos;
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsUtf8Lead(s[i]) && ++chars == first) {
      begin = i;
      break;
    }
  }
  if (begin == npos || count == 0) return {};
  // For "añb", first 2, count 1: begin is 1, and end passes ñ's continuation byte, stopping at 3.
  size_t end = begin + 1;
  size_t taken = 1;
  for (; end < s.size(); ++end) {
    if (IsUtf8Lead(s[end])) {
      if (taken == count) break;
      ++taken;
    }
  }
  return s.substr(begin, end - begin);
}

int32_t CharsAsInt(std::string_view s, bool ascii, size_t first, size_t count) {
  int32_t value = 0;
  if (!ParseInt32(TrimBlanks(CopyChars(s, ascii, first, count)), value)) value = 0;
  return value;
}

}  // namespace velmaro::raw_scan
