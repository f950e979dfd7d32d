/*
 * Holds the text helpers: ASCII case mapping and trimming, case-blind search and hashing, line and
 * comma-field splitting, and a Windows-style ordering of file names. Names are compared along one
 * path: CompareNamePaths cuts both paths at '/' and hands each pair of segments to
 * CompareFileNames. CompareFileNames builds a key for each with FileNameKey, which is Utf16Units
 * with folding. Utf16Units decodes the UTF-8 and sends each BMP unit through FileNameUpcase's
 * range table. SplitCommaFields keeps the pos/more state that NextCommaField moves forward one
 * field per call.
 */
#include "common/text.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace velmaro {

std::string ToLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToLowerAscii(c);
  return out;
}

std::string ToUpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToUpperAscii(c);
  return out;
}

std::string_view TrimLeftView(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && IsBlank(s[b])) ++b;
  return s.substr(b);
}

std::string_view TrimRightView(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && IsBlank(s[e - 1])) --e;
  return s.substr(0, e);
}

std::string_view TrimView(std::string_view s) { return TrimRightView(TrimLeftView(s)); }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
  return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

size_t FindNoCase(std::string_view haystack, std::string_view needle, size_t from) {
  // An empty needle is found at `from` itself, so from == haystack.size() returns that size; a
  // larger `from` gives npos.
  if (needle.empty()) return from <= haystack.size() ? from : std::string_view::npos;
  if (needle.size() > haystack.size()) return std::string_view::npos;
  // Testing i + needle.size() instead of subtracting avoids unsigned underflow, and a `from` past
  // the end makes the loop never run.
  for (size_t i = from; i + needle.size() <= haystack.size(); ++i)
    if (EqualsNoCase(haystack.substr(i, needle.size()), needle)) return i;
  return std::string_view::npos;
}

uint64_t HashNoCase(std::string_view s) {
  uint64_t h = 14695981039346656037ull;
  for (char c : s) {
    h ^= static_cast<unsigned char>(ToLowerAscii(c));
    h *= 1099511628211ull;
  }
  return h;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  ForEachLine(text, [&](std::string_view line) { lines.push_back(line); });
  return lines;
}

bool NextCommaField(std::string_view text, size_t& pos, bool& more, std::string& field) {
  field.clear();
  if (!more) return false;
  const size_t n = text.size();
  // A quoted part has its quotes dropped and each doubled quote kept as one. An unclosed quote
  // runs to the end of the text. For example, "a""b"x,c gives the field a"bx and leaves pos at c.
  if (pos < n && text[pos] == '"') {
    ++pos;
    while (pos < n) {
      if (text[pos] == '"') {
        if (pos + 1 < n && text[pos + 1] == '"') {
          field += '"';
          pos += 2;
          continue;
        }
        ++pos;  // closing quote
        break;
      }
      field += text[pos++];
    }
  }
  // The search starts after the closing quote, so a comma inside the quotes never splits the
  // field.
  const size_t comma = text.find(',', pos);
  if (comma == std::string_view::npos) {
    field.append(text.substr(pos));
    pos = n;
    more = false;
  } else {
    field.append(text.substr(pos, comma - pos));
    pos = comma + 1;
  }
  return true;
}

std::vector<std::string> SplitCommaFields(std::string_view text) {
  std::vector<std::string> fields;
  size_t pos = 0;
  // For "a," the first call stops at pos 2 with `more` still true. The next call finds no comma,
  // appends an empty field and clears `more`, so the result is "a" and "".
  bool more = !text.empty();
  std::string field;
  while (NextCommaField(text, pos, more, field)) fields.push_back(field);
  return fields;
}

size_t Utf8Length(std::string_view s) {
  size_t count = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  // find with an empty pattern would match at every position and never move on, so the text is
  // returned unchanged instead.
  if (from.empty()) return std::string(s);
  size_t pos = 0;
  while (true) {
    size_t hit = s.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(s.substr(pos));
  return out;
}

std::string IntToStr(int64_t value) {
  // The longest value, the minimum int64 with its sign, is 20 characters, so 24 bytes always
  // suffice.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

namespace {

// A unit in [First, Last] whose distance from First is a multiple of Step maps to unit + Delta.
// FileNameUpcase needs the entries sorted by First and Step nonzero, and it tries only the last
// entry starting at or before the unit.
struct TUpcaseRange {
  char16_t First;
  char16_t Last;
  uint8_t Step;
  int32_t Delta;
};

constexpr TUpcaseRange kUpcaseRanges[] = {
#include "common/file_name_upcase.inc"
};

// The code units of UTF-8 text as UTF-16; `fold` maps each through the table.
std::u16string Utf16Units(std::string_view s, bool fold) {
  std::u16string out;
  out.reserve(s.size());
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto continuation = [&](size_t i) { return i < s.size() && (byte(i) & 0xC0) == 0x80; };
  // Each invalid byte becomes U+FFFD and uses up one byte. For example, 0xC3 followed by '(' gives
  // U+FFFD, then '('.
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = byte(i);
    char32_t code = 0xFFFD;
    size_t length = 1;
    if (b < 0x80) {
      code = b;
    } else if (b >= 0xC2 && b <= 0xDF && continuation(i + 1)) {
      code = ((b & 0x1Fu) << 6) | (byte(i + 1) & 0x3Fu);
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF && continuation(i + 1) && continuation(i + 2)) {
      const char32_t c = ((b & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu);
      // Overlong forms and surrogates are not UTF-8.
      if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
        code = c;
        length = 3;
      }
    } else if (b >= 0xF0 && b <= 0xF4 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3)) {
      const char32_t c =
          ((b & 0x07u) << 18) | ((byte(i + 1) & 0x3Fu) << 12) | ((byte(i + 2) & 0x3Fu) << 6) | (byte(i + 3) & 0x3Fu);
      // This rejects overlong four-byte forms and values past U+10FFFF, such as those after an F4
      // 90 start.
      if (c >= 0x10000 && c <= 0x10FFFF) {
        code = c;
        length = 4;
      }
    }
    i += length;
    // For example, U+1F600 minus 0x10000 is 0xF600, which gives the pair D83D (0xF600 >> 10 =
    // 0x3D) and DE00 (0xF600 & 0x3FF = 0x200).
    if (code >= 0x10000) {
      // Outside the BMP: a surrogate pair, which the table leaves alone.
      out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      const auto unit = static_cast<char16_t>(code);
      out += fold ? FileNameUpcase(unit) : unit;
    }
  }
  return out;
}

// Reduces compare results, which promise only a sign, to -1, 0 or 1.
int Sign(int value) { return (value > 0) - (value < 0); }

int CompareUnits(const std::u16string& a, const std::u16string& b) { return Sign(a.compare(b)); }

}  // namespace

char16_t FileNameUpcase(char16_t unit) {
  if (unit < 0x80) return static_cast<char16_t>(unit >= 'a' && unit <= 'z' ? unit - 32 : unit);
  // The last range that starts at or before the unit.
  const auto after = std::upper_bound(std::begin(kUpcaseRanges), std::end(kUpcaseRanges), unit,
                                      [](char16_t u, const TUpcaseRange& r) { return u < r.First; });
  if (after == std::begin(kUpcaseRanges)) return unit;
  const TUpcaseRange& range = *std::prev(after);
  // With Step 2, only every other unit from First changes; units between them stay as they are.
  if (unit > range.Last || (unit - range.First) % range.Step != 0) return unit;
  return static_cast<char16_t>(unit + range.Delta);
}

std::u16string FileNameKey(std::string_view name) { return Utf16Units(name, true); }

int CompareFileNames(std::string_view a, std::string_view b) { return CompareUnits(FileNameKey(a), FileNameKey(b)); }

int CompareNamePaths(std::string_view a, std::string_view b) {
  size_t ia = 0, ib = 0;
  while (true) {
    // find returns npos for the last segment, and min clamps it to the path's size.
    const size_t ea = std::min(a.find('/', ia), a.size());
    const size_t eb = std::min(b.find('/', ib), b.size());
    if (const int c = CompareFileNames(a.substr(ia, ea - ia), b.substr(ib, eb - ib)); c != 0) return c;
    const bool aEnds = ea == a.size(), bEnds = eb == b.size();
    if (aEnds || bEnds) {
      // For example, "a" against "a/b": the first segments match and only "a" ends, so it sorts
      // first.
      if (aEnds != bEnds) return aEnds ? -1 : 1;  // a folder's own entry before what lies inside a namesake
      break;
    }
    ia = ea + 1;
    ib = eb + 1;
  }
  // Names that fold equal, such as "A" and "a", are ordered by their raw units. Bytes decide last,
  // for example "\xFF" against "\xFE", which both decode to U+FFFD.
  if (const int c = CompareUnits(Utf16Units(a, false), Utf16Units(b, false)); c != 0) return c;
  return Sign(a.compare(b));
}

}  // namespace velmaro
