/*
 * Turns UTF-8 text into wide-text paths and back, the native form on Windows; backslash is the
 * separator, and either slash separates.
 */
#include "platform/path_text.hpp"

#include "platform/win32/wide_text.hpp"

namespace velmaro {

std::filesystem::path PathFromUtf8(std::string_view s) { return std::filesystem::path(WideFromUtf8(s)); }

std::string PathToUtf8(const std::filesystem::path& p) { return Utf8FromWide(p.native()); }

extern const char kPathSeparator = '\\';
extern const std::string_view kPathSeparators = "\\/";

}  // namespace velmaro
