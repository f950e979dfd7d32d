#include "platform/path_text.hpp"

namespace velmaro {

// POSIX names are bytes; the program's are UTF-8 already.
std::filesystem::path PathFromUtf8(std::string_view s) {
  return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

std::string PathToUtf8(const std::filesystem::path& p) {
  const std::u8string text = p.u8string();
  return std::string(text.begin(), text.end());
}

extern const char kPathSeparator = '/';
extern const std::string_view kPathSeparators = "/";

}  // namespace velmaro
