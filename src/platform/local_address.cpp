#include "platform/local_address.hpp"

namespace velmaro {

std::string FormatIPv4(const std::array<uint8_t, 4>& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += '.';
    text += std::to_string(bytes[i]);
  }
  return text;
}

}  // namespace velmaro
