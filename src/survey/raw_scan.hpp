#pragma once
// The scanning under the .raw and .rw5 readers: a file or a text cut into
// pieces of whole lines, the lines of a piece found 64 bytes at a time, and
// tags and numbers read eight bytes at a time. Every piece is followed by kPad
// readable bytes, so the helpers may load whole words at the end of a line.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/file_io.hpp"
#include "common/number_format.hpp"

namespace velmaro::raw_scan {

inline constexpr size_t npos = std::string_view::npos;

// Every piece of text handed to the line readers is followed by at least this
// many readable bytes, so that they may load whole 8- and 16-byte words at the
// end of a line; what lies past the line is never used.
inline constexpr size_t kPad = 64;
inline constexpr size_t kPiece = size_t{128} << 10;

// Bit i set where block[i] is CR or LF, for the 64 bytes at `block` (all of
// which must be readable).
inline uint64_t BreakMask64(const char* block) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  uint64_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k));
    const auto bits =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf))));
    mask |= uint64_t{bits} << (16 * k);
  }
  return mask;
#else
  uint64_t mask = 0;
  for (int i = 0; i < 64; ++i)
    if (block[i] == '\r' || block[i] == '\n') mask |= uint64_t{1} << i;
  return mask;
#endif
}

// Calls fn(line) for every non-empty line of a piece; lines end at CR, LF or
// CR LF. Both readers skip empty lines, so every CR and every LF can simply end
// a line: the empty "line" between CR and LF is never passed on. The line
// breaks of 64 bytes are found at once and then taken bit by bit. The piece
// must be followed by kPad readable bytes.
template <typename Fn>
void ForEachLineFast(std::string_view piece, Fn&& fn) {
  const char* const d = piece.data();
  const size_t n = piece.size();
  size_t start = 0;
  for (size_t block = 0; block < n; block += 64) {
    uint64_t mask = BreakMask64(d + block);
    if (n - block < 64) mask &= (uint64_t{1} << (n - block)) - 1;
    for (; mask != 0; mask &= mask - 1) {
      const size_t end = block + static_cast<size_t>(__builtin_ctzll(mask));
      if (end > start) fn(std::string_view(d + start, end - start));
      start = end + 1;
    }
  }
  if (start < n) fn(std::string_view(d + start, n - start));
}

// Offset just past the last CR or LF of text[from, end), or npos.
inline size_t EndOfLastLine(const char* text, size_t from, size_t end) {
  while (end > from) {
    const char c = text[end - 1];
    if (c == '\r' || c == '\n') return end;
    --end;
  }
  return npos;
}

// A file is parsed in pieces of whole lines that stay in the cache, the way
// `wc -l` reads: holding a file of hundreds of megabytes in fresh memory
// would cost more in page faults than the parse itself. fn(piece) gets the
// lines in file order; a piece ends right after a line break, the last one at
// the end of the file. A CR LF split between two pieces leaves an empty line
// at the start of the second, which both readers skip like every empty line.
// A line longer than the buffer grows it.
// At most `limit` bytes are read.
template <typename Fn>
void ForEachFilePiece(TFileReader& reader, uint64_t limit, Fn&& fn) {
  size_t capacity = kPiece;
  // Not zero-filled as a whole: the line readers look at no more than kPad
  // bytes past the data read, and those are cleared after every read.
  std::unique_ptr<char[]> buffer(new char[capacity + kPad]);
  size_t kept = 0;  // the start of an unfinished line, moved to the front
  while (true) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(capacity - kept, limit));
    const size_t got = want == 0 ? 0 : reader.Read(buffer.get() + kept, want);
    limit -= got;
    // Whatever a line reader may look at past the data read is defined.
    std::memset(buffer.get() + kept + got, 0, kPad);
    if (got == 0) {
      if (kept != 0) fn(std::string_view(buffer.get(), kept));
      return;
    }
    const size_t filled = kept + got;
    const size_t cut = EndOfLastLine(buffer.get(), kept, filled);
    if (cut == npos) {
      kept = filled;
      if (kept == capacity) {
        std::unique_ptr<char[]> bigger(new char[2 * capacity + kPad]);
        std::memcpy(bigger.get(), buffer.get(), kept);
        buffer = std::move(bigger);
        capacity *= 2;
      }
      continue;
    }
    fn(std::string_view(buffer.get(), cut));
    kept = filled - cut;
    std::memmove(buffer.get(), buffer.get() + cut, kept);
  }
}

// Text already in memory, in pieces of whole lines. The end of the text is
// copied into a padded buffer so that its last piece too is followed by kPad
// readable bytes.
template <typename Fn>
void ForEachTextPiece(std::string_view text, Fn&& fn) {
  while (text.size() > kPiece + kPad) {
    size_t cut = EndOfLastLine(text.data(), 0, kPiece);
    if (cut == npos) {
      cut = kPiece;
      while (cut < text.size() && text[cut] != '\r' && text[cut] != '\n') ++cut;
      if (cut < text.size()) ++cut;
    }
    if (text.size() - cut < kPad) break;
    fn(text.substr(0, cut));
    text.remove_prefix(cut);
  }
  std::vector<char> last(text.begin(), text.end());
  last.resize(text.size() + kPad);
  fn(std::string_view(last.data(), text.size()));
}

inline bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}

inline bool IsBlankChar(char c) { return static_cast<unsigned char>(c) <= 32; }

// TrimView, inlined: it runs for every tag value.
inline std::string_view TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlankChar(s[b])) ++b;
  while (e > b && IsBlankChar(s[e - 1])) --e;
  return s.substr(b, e - b);
}

inline bool SameBytes(const char* a, const char* b, size_t count) {
  for (size_t k = 0; k < count; ++k)
    if (a[k] != b[k]) return false;
  return true;
}

// Offset of the first occurrence of `needle` in `s`, or npos; the same answer
// as std::string_view::find. Tag texts are short and lines are a few dozen
// bytes, so sixteen start positions are tested at once on the first two
// characters before any full comparison.
[[gnu::always_inline]] inline size_t FindText(std::string_view s, std::string_view needle) {
  const size_t n = s.size();
  const size_t m = needle.size();
  if (m == 0) return 0;
  if (m > n) return npos;
  const size_t last = n - m;  // last possible start
  const char* const d = s.data();
  const char* const t = needle.data();
#if defined(__SSE2__)
  if (m >= 2 && last >= 15) {
    const __m128i first = _mm_set1_epi8(t[0]);
    const __m128i second = _mm_set1_epi8(t[1]);
    // Candidate starts at..at+15 among those from `from` on; reads bytes up to
    // at+16, which is below n as at+15 <= last.
    auto scan = [&](size_t at, size_t from) -> size_t {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at + 1));
      unsigned mask =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second))));
      mask &= ~((1u << (from - at)) - 1u);
      while (mask != 0) {
        const size_t hit = at + static_cast<size_t>(__builtin_ctz(mask));
        if (SameBytes(d + hit + 2, t + 2, m - 2)) return hit;
        mask &= mask - 1;
      }
      return npos;
    };
    size_t i = 0;
    for (; i + 15 <= last; i += 16) {
      const size_t hit = scan(i, i);
      if (hit != npos) return hit;
    }
    // The last block overlaps the one before; starts already tested are masked.
    return i <= last ? scan(last - 15, i) : npos;
  }
#endif
  for (size_t i = 0; i <= last; ++i)
    if (d[i] == t[0] && SameBytes(d + i + 1, t + 1, m - 1)) return i;
  return npos;
}

// Eight bytes as a number with the first byte in the lowest place, whatever
// the machine's byte order.
inline uint64_t Load8(const char* p) {
  uint64_t v = 0;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

inline constexpr uint64_t kOnes = 0x0101010101010101u;
inline constexpr uint64_t kHighBits = 0x8080808080808080u;

// The number of leading ASCII digits among the eight bytes of w (the first
// byte in the lowest place). A byte below '0' borrows and one above '9'
// carries, but only into later bytes, after the first non-digit.
inline size_t LeadingDigits(uint64_t w) {
  const uint64_t flags = ((w + kOnes * 0x46) | (w - kOnes * '0')) & kHighBits;
  return flags == 0 ? 8 : static_cast<size_t>(__builtin_ctzll(flags)) / 8;
}

// The value of eight digits given as bytes 0..9, the first the most significant.
inline uint64_t DigitsValue8(uint64_t v) {
  v = (v * 10) + (v >> 8);
  return (((v & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
          (((v >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
         32;
}

// The next comma at or after `from`, or the end of the line; eight bytes at a
// time (the line is followed by kPad readable bytes). Of the bytes flagged by
// the zero-byte test only the lowest is sure, and it is the one taken.
inline size_t FindComma(std::string_view line, size_t from) {
  const char* const d = line.data();
  const size_t n = line.size();
  for (; from < n; from += 8) {
    const uint64_t x = Load8(d + from) ^ (kOnes * ',');
    const uint64_t hit = (x - kOnes) & ~x & kHighBits;
    if (hit != 0) return std::min(n, from + static_cast<size_t>(__builtin_ctzll(hit)) / 8);
  }
  return n;
}

// The value of a tag that starts at `at` (npos: the tag is absent): from right
// after the tag text up to the next comma, trimmed.
inline bool TagValueAt(std::string_view line, size_t at, size_t tagSize, std::string_view& value) {
  if (at == npos) return false;
  const size_t start = at + tagSize;
  const size_t end = FindComma(line, start);
  value = TrimBlanks(line.substr(start, end - start));
  return true;
}

// The value of a tag, read from its first occurrence anywhere in the line.
// False when the tag is absent.
[[gnu::always_inline]] inline bool FindTagValue(std::string_view line, std::string_view tag, std::string_view& value) {
  return TagValueAt(line, FindText(line, tag), tag.size(), value);
}

// A text of at most 16 bytes as two 8-byte words (zero-padded) and a mask per
// word, for comparing in two steps.
struct TShortText {
  uint64_t Word[2] = {0, 0};
  uint64_t Mask[2] = {0, 0};
  size_t Size = 0;
};

constexpr TShortText MakeShortText(std::string_view t) {
  TShortText out;
  out.Size = t.size();
  for (size_t i = 0; i < t.size() && i < 16; ++i) {
    out.Word[i / 8] |= uint64_t{static_cast<unsigned char>(t[i])} << (8 * (i % 8));
    out.Mask[i / 8] |= uint64_t{0xFF} << (8 * (i % 8));
  }
  return out;
}

// Whether the 16 readable bytes at p begin with the text (at most 16 bytes).
inline bool StartsWithShort(const char* p, const TShortText& t) {
  return ((Load8(p) ^ t.Word[0]) & t.Mask[0]) == 0 && ((Load8(p + 8) ^ t.Word[1]) & t.Mask[1]) == 0;
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Eight ASCII digits at `p` as a number, when all eight are digits. Coordinates
// carry nine decimals; taking eight at a time shortens the per-digit chain.
inline bool EightDigits(const char* p, uint64_t& out) {
  const uint64_t w = Load8(p);
  if (LeadingDigits(w) != 8) return false;
  out = DigitsValue8(w - kOnes * '0');
  return true;
}

// Appends the digits from q on to `mantissa` (which may wrap for long runs; the
// caller counts the digits and gives up on those).
inline void AccumulateDigits(const char*& q, const char* e, uint64_t& mantissa) {
  uint64_t eight = 0;
  while (e - q >= 8 && EightDigits(q, eight)) {
    mantissa = mantissa * 100000000u + eight;
    q += 8;
  }
  while (q != e && IsDigit(*q)) mantissa = mantissa * 10 + static_cast<uint64_t>(*q++ - '0');
}

// TryParseFloat with a shortcut for what the files hold: plain decimals of at
// most 19 digits whose digits form an exact double (below 2^53) with at most 22
// decimals. One IEEE division of two exact values is correctly rounded, so the
// result is the very same double; anything else takes the general path.
inline bool ParseFloat(std::string_view s, double& value) {
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* q = s.data();
  const char* const e = q + s.size();
  bool negative = false;
  if (q != e && (*q == '-' || *q == '+')) negative = *q++ == '-';
  uint64_t mantissa = 0;
  const char* const intStart = q;
  AccumulateDigits(q, e, mantissa);
  const size_t intDigits = static_cast<size_t>(q - intStart);
  size_t fracDigits = 0;
  if (q != e && *q == '.') {
    const char* const fracStart = ++q;
    AccumulateDigits(q, e, mantissa);
    fracDigits = static_cast<size_t>(q - fracStart);
  }
  const size_t digits = intDigits + fracDigits;
  if (q != e || digits == 0 || digits > 19 || fracDigits > 22 || mantissa > (uint64_t{1} << 53))
    return TryParseFloat(s, value);
  double result = static_cast<double>(mantissa);
  if (fracDigits != 0) result /= kPow10[fracDigits];
  value = negative ? -result : result;
  return true;
}

// Text tags are always stored: an absent tag stores an empty text.
inline std::string_view TextTag(std::string_view line, std::string_view tag) {
  std::string_view value;
  FindTagValue(line, tag, value);
  return value;
}

// TryParseInt32, with the short forms the files hold (sign and up to nine
// digits) done inline.
inline bool ParseInt32(std::string_view s, int32_t& value) {
  size_t i = 0;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    i = 1;
  }
  const size_t digits = s.size() - i;
  if (digits == 0 || digits > 9) return TryParseInt32(s, value);
  int32_t result = 0;
  for (; i < s.size(); ++i) {
    if (!IsDigit(s[i])) return false;
    result = result * 10 + (s[i] - '0');
  }
  value = negative ? -result : result;
  return true;
}

// Units and degree signs glued to a number ("1.234m", "47.5°") are dropped.
inline std::string_view StripTrailingNonDigits(std::string_view s) {
  while (!s.empty() && !IsDigit(s.back())) s.remove_suffix(1);
  return s;
}

inline constexpr uint64_t kPow10Int[] = {1,
                                         10,
                                         100,
                                         1000,
                                         10000,
                                         100000,
                                         1000000,
                                         10000000,
                                         100000000,
                                         1000000000,
                                         10000000000,
                                         100000000000,
                                         1000000000000,
                                         10000000000000,
                                         100000000000000,
                                         1000000000000000,
                                         10000000000000000};

// A run of up to sixteen digits at p, not going past e (behind which kPad
// readable bytes follow): their count, and their value in `value`.
[[gnu::always_inline]] inline size_t DigitRun(const char* p, const char* e, uint64_t& value) {
  const auto room = static_cast<size_t>(e - p);
  const uint64_t w = Load8(p);
  const size_t n = std::min(LeadingDigits(w), room);
  if (n < 8) {
    value = n == 0 ? 0 : DigitsValue8((w - kOnes * '0') << (8 * (8 - n)));
    return n;
  }
  value = DigitsValue8(w - kOnes * '0');
  const uint64_t w2 = Load8(p + 8);
  const size_t n2 = std::min(LeadingDigits(w2), room - 8);
  if (n2 != 0) value = value * kPow10Int[n2] + DigitsValue8((w2 - kOnes * '0') << (8 * (8 - n2)));
  return 8 + n2;
}

// The common shape of a number in the files: blanks, an optional minus,
// digits, and optionally a point with more digits, at most 19 digits in all
// forming an exact double. Returns the end of the number and its value, or
// nullptr for any other shape, which the general reading then takes; where
// both read a value it is the same double (one correctly rounded division of
// two exact values).
[[gnu::always_inline]] inline const char* ScanNumber(const char* p, const char* e, double& value) {
  static constexpr double kPow10[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                      1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
  while (p < e && static_cast<unsigned char>(*p) <= 32) ++p;
  const bool negative = p < e && *p == '-';
  if (negative) ++p;
  uint64_t mantissa = 0;
  const size_t intDigits = DigitRun(p, e, mantissa);
  if (intDigits == 0) return nullptr;
  p += intDigits;
  size_t fracDigits = 0;
  if (p < e && *p == '.') {
    ++p;
    uint64_t fraction = 0;
    fracDigits = DigitRun(p, e, fraction);
    if (fracDigits == 0 || intDigits + fracDigits > 19) return nullptr;
    p += fracDigits;
    mantissa = mantissa * kPow10Int[fracDigits] + fraction;
  }
  if (mantissa > (uint64_t{1} << 53)) return nullptr;
  double result = static_cast<double>(mantissa);
  if (fracDigits != 0) result /= kPow10[fracDigits];
  value = negative ? -result : result;
  return p;
}

// The same for whole numbers of up to nine digits.
inline const char* ScanInt(const char* p, const char* e, int32_t& value) {
  while (p < e && static_cast<unsigned char>(*p) <= 32) ++p;
  const bool negative = p < e && *p == '-';
  if (negative) ++p;
  uint64_t digits = 0;
  const size_t count = DigitRun(p, e, digits);
  if (count == 0 || count > 9) return nullptr;
  const auto result = static_cast<int32_t>(digits);
  value = negative ? -result : result;
  return p + count;
}

// After a number read in the common shape: true when the rest of the tag
// value up to the next comma holds no digit, so that dropping the trailing
// non-digits (a unit, a degree sign, blanks) leaves just that number.
inline bool OnlyUnitFollows(const char* p, const char* e) {
  for (; p < e && *p != ','; ++p)
    if (IsDigit(*p)) return false;
  return true;
}

// A numeric tag value that starts at p, read directly when it has the common
// shape (with or without a unit). True when read that way.
inline bool FastTagFloat(const char* p, const char* e, double& dest) {
  double value = 0;
  const char* end = ScanNumber(p, e, value);
  if (end == nullptr || !OnlyUnitFollows(end, e)) return false;
  dest = value;
  return true;
}

inline bool FastTagInt(const char* p, const char* e, int32_t& dest) {
  int32_t value = 0;
  const char* end = ScanInt(p, e, value);
  if (end == nullptr || !OnlyUnitFollows(end, e)) return false;
  dest = value;
  return true;
}

// Numeric tag values: trailing non-digits dropped; an empty rest or one that is
// not a number leaves the field as it was.
inline void SetFloat(std::string_view value, double& dest) {
  value = StripTrailingNonDigits(value);
  if (!value.empty()) ParseFloat(value, dest);
}

inline void SetInt(std::string_view value, int32_t& dest) {
  value = StripTrailingNonDigits(value);
  if (!value.empty()) ParseInt32(value, dest);
}

// Numeric tags leave the field as it was when absent.
[[gnu::always_inline]] inline void ReadFloatTagAt(std::string_view line, size_t at, size_t tagSize, double& dest) {
  if (at == npos || FastTagFloat(line.data() + at + tagSize, line.data() + line.size(), dest)) return;
  std::string_view value;
  if (TagValueAt(line, at, tagSize, value)) SetFloat(value, dest);
}

[[gnu::always_inline]] inline void ReadIntTagAt(std::string_view line, size_t at, size_t tagSize, int32_t& dest) {
  if (at == npos || FastTagInt(line.data() + at + tagSize, line.data() + line.size(), dest)) return;
  std::string_view value;
  if (TagValueAt(line, at, tagSize, value)) SetInt(value, dest);
}

[[gnu::always_inline]] inline void ReadFloatTag(std::string_view line, std::string_view tag, double& dest) {
  ReadFloatTagAt(line, FindText(line, tag), tag.size(), dest);
}

[[gnu::always_inline]] inline void ReadIntTag(std::string_view line, std::string_view tag, int32_t& dest) {
  ReadIntTagAt(line, FindText(line, tag), tag.size(), dest);
}

// Whether the text is plain ASCII.
bool IsAscii(std::string_view s);

// Up to `count` characters starting at character number `first` (1-based) of
// UTF-8 text; continuation bytes do not count as characters of their own.
std::string_view CopyChars(std::string_view s, bool ascii, size_t first, size_t count);

// Those characters as a whole number; 0 when they are not one.
int32_t CharsAsInt(std::string_view s, bool ascii, size_t first, size_t count);

inline std::string_view RemovePrefix(std::string_view s, std::string_view prefix) {
  return StartsWith(s, prefix) ? s.substr(prefix.size()) : s;
}

// `padded`: the text lies in a line, so kPad readable bytes follow it (not so
// for the fields of a line with quotes, which are copies).
inline double FloatOrZero(std::string_view text, bool padded) {
  double value = 0;
  const char* const e = text.data() + text.size();
  if (padded && ScanNumber(text.data(), e, value) == e) return value;
  if (!ParseFloat(TrimBlanks(text), value)) value = 0;
  return value;
}

}  // namespace velmaro::raw_scan
