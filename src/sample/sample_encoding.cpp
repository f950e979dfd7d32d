/*
 * Low-level writers shared by the generated files. Binary fields are appended big-endian to a byte
 * string, and integers, zero-padded dates and times of day are appended as text. A day-fraction
 * date value is split into whole days plus milliseconds. Text numbers go through std::to_chars, so
 * they do not depend on the locale.
 */
#include "sample/sample_encoding.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

namespace velmaro::sample {

void PutU8(std::string& out, uint32_t v) { out.push_back(static_cast<char>(v & 0xFFu)); }
// Most significant byte first, so 0x01020304 appends 01 02 03 04. PutU8 keeps only the low eight
// bits of what it is given, which is why plain shifts are enough here.
void PutU32(std::string& out, uint32_t v) {
  PutU8(out, v >> 24);
  PutU8(out, v >> 16);
  PutU8(out, v >> 8);
  PutU8(out, v);
}
void PutI32(std::string& out, int32_t v) { PutU32(out, static_cast<uint32_t>(v)); }
// Appends the IEEE-754 bit pattern of the double with the high 32 bits first, so the whole value
// is big-endian.
void PutF64(std::string& out, double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  PutU32(out, static_cast<uint32_t>(bits >> 32));
  PutU32(out, static_cast<uint32_t>(bits));
}
void PutF32(std::string& out, float v) { PutU32(out, std::bit_cast<uint32_t>(v)); }

// A fixed-size field: one length byte, the text cut to fit, zero filled.
void PutShortText(std::string& out, std::string_view text, size_t fieldSize) {
  // The field always takes fieldSize bytes and holds at most fieldSize - 1 bytes of text: with
  // fieldSize 8, "Alappont" keeps "Alappon" with length 7 and no filler.
  const size_t len = std::min(text.size(), fieldSize - 1);
  PutU8(out, static_cast<uint32_t>(len));
  out.append(text.substr(0, len));
  out.append(fieldSize - 1 - len, '\0');
}

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

// Zero-fills on the left to width digits but never cuts: 7 at width 2 gives "07", and 2024 at
// width 2 stays "2024".
void AppendPadded(std::string& out, int64_t v, int width) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  for (auto len = res.ptr - buf; len < width; ++len) out.push_back('0');
  out.append(buf, res.ptr);
}

void AppendDateDmy(std::string& out, int64_t day) {  // dd-mm-yyyy
  const TDateTimeParts p = DecodeDateTime(static_cast<double>(day));
  AppendPadded(out, p.Day, 2);
  out += '-';
  AppendPadded(out, p.Month, 2);
  out += '-';
  AppendPadded(out, p.Year, 4);
}

void AppendTimeOfDay(std::string& out, int64_t ms, bool withMs) {  // hh:mm:ss[.zzz]
  // Hours are not taken modulo 24. For example, 27,045,123 ms gives 07:30:45.123.
  AppendPadded(out, ms / 3'600'000, 2);
  out += ':';
  AppendPadded(out, ms / 60'000 % 60, 2);
  out += ':';
  AppendPadded(out, ms / 1000 % 60, 2);
  if (withMs) {
    out += '.';
    AppendPadded(out, ms % 1000, 3);
  }
}

void AppendDateTimeIso(std::string& out, const TMoment& m) {  // yyyy-mm-dd hh:mm:ss
  const TDateTimeParts p = DecodeDateTime(static_cast<double>(m.Day));
  AppendPadded(out, p.Year, 4);
  out += '-';
  AppendPadded(out, p.Month, 2);
  out += '-';
  AppendPadded(out, p.Day, 2);
  out += ' ';
  AppendTimeOfDay(out, m.Ms, false);
}

TMoment MomentFrom(TDateTime value) {
  TMoment m;
  // Rounds to whole milliseconds once and then splits that integer, so 1.5 gives Day 1 and Ms
  // 43,200,000 (noon) with no floating-point error in the parts.
  const int64_t total = std::llround(value * 86'400'000.0);
  m.Day = total / 86'400'000;
  m.Ms = total % 86'400'000;
  return m;
}

// Saturday and Sunday are no field days; day 0 (1899-12-30) was a Saturday.
int64_t NextWorkingDay(int64_t day) {
  while (((day % 7) + 7) % 7 <= 1) ++day;
  // Remainders 0 and 1 are Saturday and Sunday, so the loop stops on a remainder from 2 to 6, and
  // the double modulo keeps negative days in that range. Day 0 becomes day 2, a Monday, and a
  // weekday is returned unchanged.
  return day;
}

}  // namespace velmaro::sample
