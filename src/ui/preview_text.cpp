#include "ui/preview_text.hpp"

#include <algorithm>
#include <cstddef>

namespace velmaro {

std::string PreviewText(const std::string& fullText, size_t limitBytes) {
  // A document's byte-order mark is for the programs that open the file; a
  // text box would show it as a stray character.
  const std::string text = fullText.starts_with("\xEF\xBB\xBF") ? fullText.substr(3) : fullText;
  if (text.size() <= limitBytes) return text;
  const char* const note = "; az exportált fájl a teljes szöveget tartalmazza.)";
  const size_t lastBreak = limitBytes == 0 ? std::string::npos : text.rfind('\n', limitBytes - 1);
  if (lastBreak != std::string::npos) {
    // Whole lines, their line breaks included.
    const size_t cut = lastBreak + 1;
    const auto lines = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(cut), '\n');
    return text.substr(0, cut) + "\n... (Az előnézet a szöveg első " + std::to_string(lines) + " sorát mutatja" + note;
  }
  // One line longer than the limit: its beginning, in whole UTF-8 characters.
  size_t cut = limitBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "\n\n... (Az előnézet a szöveg elejét mutatja" + note;
}

}  // namespace velmaro
