#include "common/number_format.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace velmaro {

void AppendFixed(std::string& out, double value, int decimals) {
  if (std::isnan(value)) {
    out += "NAN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-INF" : "INF";
    return;
  }
  if (decimals < 0) decimals = 0;
  if (decimals > 30) decimals = 30;
  std::array<char, 400> buf{};
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) {
    out += "0";
    return;
  }
  const char* begin = buf.data();
  const char* end = res.ptr;
  if (*begin == '-') {
    // A value that rounds to zero prints without a sign.
    bool all_zero = true;
    for (const char* p = begin + 1; p != end; ++p)
      if (*p != '0' && *p != '.') {
        all_zero = false;
        break;
      }
    if (all_zero) ++begin;
  }
  out.append(begin, end);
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
