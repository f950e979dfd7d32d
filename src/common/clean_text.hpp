#pragma once
// Text from outside (names typed on a phone, a user's code library, a project
// database) goes into documents of several kinds: the report templates, the
// plan, the KML. This is the one definition of which of its characters can be
// printed as they are, so that a name looks the same in every output.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmaro {

// U+REPLACEMENT CHARACTER, printed where a byte or a character cannot be.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

enum class TTextCharKind : uint8_t {
  Printable,  // ASCII from space to "~", or a well-formed non-ASCII character that is printable
  Space,      // TAB, LF or CR: whitespace each format treats in its own way
  Control,    // NUL, the other C0 controls and DEL (one byte)
  Broken,     // one byte that starts no printable UTF-8 sequence
};

// The length of the printable non-ASCII character at `pos` (2 to 4 bytes), or
// 0 when the byte there starts none: a stray continuation byte, a sequence cut
// short, an overlong form, a surrogate, a value beyond U+10FFFF, a C1 control,
// or U+FFFE or U+FFFF (which XML refuses). Each byte of such a sequence is
// judged again on its own, so every one of them becomes a replacement.
size_t PrintableUtf8Length(std::string_view text, size_t pos);

// Calls fn(bytes, kind) for every character of `text` in order; `bytes` is a
// view into `text`, a single byte for every kind but Printable.
template <typename Fn>
void ForEachTextChar(std::string_view text, Fn&& fn) {
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      TTextCharKind kind = TTextCharKind::Printable;
      if (c == '\t' || c == '\n' || c == '\r')
        kind = TTextCharKind::Space;
      else if (c < 0x20 || c == 0x7F)
        kind = TTextCharKind::Control;
      fn(text.substr(i, 1), kind);
      ++i;
      continue;
    }
    const size_t length = PrintableUtf8Length(text, i);
    if (length == 0) {
      fn(text.substr(i, 1), TTextCharKind::Broken);
      ++i;
    } else {
      fn(text.substr(i, length), TTextCharKind::Printable);
      i += length;
    }
  }
}

}  // namespace velmaro
