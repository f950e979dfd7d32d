#pragma once
// Text helpers shared by every reader. Text is UTF-8 throughout; "no case"
// comparisons fold ASCII letters only, as names on devices and in files are
// compared that way.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmaro {

inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
inline char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string ToLowerAscii(std::string_view s);
std::string ToUpperAscii(std::string_view s);

// Removes characters with codes up to 32 at both ends (or one end).
std::string_view TrimView(std::string_view s);
std::string_view TrimLeftView(std::string_view s);
std::string_view TrimRightView(std::string_view s);
inline std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);
bool EndsWithNoCase(std::string_view s, std::string_view suffix);
size_t FindNoCase(std::string_view haystack, std::string_view needle, size_t from = 0);

// FNV-1a over the ASCII-lower-cased bytes; equal under EqualsNoCase gives equal hashes.
uint64_t HashNoCase(std::string_view s);

struct NoCaseHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return static_cast<size_t>(HashNoCase(s)); }
};
struct NoCaseEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return EqualsNoCase(a, b); }
};

// Calls fn(line) for every line of the text; lines end at CR, LF or CR LF. A
// final line without a break counts; a break at the very end adds no empty line.
template <typename Fn>
void ForEachLine(std::string_view text, Fn&& fn) {
  size_t pos = 0;
  const size_t n = text.size();
  while (pos < n) {
    size_t end = pos;
    while (end < n && text[end] != '\n' && text[end] != '\r') ++end;
    fn(text.substr(pos, end - pos));
    if (end < n && text[end] == '\r' && end + 1 < n && text[end + 1] == '\n') ++end;
    pos = end + 1;
  }
}

std::vector<std::string_view> SplitLines(std::string_view text);

// Positional comma fields: the text is split at every comma; a field that begins
// with a double quote runs to its closing quote, a doubled quote inside standing
// for one quote (text after the closing quote up to the comma is kept). A comma
// at the end yields a last, empty field. An empty text has no fields.
std::vector<std::string> SplitCommaFields(std::string_view text);

// The same fields one at a time, for readers that need only the first few:
// reads the field at `pos` into `field` and moves past its comma. `more` starts
// true for a non-empty text and turns false after the last field; returns false
// when no field is left.
bool NextCommaField(std::string_view text, size_t& pos, bool& more, std::string& field);

// Number of Unicode characters of UTF-8 text: bytes of the form 10xxxxxx are
// continuation bytes and are not counted.
size_t Utf8Length(std::string_view s);

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);

// The number as decimal text.
std::string IntToStr(int64_t value);

// File names as Windows file systems compare them: each UTF-16 code unit of
// the name goes through one fixed upper-case table (full Unicode, not only
// A-Z, but one unit at a time: "ß" has no capital of its own and a letter
// outside the BMP stays as it is), and the results are compared unit by unit.
// Names that compare equal are one name on Windows, so this decides whether
// two outputs would land on the same file, the same way on every system. A
// byte that is not part of valid UTF-8 counts as U+FFFD.
char16_t FileNameUpcase(char16_t unit);
std::u16string FileNameKey(std::string_view name);
// <0, 0 or >0: the order in which a Windows folder lists the names.
int CompareFileNames(std::string_view a, std::string_view b);
inline bool EqualsFileName(std::string_view a, std::string_view b) { return CompareFileNames(a, b) == 0; }

// A total order of relative paths ("2024/site1"): segment by segment as
// CompareFileNames, so a folder's entries come in the order a walk through
// Windows folders meets them; paths that are one name on Windows then by
// their UTF-16 code units, and by their bytes last, so no two different
// paths are ever equal.
int CompareNamePaths(std::string_view a, std::string_view b);

}  // namespace velmaro
