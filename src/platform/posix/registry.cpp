/*
 * On POSIX systems no registry exists, so every read yields nullopt.
 */
#include "platform/registry.hpp"

namespace velmaro {

std::optional<std::string> ReadRegistryString(TRegistryRoot, std::string_view, std::string_view) {
  return std::nullopt;
}

}  // namespace velmaro
