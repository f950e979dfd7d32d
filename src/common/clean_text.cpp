/*
 * Decodes one multi-byte UTF-8 sequence and accepts it only when it is well-formed and printable.
 */
#include "common/clean_text.hpp"

namespace velmaro {

size_t PrintableUtf8Length(std::string_view text, size_t pos) {
  const auto c = static_cast<unsigned char>(text[pos]);
  size_t length = 0;
  uint32_t cp = 0, minimum = 0;
  if ((c & 0xE0) == 0xC0) {
    length = 2, cp = c & 0x1Fu, minimum = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    length = 3, cp = c & 0x0Fu, minimum = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    length = 4, cp = c & 0x07u, minimum = 0x10000;
  }
  if (length == 0 || pos + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[pos + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  // For example, C0 80 decodes to 0, which is below the 0x80 minimum (overlong), and C2 80 decodes
  // to U+0080, a C1 control; both give 0.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF ||
      (cp >= 0x80 && cp <= 0x9F))
    return 0;
  return length;
}

}  // namespace velmaro
