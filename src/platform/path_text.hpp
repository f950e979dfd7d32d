#pragma once
// Paths as the program's UTF-8 text, and the separators of local paths: the
// parts of path handling that differ between the systems.
#include <filesystem>
#include <string>
#include <string_view>

namespace velmaro {

// A UTF-8 path string as a path, and back. Through the program's own
// conversion, so that the text is taken as UTF-8 on every system: a plain
// std::string would be read in the ANSI code page on Windows and lose every
// letter outside it. Windows names are UTF-16, and the library's conversion
// throws on what does not convert; there a broken UTF-8 sequence (a name from
// outside) and an unpaired surrogate (possible in a Windows name) become
// U+FFFD instead.
std::filesystem::path PathFromUtf8(std::string_view s);
std::string PathToUtf8(const std::filesystem::path& p);

// The separator of local paths as the system writes them: "\" on Windows,
// "/" elsewhere. Windows takes "/" as well, so there both count.
extern const char kPathSeparator;
extern const std::string_view kPathSeparators;

}  // namespace velmaro
