#include "common/xml_text.hpp"

#include <cstdint>

namespace velmaro {

void AppendXmlText(std::string& out, std::string_view text, const TXmlEscaping& escaping) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&quot;";
          break;
        case '\'':
          out += escaping.Apostrophe;
          break;
        case '\t':
        case '\n':
        case '\r':
          out += escaping.LineBreaksAsSpace ? ' ' : static_cast<char>(c);
          break;
        default:
          if (c < 0x20 || c == 0x7F)
            out += escaping.ControlReplacement;
          else
            out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    size_t length = 0;
    uint32_t cp = 0, minimum = 0;
    if ((c & 0xE0) == 0xC0) {
      length = 2, cp = c & 0x1Fu, minimum = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3, cp = c & 0x0Fu, minimum = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4, cp = c & 0x07u, minimum = 0x10000;
    }
    bool valid = length > 0 && i + length <= n;
    for (size_t k = 1; valid && k < length; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (b & 0x3Fu);
    }
    // Overlong forms, surrogates, non-characters XML refuses, C1 controls.
    if (valid && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF ||
                  (cp >= 0x80 && cp <= 0x9F)))
      valid = false;
    if (!valid) {
      out += kReplacement;
      ++i;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
}

}  // namespace velmaro
