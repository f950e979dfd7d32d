/*
 * Finds how much of a UTF-8 text ends on a whole character by looking back over at most three
 * continuation bytes.
 */
#include "platform/console.hpp"

namespace velmaro {

size_t CompleteUtf8Length(std::string_view text) {
  const size_t n = text.size();
  size_t continuation = 0;
  while (continuation < 3 && continuation < n &&
         (static_cast<unsigned char>(text[n - 1 - continuation]) & 0xC0) == 0x80)
    ++continuation;
  if (continuation == n) return n;
  const auto lead = static_cast<unsigned char>(text[n - 1 - continuation]);
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  // For example, a text ending in a three-byte lead plus one continuation byte needs 3 > 2, so
  // both bytes are held back.
  return length > continuation + 1 ? n - 1 - continuation : n;
}

}  // namespace velmaro
