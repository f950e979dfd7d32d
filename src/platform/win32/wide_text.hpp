#pragma once
// Text at the edge to the Windows API: the program keeps every string in
// UTF-8, Windows takes and gives UTF-16 (the ...W functions). The one
// conversion of the program, for paths (platform/path_text.hpp), the platform
// layer and the Win32 window alike.
#include <filesystem>
#include <string>
#include <string_view>

namespace velmaro {

// UTF-8 to UTF-16. Each byte of a broken UTF-8 sequence (cut short, overlong,
// a surrogate, past U+10FFFF) becomes U+FFFD instead of failing,
// so a bad name from outside still reaches the system as a (wrong, but
// harmless) name and fails there.
std::wstring WideFromUtf8(std::string_view text);

// UTF-16 to UTF-8. An unpaired surrogate (possible in Windows file names)
// becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view text);

// `path` in the form the ...W file functions take whatever its length: an
// absolute path past the classic length limit gets the "\\?\" prefix
// ("\\?\UNC\" for a network share), which lifts the limit but also switches
// off the system's own clean-up of the name, so it is done here (separators
// made backslashes, "." and ".." resolved). A relative path that long is made
// absolute first. Shorter paths go as they are.
std::wstring ExtendedPath(const std::filesystem::path& path);

}  // namespace velmaro
