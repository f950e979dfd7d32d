/*
 * Walks the text one character at a time through ForEachTextChar and appends each in escaped form;
 * the reported kind picks a replacement, a kept or blanked break, or the markup checks below.
 */
#include "common/xml_text.hpp"

#include "common/clean_text.hpp"

namespace velmaro {

void AppendXmlText(std::string& out, std::string_view text, const TXmlEscaping& escaping) {
  ForEachTextChar(text, [&](std::string_view bytes, TTextCharKind kind) {
    switch (kind) {
      case TTextCharKind::Broken:
        out += kReplacementCharacter;
        return;
      case TTextCharKind::Control:
        out += escaping.ControlReplacement;
        return;
      case TTextCharKind::Space:
        out += escaping.LineBreaksAsSpace ? std::string_view(" ") : bytes;
        return;
      case TTextCharKind::Printable:
        break;
    }
    // Only printable characters get here; a multi-byte one never begins with one of these ASCII
    // bytes, so it falls to the default and is copied whole.
    switch (bytes.front()) {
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
      default:
        out += bytes;
    }
  });
}

}  // namespace velmaro
