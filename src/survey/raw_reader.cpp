#include "survey/rw5_parser.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/date_time.hpp"
#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "common/memory_hints.hpp"
#include "common/number_format.hpp"
#include "common/text.hpp"

namespace velmaro {
namespace {

constexpr size_t npos = std::string_view::npos;

// Every piece of text handed to the line readers is followed by at least this
// many readable bytes, so that they may load whole 8- and 16-byte words at the
// end of a line; what lies past the line is never used.
constexpr size_t kPad = 64;
constexpr size_t kPiece = size_t{128} << 10;

// Bit i set where block[i] is CR or LF, for the 64 bytes at `block` (all of
// which must be readable).
inline uint64_t BreakMask64(const char* block) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  uint64_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k));
    const auto bits = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf))));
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
size_t EndOfLastLine(const char* text, size_t from, size_t end) {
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
  std::vector<char> last(text.size() + kPad);
  if (!text.empty()) std::memcpy(last.data(), text.data(), text.size());
  fn(std::string_view(last.data(), text.size()));
}

bool StartsWith(std::string_view s, std::string_view prefix) {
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
      unsigned mask = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second))));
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

constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighBits = 0x8080808080808080u;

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

// The tags of the quality comment, all ending in "=", each also as two
// 8-byte words (zero-padded) and a mask per word for comparing in two steps.
constexpr std::string_view kQualityTags[] = {"Obs=",     "Solution=", "PDOPMax=",   "SVMin=",
                                             "StdDevH=", "StdDevV=",  "MountPoint="};
constexpr size_t kQualityTagCount = std::size(kQualityTags);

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

constexpr TShortText kQualityWords[] = {MakeShortText(kQualityTags[0]), MakeShortText(kQualityTags[1]),
                                        MakeShortText(kQualityTags[2]), MakeShortText(kQualityTags[3]),
                                        MakeShortText(kQualityTags[4]), MakeShortText(kQualityTags[5]),
                                        MakeShortText(kQualityTags[6])};

// Whether the 16 readable bytes at p begin with the text (at most 16 bytes).
inline bool StartsWithShort(const char* p, const TShortText& t) {
  return ((Load8(p) ^ t.Word[0]) & t.Mask[0]) == 0 && ((Load8(p + 8) ^ t.Word[1]) & t.Mask[1]) == 0;
}

// The first occurrences of the quality tags, found in one pass over the "="
// signs of the line: the first occurrence of such a tag is the one whose "="
// comes first, and no tag ends another, so at most one tag ends at each "=".
// Controllers write the tags in table order, so the next tag of the table is
// tried first; the character before the "=" tells which other tag can end
// there. (The line is followed by kPad readable bytes.)
void FindQualityTags(std::string_view line, size_t (&at)[kQualityTagCount]) {
  for (size_t& a : at) a = npos;
  size_t missing = kQualityTagCount;
  const char* const d = line.data();
  auto endsAt = [&](size_t eq, size_t tag) {
    const TShortText& t = kQualityWords[tag];
    return eq + 1 >= t.Size && StartsWithShort(d + eq + 1 - t.Size, t);
  };
  auto found = [&](size_t eq, size_t tag) {
    if (at[tag] == npos) {
      at[tag] = eq + 1 - kQualityWords[tag].Size;
      --missing;
    }
  };
  auto match = [&](size_t eq, size_t tag) {
    if (endsAt(eq, tag)) found(eq, tag);
  };
  size_t expected = 0;
  auto check = [&](size_t eq) {
    if (expected < kQualityTagCount && endsAt(eq, expected)) {
      found(eq, expected++);
      return;
    }
    if (eq == 0) return;
    switch (d[eq - 1]) {
      case 's': match(eq, 0); break;
      case 'n': match(eq, 1); match(eq, 3); break;
      case 'x': match(eq, 2); break;
      case 'H': match(eq, 4); break;
      case 'V': match(eq, 5); break;
      case 't': match(eq, 6); break;
      default: break;
    }
  };
  const size_t n = line.size();
#if defined(__SSE2__)
  // The line is followed by kPad readable bytes: the last block is read whole
  // and cut to the line.
  const __m128i equals = _mm_set1_epi8('=');
  for (size_t i = 0; i < n && missing != 0; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, equals)));
    if (n - i < 16) mask &= (1u << (n - i)) - 1u;
    for (; mask != 0 && missing != 0; mask &= mask - 1) check(i + static_cast<size_t>(__builtin_ctz(mask)));
  }
#else
  for (size_t i = 0; i < n && missing != 0; ++i)
    if (d[i] == '=') check(i);
#endif
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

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
bool ParseFloat(std::string_view s, double& value) {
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
std::string_view TextTag(std::string_view line, std::string_view tag) {
  std::string_view value;
  FindTagValue(line, tag, value);
  return value;
}

// TryParseInt32, with the short forms the files hold (sign and up to nine
// digits) done inline.
bool ParseInt32(std::string_view s, int32_t& value) {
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
std::string_view StripTrailingNonDigits(std::string_view s) {
  while (!s.empty() && !IsDigit(s.back())) s.remove_suffix(1);
  return s;
}

constexpr uint64_t kPow10Int[] = {1,         10,         100,         1000,         10000,       100000,
                                  1000000,   10000000,   100000000,   1000000000,   10000000000, 100000000000,
                                  1000000000000, 10000000000000, 100000000000000, 1000000000000000,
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
  static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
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

bool IsUtf8Lead(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

bool IsAscii(std::string_view s) {
  unsigned char any = 0;
  for (char c : s) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// Up to `count` characters starting at character number `first` (1-based) of
// UTF-8 text; continuation bytes do not count as characters of their own.
std::string_view CopyChars(std::string_view s, bool ascii, size_t first, size_t count) {
  if (ascii) return first - 1 < s.size() ? s.substr(first - 1, count) : std::string_view();
  size_t begin = npos;
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsUtf8Lead(s[i]) && ++chars == first) {
      begin = i;
      break;
    }
  }
  if (begin == npos || count == 0) return {};
  size_t end = begin + 1;
  size_t taken = 1;
  for (; end < s.size(); ++end) {
    if (IsUtf8Lead(s[end])) {
      if (taken == count) break;
      ++taken;
    }
  }
  return s.substr(begin, end - begin);
}

int32_t CharsAsInt(std::string_view s, bool ascii, size_t first, size_t count) {
  int32_t value = 0;
  if (!ParseInt32(TrimBlanks(CopyChars(s, ascii, first, count)), value)) value = 0;
  return value;
}

// The first six positional fields of a line (the only ones a stored point uses)
// and whether there were at least that many. Lines without quotes, which is every
// line a controller writes, are split into views without copying.
struct TLeadingFields {
  std::string_view Field[6];
  size_t Count = 0;  // number of fields, counting at most 6
  std::vector<std::string> Owned;
};

void SplitLeadingFields(std::string_view line, TLeadingFields& out) {
  const size_t n = line.size();
  size_t pos = 0;
  out.Count = 0;
  while (out.Count < 6) {
    if (pos < n && line[pos] == '"') {
      // A quoted field may hold commas and doubled quotes: take the general way.
      out.Owned = SplitCommaFields(line);
      out.Count = std::min<size_t>(out.Owned.size(), 6);
      for (size_t i = 0; i < out.Count; ++i) out.Field[i] = out.Owned[i];
      return;
    }
    const size_t comma = FindComma(line, pos);
    if (comma == n) {
      out.Field[out.Count++] = line.substr(pos);
      return;
    }
    out.Field[out.Count++] = line.substr(pos, comma - pos);
    pos = comma + 1;
  }
}

std::string_view RemovePrefix(std::string_view s, std::string_view prefix) {
  return StartsWith(s, prefix) ? s.substr(prefix.size()) : s;
}

// `padded`: the text lies in a line, so kPad readable bytes follow it (not so
// for the fields of a line with quotes, which are copies).
double FloatOrZero(std::string_view text, bool padded) {
  double value = 0;
  const char* const e = text.data() + text.size();
  if (padded && ScanNumber(text.data(), e, value) == e) return value;
  if (!ParseFloat(TrimBlanks(text), value)) value = 0;
  return value;
}

class TRawParser {
 public:
  TRawParser() { ClearPending(); }

  // Reads the next piece of a stretch of `expectedBytes` in all.
  void Piece(std::string_view piece, uint64_t expectedBytes) {
    ForEachLineFast(piece, [&](std::string_view line) { Line(line); });
    if (bytesDone_ == 0) ExpectTotal(piece.size(), expectedBytes);
    bytesDone_ += piece.size();
  }

 private:
  // Once the first piece is parsed, its share of points tells how many the
  // whole stretch will give; reserving for them (and a tenth more) up front
  // spares the regrowth copies of a large result. Room that stays unused is
  // only address space: its pages are never touched. The part expected to be
  // filled is mapped at once, in huge pages where possible.
  void ExpectTotal(uint64_t bytesDone, uint64_t bytesTotal) {
    if (bytesDone == 0 || bytesTotal <= bytesDone || result_.empty()) return;
    const double expected = static_cast<double>(result_.size()) * static_cast<double>(bytesTotal) /
                            static_cast<double>(bytesDone);
    // A point takes a line of a dozen bytes at the very least.
    const double bound = static_cast<double>(bytesTotal / 12 + 1);
    const auto count = static_cast<size_t>(std::min(expected, bound));
    result_.reserve(count + count / 10 + 16);
    AdviseHugePages(result_.data(), result_.capacity() * sizeof(TRawPoint));
    PrefaultPages(result_.data(), std::min(count, result_.capacity()) * sizeof(TRawPoint));
  }

 public:

  void Line(std::string_view line) {
    if (line.empty()) return;
    // The first character picks the few kinds that can match; most lines are
    // settled by it alone.
    switch (line[0]) {
      case 'J':
        if (StartsWith(line, "JB,")) ReadJobDate(line);
        break;
      case '-':
        if (StartsWith(line, "--GNSS Statistics RT:"))
          ReadQualityComment(line);
        else if (StartsWith(line, "--Antenna:"))
          ReadAntennaComment(line);
        break;
      case 'E':
        if (StartsWith(line, "EP,")) ReadEpoch(line);
        break;
      case 'H':
        if (StartsWith(line, "HCRV,"))
          ReadIntTag(line, "NALL", pending_.SatTracked);
        else if (StartsWith(line, "HCBS,"))
          ReadBase(line);
        break;
      case 'G':
        if (StartsWith(line, "GS,")) {
          EmitPoint(line);
          ClearPending();
        }
        break;
      case 'A':
        if (StartsWith(line, "AH,DC1,")) ClearPending();
        break;
      default:
        break;
    }
  }

  TRawPointArray Take() { return std::move(result_); }

  // What a stretch of the file read on its own hands over to the merge: the
  // job date in force at its end (when a job record of its own set one), and
  // how many of its points came before that record.
  bool JobDateSet() const { return jobDateSet_; }
  TDateTime JobDate() const { return jobDate_; }
  size_t PointsBeforeJobDate() const { return jobDateSet_ ? pointsBeforeJobDate_ : result_.size(); }

 private:
  void ClearPending() {
    baseSeen_ = false;
    timeOfDay_ = 0;
    pending_.EpochCount = 1;
    pending_.Solution.clear();
    pending_.MountPoint.clear();
    pending_.AntennaDesc.clear();
    pending_.BaseName.clear();
    pending_.PdopMax = 0;
    pending_.SvMin = 0;
    pending_.StdDevH = 0;
    pending_.StdDevV = 0;
    pending_.AntennaHeight = 0;
    pending_.Lat = 0;
    pending_.Lon = 0;
    pending_.Height = 0;
    pending_.SatTracked = 0;
    pending_.BaseLat = 0;
    pending_.BaseLon = 0;
    pending_.BaseHeight = 0;
  }

  void ReadQualityComment(std::string_view line) {
    const auto& tags = kQualityTags;
    size_t at[kQualityTagCount];
    FindQualityTags(line, at);
    std::string_view value;
    ReadIntTagAt(line, at[0], tags[0].size(), pending_.EpochCount);
    pending_.Solution.assign(TagValueAt(line, at[1], tags[1].size(), value) ? value : std::string_view());
    ReadFloatTagAt(line, at[2], tags[2].size(), pending_.PdopMax);
    ReadIntTagAt(line, at[3], tags[3].size(), pending_.SvMin);
    ReadFloatTagAt(line, at[4], tags[4].size(), pending_.StdDevH);
    ReadFloatTagAt(line, at[5], tags[5].size(), pending_.StdDevV);
    pending_.MountPoint.assign(TagValueAt(line, at[6], tags[6].size(), value) ? value : std::string_view());
  }

  void ReadAntennaComment(std::string_view line) {
    pending_.AntennaDesc.assign(TextTag(line, "Desc="));
    ReadFloatTag(line, "True=", pending_.AntennaHeight);
  }

  void ReadEpoch(std::string_view line) {
    ReadEpochTime(line);
    ReadFloatTag(line, "LA", pending_.Lat);
    ReadFloatTag(line, "LN", pending_.Lon);
    ReadFloatTag(line, "HT", pending_.Height);
  }

  void ReadBase(std::string_view line) {
    std::string_view base = TextTag(line, "BSNM");
    if (StartsWith(base, "base_"))
      base.remove_prefix(5);
    else if (StartsWith(base, "base"))
      base.remove_prefix(4);
    pending_.BaseName.assign(base);
    ReadFloatTag(line, "BSWB", pending_.BaseLat);
    ReadFloatTag(line, "BSWL", pending_.BaseLon);
    ReadFloatTag(line, "BSWH", pending_.BaseHeight);
    baseSeen_ = true;
  }

  // dd-mm-yyyy; parts that are not integers fall back to 1, 1 and 2000. A
  // value that does not have three parts leaves the date alone, an impossible
  // date clears it.
  void ReadJobDate(std::string_view line) {
    std::string value(TextTag(line, ",DT"));
    std::replace(value.begin(), value.end(), '-', ',');
    const std::vector<std::string> parts = SplitCommaFields(value);
    if (parts.size() != 3) return;
    int32_t day = 1, month = 1, year = 2000;
    TryParseInt32(TrimBlanks(parts[0]), day);
    TryParseInt32(TrimBlanks(parts[1]), month);
    TryParseInt32(TrimBlanks(parts[2]), year);
    TDateTime date = 0;
    jobDate_ = TryEncodeDate(year, month, day, date) ? date : 0;
    if (!jobDateSet_) {
      jobDateSet_ = true;
      pointsBeforeJobDate_ = result_.size();
    }
  }

  // hh:mm:ss.zzz by character positions; milliseconds only when all three
  // digits are there.
  void ReadEpochTime(std::string_view line) {
    std::string_view s;
    if (!FindTagValue(line, "TM", s)) return;
    // The shape every controller writes, hh:mm:ss.zzz, read directly.
    if (s.size() == 12 && s[2] == ':' && s[5] == ':' && s[8] == '.' && IsDigit(s[0]) && IsDigit(s[1]) &&
        IsDigit(s[3]) && IsDigit(s[4]) && IsDigit(s[6]) && IsDigit(s[7]) && IsDigit(s[9]) && IsDigit(s[10]) &&
        IsDigit(s[11])) {
      auto digit = [&](size_t i) { return static_cast<int32_t>(s[i] - '0'); };
      TDateTime time = 0;
      if (TryEncodeTime(digit(0) * 10 + digit(1), digit(3) * 10 + digit(4), digit(6) * 10 + digit(7),
                        digit(9) * 100 + digit(10) * 10 + digit(11), time)) {
        timeOfDay_ = time;
        return;
      }
    }
    const bool ascii = IsAscii(s);
    const int32_t hour = CharsAsInt(s, ascii, 1, 2);
    const int32_t minute = CharsAsInt(s, ascii, 4, 2);
    const int32_t second = CharsAsInt(s, ascii, 7, 2);
    const size_t length = ascii ? s.size() : Utf8Length(s);
    const int32_t milli = length >= 12 ? CharsAsInt(s, ascii, 10, 3) : 0;
    TDateTime time = 0;
    if (!TryEncodeTime(hour, minute, second, milli, time))
      throw TAppError("Érvénytelen időpont a .raw fájlban: " + std::string(s));
    timeOfDay_ = time;
  }

  // A stored-point line of the usual shape, unquoted "GS,<name>,N <north>,
  // E <east>,EL <elev>,<code>...", read in one pass. Returns false, having
  // changed nothing, for any other shape; EmitPoint then reads it by the
  // general rules, which give the same point for the lines taken here.
  bool EmitUsualPoint(std::string_view line) {
    const char* const d = line.data();
    const char* const e = d + line.size();
    const size_t nameEnd = FindComma(line, 3);
    if (nameEnd == line.size() || d[3] == '"') return false;
    auto number = [&](const char*& p, char letter, char second, double& value) {
      if (p >= e || *p != letter) return false;
      ++p;
      if (second != 0) {
        if (p >= e || *p != second) return false;
        ++p;
      } else if (p < e && *p == ' ') {
        ++p;
      }
      const char* end = ScanNumber(p, e, value);
      if (end == nullptr || end == e || *end != ',') return false;
      p = end + 1;
      return true;
    };
    const char* p = d + nameEnd + 1;
    double north = 0, east = 0, elev = 0;
    if (!number(p, 'N', 0, north) || !number(p, 'E', 0, east) || !number(p, 'E', 'L', elev)) return false;
    if (p == e || *p == '"' || IsBlankChar(*p)) return false;
    const size_t codeEnd = FindComma(line, static_cast<size_t>(p - d));
    std::string_view code = line.substr(static_cast<size_t>(p - d), codeEnd - static_cast<size_t>(p - d));
    if (IsBlankChar(code.back())) return false;
    while (!code.empty() && code.front() == '-') code.remove_prefix(1);
    if (code.empty()) return false;

    const std::string_view name = RemovePrefix(line.substr(3, nameEnd - 3), "PN");
    if (name.empty() || StartsWith(name, "SBT")) return true;  // no point, as by the general rules
    AppendPoint(name, code, north, east, elev);
    return true;
  }

  void AppendPoint(std::string_view name, std::string_view code, double north, double east, double elev) {
    // Every field but the ones of the stored-point line comes from the
    // pending point, whose own name, code and date fields stay empty.
    TRawPoint& p = result_.emplace_back(pending_);
    p.Name.assign(name);
    p.SeqNo = ++seqNo_;
    if (!ParseInt32(code, p.CodeNumber)) {
      p.CodeNumber = 0;
      p.CodeText.assign(code);
    }
    p.North = north;
    p.East = east;
    p.Elev = elev;
    p.DateTime = jobDate_ != 0 ? jobDate_ + timeOfDay_ : timeOfDay_;
  }

  void EmitPoint(std::string_view line) {
    if (!baseSeen_ || EmitUsualPoint(line)) return;
    TLeadingFields f;
    SplitLeadingFields(line, f);
    if (f.Count < 5) return;

    const std::string_view name = RemovePrefix(f.Field[1], "PN");
    if (name.empty() || StartsWith(name, "SBT")) return;

    std::string_view north = TrimBlanks(f.Field[2]);
    north = StartsWith(north, "N ") ? north.substr(2) : RemovePrefix(north, "N");
    std::string_view east = TrimBlanks(f.Field[3]);
    east = StartsWith(east, "E ") ? east.substr(2) : RemovePrefix(east, "E");
    const std::string_view elev = RemovePrefix(TrimBlanks(f.Field[4]), "EL");

    std::string_view code = f.Count >= 6 ? TrimBlanks(f.Field[5]) : std::string_view();
    while (!code.empty() && code.front() == '-') code.remove_prefix(1);
    if (code.empty()) return;

    const bool padded = f.Owned.empty();
    AppendPoint(name, code, FloatOrZero(north, padded), FloatOrZero(east, padded), FloatOrZero(elev, padded));
  }

  TRawPointArray result_;
  TRawPoint pending_;  // name, sequence, code, coordinates and date stay at their defaults
  TDateTime timeOfDay_ = 0;
  TDateTime jobDate_ = 0;  // kept across points
  int32_t seqNo_ = 0;      // kept across points
  bool baseSeen_ = false;
  bool jobDateSet_ = false;  // a job record has set the date (or cleared it)
  size_t pointsBeforeJobDate_ = 0;
  uint64_t bytesDone_ = 0;
};

// The number after the first word equal to `key`, when that word is not the
// last one. Words are separated by single spaces; runs of spaces give no empty
// words.
bool NumberAfterWord(std::string_view line, std::string_view key, double& value) {
  size_t pos = 0;
  const size_t n = line.size();
  auto nextWord = [&](std::string_view& word) {
    while (pos < n && line[pos] == ' ') ++pos;
    if (pos >= n) return false;
    size_t end = line.find(' ', pos);
    if (end == npos) end = n;
    word = line.substr(pos, end - pos);
    pos = end;
    return true;
  };
  std::string_view word;
  while (nextWord(word)) {
    if (word != key) continue;
    std::string_view next;
    if (!nextWord(next)) return false;
    return ParseFloat(next, value);
  }
  return false;
}

}  // namespace

namespace {

// A big file is read in stretches, one per processor core, that are parsed at
// the same time and joined in file order. A stretch starts right after a
// stored-point line: reading such a line always ends with a cleared pending
// point, so what a stretch reads depends on the ones before it only through
// the point count (which numbers its points) and the job date in force (which
// dates its points up to its own first job record). Both are settled when the
// stretches are joined, so the result is the very one a front-to-back reading
// gives, and an error is the first one in file order.
constexpr uint64_t kMinStretchBytes = uint64_t{1} << 20;
constexpr size_t kBoundaryWindow = size_t{64} << 10;
constexpr unsigned kMaxStretches = 8;

// In a window of text that starts anywhere in a line: the offset just past
// the line break that ends the first whole line beginning with "GS,", or npos.
size_t CutAfterStoredPoint(std::string_view window) {
  size_t pos = window.find_first_of("\r\n");
  while (pos != npos) {
    const size_t start = pos + 1;
    const size_t end = window.find_first_of("\r\n", start);
    if (end == npos) return npos;
    if (window.compare(start, 3, "GS,") == 0) return end + 1;
    pos = end;
  }
  return npos;
}

unsigned StretchCount(uint64_t bytes) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<uint64_t>({cores, kMaxStretches, bytes / kMinStretchBytes}));
}

// Stretch starts: 0, then cuts found near even shares of the file; fewer when
// no stored-point line lies near a share.
template <typename ReadWindow>
std::vector<uint64_t> StretchStarts(uint64_t bytes, unsigned count, ReadWindow&& readWindow) {
  std::vector<uint64_t> starts{0};
  for (unsigned k = 1; k < count; ++k) {
    const uint64_t near = bytes / count * k;
    if (near <= starts.back()) continue;
    const size_t cut = CutAfterStoredPoint(readWindow(near));
    if (cut != npos && near + cut < bytes) starts.push_back(near + cut);
  }
  return starts;
}

struct TStretch {
  TRawPointArray Points;
  std::exception_ptr Error;
  bool JobDateSet = false;
  TDateTime JobDate = 0;
  size_t PointsBeforeJobDate = 0;
};

// Parses every stretch, the first on this thread and the others on threads of
// their own; parse(index, parser) feeds one stretch to its parser.
template <typename ParseStretch>
TRawPointArray ParseStretches(size_t count, ParseStretch&& parse) {
  std::vector<TStretch> stretches(count);
  auto run = [&](size_t index) {
    TStretch& s = stretches[index];
    try {
      TRawParser parser;
      parse(index, parser);
      s.JobDateSet = parser.JobDateSet();
      s.JobDate = parser.JobDate();
      s.PointsBeforeJobDate = parser.PointsBeforeJobDate();
      s.Points = parser.Take();
    } catch (...) {
      s.Error = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  std::vector<size_t> here{0};  // stretches read on this thread
  threads.reserve(count);
  for (size_t i = 1; i < count; ++i) {
    try {
      threads.emplace_back(run, i);
    } catch (const std::system_error&) {
      here.push_back(i);  // no thread to be had: read it here
    }
  }
  for (size_t i : here) run(i);
  for (std::thread& t : threads) t.join();

  for (const TStretch& s : stretches)
    if (s.Error) std::rethrow_exception(s.Error);
  TRawPointArray result = std::move(stretches[0].Points);
  size_t total = result.size();
  for (size_t i = 1; i < count; ++i) total += stretches[i].Points.size();
  result.reserve(total);
  TDateTime jobDate = stretches[0].JobDate;
  for (size_t i = 1; i < count; ++i) {
    TStretch& s = stretches[i];
    // Every point before this stretch is in the result and took one number.
    const auto pointsBefore = static_cast<int32_t>(result.size());
    for (size_t k = 0; k < s.Points.size(); ++k) {
      TRawPoint& p = s.Points[k];
      p.SeqNo += pointsBefore;
      // Read on its own, the stretch dated these points with the time of day
      // alone: the job date of the stretches before applies.
      if (k < s.PointsBeforeJobDate && jobDate != 0) p.DateTime = jobDate + p.DateTime;
      result.push_back(std::move(p));
    }
    if (s.JobDateSet) jobDate = s.JobDate;
  }
  return result;
}

}  // namespace

TRawPointArray ParseRawObservationsText(std::string_view text) {
  return detail::ParseRawObservationsText(text, StretchCount(text.size()));
}

TRawPointArray detail::ParseRawObservationsText(std::string_view text, unsigned stretches) {
  const std::vector<uint64_t> starts = StretchStarts(
      text.size(), stretches, [&](uint64_t at) { return text.substr(static_cast<size_t>(at), kBoundaryWindow); });
  return ParseStretches(starts.size(), [&](size_t index, TRawParser& parser) {
    const auto begin = static_cast<size_t>(starts[index]);
    const size_t end = index + 1 < starts.size() ? static_cast<size_t>(starts[index + 1]) : text.size();
    // The first stretch makes room for the points of the whole text.
    const size_t expected = index == 0 ? text.size() : end - begin;
    ForEachTextPiece(text.substr(begin, end - begin),
                     [&](std::string_view piece) { parser.Piece(piece, expected); });
  });
}

TRawPointArray ParseRawObservations(const std::string& fileName) {
  const fs::path path = PathFromUtf8(fileName);
  TFileReader first(path);
  const uint64_t size = first.SizeAtOpen();
  std::unique_ptr<char[]> window;
  const std::vector<uint64_t> starts = StretchStarts(size, StretchCount(size), [&](uint64_t at) {
    if (!window) window.reset(new char[kBoundaryWindow]);
    first.Seek(at);
    return std::string_view(window.get(), first.Read(window.get(), kBoundaryWindow));
  });
  first.Seek(0);
  return ParseStretches(starts.size(), [&](size_t index, TRawParser& parser) {
    std::optional<TFileReader> own;
    if (index != 0) own.emplace(path);
    TFileReader& reader = index == 0 ? first : *own;
    reader.Seek(starts[index]);
    // The last stretch reads on to the end, should the file have grown.
    const bool last = index + 1 == starts.size();
    const uint64_t limit = last ? UINT64_MAX : starts[index + 1] - starts[index];
    // The first stretch makes room for the points of the whole file.
    const uint64_t expected = index == 0 ? size : last ? size - starts[index] : limit;
    ForEachFilePiece(reader, limit, [&](std::string_view piece) { parser.Piece(piece, expected); });
  });
}

namespace {

// The .rw5 reader: blocks of a "GPS,PN" line and the average comments below it.
class TRw5Parser {
 public:
  void Lines(std::string_view piece) {
    ForEachLineFast(piece, [&](std::string_view line) { Line(line); });
  }

  TRw5StatsMap Take() {
    Store();
    return std::move(map_);
  }

 private:
  void Store() {
    if (!name_.empty()) map_.Put(name_, stats_);
    name_.clear();
    stats_ = TRw5Stats{};
  }

  void Line(std::string_view line) {
    if (line.empty()) return;
    const bool gps = StartsWith(line, "GPS,PN");
    if (gps || StartsWith(line, "BP,PN")) {
      Store();
      if (gps) {
        // A "BP,PN" block belongs to a base point; its comments stay unread.
        const size_t comma = line.find(',', 6);
        if (comma != npos) name_.assign(line.substr(6, comma - 6));
      }
      return;
    }
    if (name_.empty()) return;
    double value = 0;
    if (StartsWith(line, "--PDOP Avg:")) {
      if (NumberAfterWord(line, "Avg:", value)) {
        stats_.PdopAvg = value;
        stats_.HasPdop = stats_.HasAny = true;
      }
    } else if (StartsWith(line, "--AGE Avg:")) {
      if (NumberAfterWord(line, "Avg:", value)) {
        stats_.AgeAvg = value;
        stats_.HasAge = stats_.HasAny = true;
      }
    } else if (StartsWith(line, "--Number of Satellites Avg:")) {
      if (NumberAfterWord(line, "Max:", value)) {
        stats_.SatCount = RoundHalfEven(value);
        stats_.HasSat = stats_.HasAny = true;
      }
    }
  }

  TRw5StatsMap map_;
  std::string name_;  // the current point; empty outside a "GPS,PN" block
  TRw5Stats stats_;
};

}  // namespace

TRw5StatsMap ParseRw5StatisticsText(std::string_view text) {
  TRw5Parser parser;
  ForEachTextPiece(text, [&](std::string_view piece) { parser.Lines(piece); });
  return parser.Take();
}

TRw5StatsMap ParseRw5Statistics(const std::string& fileName) {
  TFileReader reader(PathFromUtf8(fileName));
  TRw5Parser parser;
  ForEachFilePiece(reader, UINT64_MAX, [&](std::string_view piece) { parser.Lines(piece); });
  return parser.Take();
}

}  // namespace velmaro
