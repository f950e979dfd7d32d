#include "common/number_format.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace velmaro {

namespace {

constexpr std::array<double, 7> kPowersOfTen{1, 10, 100, 1000, 10000, 100000, 1000000};
constexpr std::array<uint64_t, 7> kIntPowersOfTen{1, 10, 100, 1000, 10000, 100000, 1000000};

// The common case without the general conversion: the value scaled by
// 10^decimals, rounded to an integer and printed with the point put back. The
// scaled value carries a rounding error of at most half a unit in its last
// place, which can only change the result when its fraction lies that close
// to one half; those values, and ones too large for the integer, go the exact
// way. Returns nullptr for them.
char* FormatFixedFast(char* out, double value, int decimals) {
  if (decimals > 6) return nullptr;
  const double scaled = value * kPowersOfTen[static_cast<size_t>(decimals)];
  const double magnitude = std::fabs(scaled);
  if (!(magnitude < 0x1p50)) return nullptr;
  const double whole = std::floor(magnitude);
  const double fraction = magnitude - whole;
  if (std::fabs(fraction - 0.5) <= magnitude * 0x1p-50 + 0x1p-60) return nullptr;
  const uint64_t n = static_cast<uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
  // A value that rounds to zero prints without a sign.
  if (n != 0 && scaled < 0) *out++ = '-';
  const uint64_t unit = kIntPowersOfTen[static_cast<size_t>(decimals)];
  out = std::to_chars(out, out + 20, n / unit).ptr;
  if (decimals > 0) {
    *out = '.';
    uint64_t rest = n % unit;
    for (int i = decimals; i >= 1; --i) {
      out[i] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    }
    out += decimals + 1;
  }
  return out;
}

}  // namespace

char* FormatFixedTo(char* out, double value, int decimals) {
  if (decimals >= 0) {
    if (char* end = FormatFixedFast(out, value, decimals)) return end;
  }
  auto put = [&](std::string_view text) {
    for (char c : text) *out++ = c;
    return out;
  };
  if (std::isnan(value)) return put("NAN");
  if (std::isinf(value)) return put(value < 0 ? "-INF" : "INF");
  if (decimals < 0) decimals = 0;
  if (decimals > 30) decimals = 30;
  auto res = std::to_chars(out, out + kFixedTextMax, value, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) return put("0");
  if (*out == '-') {
    // A value that rounds to zero prints without a sign.
    bool allZero = true;
    for (const char* p = out + 1; p != res.ptr; ++p)
      if (*p != '0' && *p != '.') {
        allZero = false;
        break;
      }
    if (allZero) {
      std::copy(out + 1, res.ptr, out);
      return res.ptr - 1;
    }
  }
  return res.ptr;
}

void AppendFixed(std::string& out, double value, int decimals) {
  std::array<char, kFixedTextMax> buf;
  out.append(buf.data(), FormatFixedTo(buf.data(), value, decimals));
}

std::string FormatFixed(double value, int decimals) {
  std::string out;
  AppendFixed(out, value, decimals);
  return out;
}

bool TryParseFloat(std::string_view text, double& value) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  if (b == e) return false;
  std::string_view s = text.substr(b, e - b);
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Only digits, one ".", and an exponent: from_chars alone would also take
  // "inf", "nan" and hexadecimal forms.
  size_t i = 0, digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    size_t exp_digits = 0;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++exp_digits;
    if (exp_digits == 0) return false;
    i = j;
  }
  if (i != s.size()) return false;
  double parsed = 0;
  // from_chars rejects a leading '+' and reads ".5" fine.
  auto res = std::from_chars(s.data(), s.data() + s.size(), parsed, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Overflow gives an infinity, underflow a zero, as a classic reader does.
    bool overflow = false;
    for (char c : s) {
      if (c == 'e' || c == 'E') {
        overflow = s.find('-', static_cast<size_t>(&c - s.data())) == std::string_view::npos;
        break;
      }
    }
    parsed = overflow ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (res.ec != std::errc() || res.ptr != s.data() + s.size()) {
    return false;
  }
  value = negative ? -parsed : parsed;
  return true;
}

namespace {
template <typename T>
bool ParseInteger(std::string_view text, T& value) {
  if (text.empty()) return false;
  const char* b = text.data();
  const char* e = text.data() + text.size();
  if (*b == '+') {
    ++b;
    if (b == e || *b == '-') return false;
  }
  T parsed{};
  auto res = std::from_chars(b, e, parsed, 10);
  if (res.ec != std::errc() || res.ptr != e) return false;
  value = parsed;
  return true;
}
}  // namespace

bool TryParseInt32(std::string_view text, int32_t& value) { return ParseInteger(text, value); }
bool TryParseInt64(std::string_view text, int64_t& value) { return ParseInteger(text, value); }

int32_t RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  double r = std::nearbyint(value);  // default rounding mode: to nearest, ties to even
  if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

}  // namespace velmaro
