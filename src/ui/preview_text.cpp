#include "ui/preview_text.hpp"

#include <algorithm>
#include <cstddef>

namespace velmaro {

std::string PreviewText(const std::string& text, size_t limitBytes) {
  if (text.size() <= limitBytes) return text;
  size_t cut = text.rfind('\n', limitBytes);
  if (cut == std::string::npos) {
    cut = limitBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  }
  const auto lines = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(cut), '\n');
  return text.substr(0, cut) + "\n\n... (Az előnézet a szöveg első " + std::to_string(lines) +
         " sorát mutatja; az exportált fájl a teljes szöveget tartalmazza.)";
}

}  // namespace velmaro
