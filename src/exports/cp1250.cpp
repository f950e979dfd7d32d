/*
 * Maps code points to single code page bytes through a small table and decodes UTF-8 by hand, one
 * lead byte at a time. Each character yields at most one byte, so the output can be written into a
 * buffer no longer than the input.
 */
#include "exports/cp1250.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace velmaro {

namespace {

struct TLetterByte {
  uint32_t CodePoint;
  unsigned char Byte;
};

constexpr std::array<TLetterByte, 18> kHungarianLetters{{
    {0x00C1, 0xC1},
    {0x00E1, 0xE1},  // Á á
    {0x00C9, 0xC9},
    {0x00E9, 0xE9},  // É é
    {0x00CD, 0xCD},
    {0x00ED, 0xED},  // Í í
    {0x00D3, 0xD3},
    {0x00F3, 0xF3},  // Ó ó
    {0x00D6, 0xD6},
    {0x00F6, 0xF6},  // Ö ö
    {0x0150, 0xD5},
    {0x0151, 0xF5},  // Ő ő
    {0x00DA, 0xDA},
    {0x00FA, 0xFA},  // Ú ú
    {0x00DC, 0xDC},
    {0x00FC, 0xFC},  // Ü ü
    {0x0170, 0xDB},
    {0x0171, 0xFB},  // Ű ű
}};

}  // namespace

char CodePointToCp1250(uint32_t codePoint) {
  if (codePoint < 0x80) return static_cast<char>(codePoint);
  for (const TLetterByte& letter : kHungarianLetters)
    if (letter.CodePoint == codePoint) return static_cast<char>(letter.Byte);
  return '?';
}

std::string Utf8ToCp1250(std::string_view utf8) {
  // Sized to the input, which is enough because each character uses at least one input byte and
  // gives at most one; the resize then trims to what was written.
  std::string out(utf8.size(), '\0');
  out.resize(static_cast<size_t>(Utf8ToCp1250To(out.data(), utf8) - out.data()));
  return out;
}

char* Utf8ToCp1250To(char* out, std::string_view utf8) {
  const size_t n = utf8.size();
  size_t i = 0;
  auto at = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(utf8[k])); };
  while (i < n) {
    const uint32_t b0 = at(i);
    if (b0 < 0x80) {
      // A run of ASCII goes over in one piece.
      size_t end = i + 1;
      while (end < n && at(end) < 0x80) ++end;
      out = std::copy(utf8.data() + i, utf8.data() + end, out);
      i = end;
    } else if ((b0 & 0xE0) == 0xC0) {
      if (n - i >= 2) {
        *out++ = CodePointToCp1250(((b0 & 0x1F) << 6) | (at(i + 1) & 0x3F));
        i += 2;
      } else {
        i += 1;
      }
    } else if ((b0 & 0xF0) == 0xE0) {
      if (n - i >= 3) {
        *out++ = CodePointToCp1250(((b0 & 0x0F) << 12) | ((at(i + 1) & 0x3F) << 6) | (at(i + 2) & 0x3F));
        i += 3;
      } else {
        i += 1;
      }
    } else if ((b0 & 0xF8) == 0xF0) {
      if (n - i >= 4) {
        *out++ = '?';
        i += 4;
      } else {
        i += 1;
      }
    } else {
      i += 1;  // stray continuation byte or 0xF8..0xFF
    }
  }
  return out;
}

}  // namespace velmaro
