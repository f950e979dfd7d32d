#include "survey/rw5_parser.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "common/date_time.hpp"
#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "common/text.hpp"

namespace velmaro {
namespace {

constexpr size_t npos = std::string_view::npos;

// Offset of the first CR or LF at or after `from`, or text.size(). Sixteen
// bytes at a time where SSE2 is there (every x86-64): a .raw file of a big job
// runs to hundreds of megabytes and a byte loop would dominate the parse.
size_t FindLineBreak(std::string_view text, size_t from) {
  const char* const data = text.data();
  const size_t n = text.size();
  size_t i = from;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 16 <= n; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; i < n; ++i)
    if (data[i] == '\r' || data[i] == '\n') return i;
  return n;
}

// Calls fn(line) for every line; lines end at CR, LF or CR LF. Same contract as
// ForEachLine, with the faster break search.
template <typename Fn>
void ForEachLineFast(std::string_view text, Fn&& fn) {
  const size_t n = text.size();
  size_t pos = 0;
  while (pos < n) {
    const size_t end = FindLineBreak(text, pos);
    fn(text.substr(pos, end - pos));
    if (end >= n) break;
    pos = (text[end] == '\r' && end + 1 < n && text[end + 1] == '\n') ? end + 2 : end + 1;
  }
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
template <typename Fn>
void ForEachFilePiece(TFileReader& reader, Fn&& fn) {
  constexpr size_t kPiece = size_t{256} << 10;
  std::vector<char> buffer(kPiece);
  size_t kept = 0;  // the start of an unfinished line, moved to the front
  while (true) {
    const size_t got = reader.Read(buffer.data() + kept, buffer.size() - kept);
    if (got == 0) {
      if (kept != 0) fn(std::string_view(buffer.data(), kept));
      return;
    }
    const size_t filled = kept + got;
    const size_t cut = EndOfLastLine(buffer.data(), kept, filled);
    if (cut == npos) {
      kept = filled;
      if (kept == buffer.size()) buffer.resize(buffer.size() * 2);
      continue;
    }
    fn(std::string_view(buffer.data(), cut));
    kept = filled - cut;
    std::memmove(buffer.data(), buffer.data() + cut, kept);
  }
}

// Text already in memory, in the same pieces of whole lines.
template <typename Fn>
void ForEachTextPiece(std::string_view text, Fn&& fn) {
  constexpr size_t kPiece = size_t{256} << 10;
  while (!text.empty()) {
    size_t cut = text.size();
    if (cut > kPiece) {
      cut = EndOfLastLine(text.data(), 0, kPiece);
      if (cut == npos) {
        const size_t lineBreak = FindLineBreak(text, kPiece);
        cut = lineBreak < text.size() ? lineBreak + 1 : text.size();
      }
    }
    fn(text.substr(0, cut));
    text.remove_prefix(cut);
  }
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

// The next comma at or after `from`, or the end of the line. Values are a few
// characters long, for which a plain loop beats a library call.
inline size_t FindComma(std::string_view line, size_t from) {
  while (from < line.size() && line[from] != ',') ++from;
  return from;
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

// The first occurrences of several tags that all end in "=", found in one pass
// over the "=" signs of the line: the first occurrence of such a tag is the one
// whose "=" comes first. The quality comment carries seven of them.
template <size_t N>
void FindEqualsTags(std::string_view line, const std::string_view (&tags)[N], size_t (&at)[N]) {
  for (size_t& a : at) a = npos;
  size_t missing = N;
  auto check = [&](size_t eq) {
    for (size_t i = 0; i < N; ++i) {
      const size_t m = tags[i].size();
      // The character before "=" settles most candidates at once.
      if (at[i] == npos && eq + 1 >= m && line[eq - 1] == tags[i][m - 2] &&
          SameBytes(line.data() + eq + 1 - m, tags[i].data(), m - 2)) {
        at[i] = eq + 1 - m;
        --missing;
      }
    }
  };
  const char* const d = line.data();
  const size_t n = line.size();
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i equals = _mm_set1_epi8('=');
  for (; i + 16 <= n && missing != 0; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, equals)));
    for (; mask != 0; mask &= mask - 1) check(i + static_cast<size_t>(__builtin_ctz(mask)));
  }
#endif
  for (; i < n && missing != 0; ++i)
    if (d[i] == '=') check(i);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Eight ASCII digits at `p` as a number, when all eight are digits. Coordinates
// carry nine decimals; taking eight at a time shortens the per-digit chain.
inline bool EightDigits(const char* p, uint64_t& out) {
  if constexpr (std::endian::native != std::endian::little) {
    return false;
  } else {
    uint64_t v = 0;
    std::memcpy(&v, p, 8);
    // Every byte 0x30..0x39: high nibble 3, and adding 6 does not carry into it.
    if ((((v & 0xF0F0F0F0F0F0F0F0u) | (((v + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u) >> 4))) !=
        0x3333333333333333u)
      return false;
    v -= 0x3030303030303030u;
    v = (v * 10) + (v >> 8);  // pairs of digits
    v = (((v & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
         (((v >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
        32;
    out = v;
    return true;
  }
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
[[gnu::always_inline]] inline void ReadFloatTag(std::string_view line, std::string_view tag, double& dest) {
  std::string_view value;
  if (FindTagValue(line, tag, value)) SetFloat(value, dest);
}

[[gnu::always_inline]] inline void ReadIntTag(std::string_view line, std::string_view tag, int32_t& dest) {
  std::string_view value;
  if (FindTagValue(line, tag, value)) SetInt(value, dest);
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

double FloatOrZero(std::string_view text) {
  double value = 0;
  if (!ParseFloat(TrimBlanks(text), value)) value = 0;
  return value;
}

// A large result is written once from start to end. On Linux it is asked for
// in huge pages: touching fresh memory costs a page fault per page, which for a
// job of a million points would outweigh the parsing itself.
void AdviseHugePages(const void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

class TRawParser {
 public:
  TRawParser() { ClearPending(); }

  // Once the first piece of a file is parsed, its share of points tells how
  // many the whole file will give; reserving for them (and a tenth more) up
  // front spares the regrowth copies of a large result. Room that stays
  // unused is only address space: its pages are never touched.
  void ExpectTotal(uint64_t bytesDone, uint64_t bytesTotal) {
    if (bytesDone == 0 || bytesTotal <= bytesDone || result_.empty()) return;
    const double expected = static_cast<double>(result_.size()) * static_cast<double>(bytesTotal) /
                            static_cast<double>(bytesDone) * 1.1;
    // A point takes a line of a dozen bytes at the very least.
    const double bound = static_cast<double>(bytesTotal / 12 + 1);
    result_.reserve(static_cast<size_t>(std::min(expected, bound)) + 16);
    AdviseHugePages(result_.data(), result_.capacity() * sizeof(TRawPoint));
  }

  void Lines(std::string_view piece) {
    ForEachLineFast(piece, [&](std::string_view line) { Line(line); });
  }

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
    static constexpr std::string_view kTags[] = {"Obs=",    "Solution=", "PDOPMax=",   "SVMin=",
                                                 "StdDevH=", "StdDevV=",  "MountPoint="};
    size_t at[std::size(kTags)];
    FindEqualsTags(line, kTags, at);
    std::string_view value;
    if (TagValueAt(line, at[0], kTags[0].size(), value)) SetInt(value, pending_.EpochCount);
    pending_.Solution.assign(TagValueAt(line, at[1], kTags[1].size(), value) ? value : std::string_view());
    if (TagValueAt(line, at[2], kTags[2].size(), value)) SetFloat(value, pending_.PdopMax);
    if (TagValueAt(line, at[3], kTags[3].size(), value)) SetInt(value, pending_.SvMin);
    if (TagValueAt(line, at[4], kTags[4].size(), value)) SetFloat(value, pending_.StdDevH);
    if (TagValueAt(line, at[5], kTags[5].size(), value)) SetFloat(value, pending_.StdDevV);
    pending_.MountPoint.assign(TagValueAt(line, at[6], kTags[6].size(), value) ? value : std::string_view());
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
  }

  // hh:mm:ss.zzz by character positions; milliseconds only when all three
  // digits are there.
  void ReadEpochTime(std::string_view line) {
    std::string_view s;
    if (!FindTagValue(line, "TM", s)) return;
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

  void EmitPoint(std::string_view line) {
    if (!baseSeen_) return;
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

    // Every field but the ones of the stored-point line comes from the
    // pending point, whose own name, code and date fields stay empty.
    TRawPoint& p = result_.emplace_back(pending_);
    p.Name.assign(name);
    p.SeqNo = ++seqNo_;
    if (!ParseInt32(code, p.CodeNumber)) {
      p.CodeNumber = 0;
      p.CodeText.assign(code);
    }
    p.North = FloatOrZero(north);
    p.East = FloatOrZero(east);
    p.Elev = FloatOrZero(elev);
    p.DateTime = jobDate_ != 0 ? jobDate_ + timeOfDay_ : timeOfDay_;
  }

  TRawPointArray result_;
  TRawPoint pending_;  // name, sequence, code, coordinates and date stay at their defaults
  TDateTime timeOfDay_ = 0;
  TDateTime jobDate_ = 0;  // kept across points
  int32_t seqNo_ = 0;      // kept across points
  bool baseSeen_ = false;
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

TRawPointArray ParseRawObservationsText(std::string_view text) {
  TRawParser parser;
  uint64_t done = 0;
  ForEachTextPiece(text, [&](std::string_view piece) {
    parser.Lines(piece);
    if (done == 0) parser.ExpectTotal(piece.size(), text.size());
    done += piece.size();
  });
  return parser.Take();
}

TRawPointArray ParseRawObservations(const std::string& fileName) {
  TFileReader reader(PathFromUtf8(fileName));
  TRawParser parser;
  uint64_t done = 0;
  ForEachFilePiece(reader, [&](std::string_view piece) {
    parser.Lines(piece);
    if (done == 0) parser.ExpectTotal(piece.size(), reader.SizeAtOpen());
    done += piece.size();
  });
  return parser.Take();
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
  ForEachFilePiece(reader, [&](std::string_view piece) { parser.Lines(piece); });
  return parser.Take();
}

}  // namespace velmaro
