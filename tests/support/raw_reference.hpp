/*
 * Builds TRawPoint values from .raw text one line at a time. Record lines before a point fill a
 * pending point, a time of day and a base-seen flag. Each line starting "GS," runs the
 * stored-point checks, emits a copy of the pending point if they pass, and resets the pending
 * state either way. The job date and the sequence number survive those resets, so they carry on
 * from point to point. RawOutcome reduces a reading to its points or to the fact that it raised
 * TAppError, and FirstDifference names the first field in which two points differ.
 */
#pragma once
// A plain, rule-by-rule reader of .raw text built only from the shared text and
// number helpers: slow, but easy to check against the rules by eye. The tuned
// reader must give the very same points for any input (tests and the fuzzer
// compare the two).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.hpp"
#include "common/errors.hpp"
#include "common/number_format.hpp"
#include "common/text.hpp"
#include "survey/survey_types.hpp"

namespace velmaro::test {

class TReferenceRawReader {
 public:
  // Clear resets only per-point state; seq_ and jobDate_ keep their values, so numbering starts at
  // 1 only on a fresh reader.
  TRawPointArray Parse(std::string_view text) {
    Clear();
    ForEachLine(text, [&](std::string_view line) { Line(line); });
    return std::move(result_);
  }

 private:
  static bool Starts(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

  // The tag is found anywhere in the line, not only at a field start, and the value runs to the
  // next comma or the line end, passed through TrimView; e.g. "LA" in "EP,LA47.5,HT3" gives
  // "47.5".
  static bool Tag(std::string_view line, std::string_view tag, std::string_view& value) {
    const size_t at = line.find(tag);
    if (at == std::string_view::npos) return false;
    const size_t start = at + tag.size();
    size_t end = line.find(',', start);
    if (end == std::string_view::npos) end = line.size();
    value = TrimView(line.substr(start, end - start));
    return true;
  }

  // Only trailing non-digit bytes go: "1.5m" becomes "1.5", "12." becomes "12" and "nan" becomes
  // empty; leading or inner junk is left for the parser to judge.
  static std::string_view NumberPart(std::string_view value) {
    while (!value.empty() && (value.back() < '0' || value.back() > '9')) value.remove_suffix(1);
    return value;
  }

  // dest is left untouched when the tag is missing, its number part is empty or it fails to parse,
  // so an earlier value, or Clear's zero, stays.
  static void FloatTag(std::string_view line, std::string_view tag, double& dest) {
    std::string_view value;
    if (!Tag(line, tag, value)) return;
    value = NumberPart(value);
    double v = 0;
    if (!value.empty() && TryParseFloat(value, v)) dest = v;
  }

  static void IntTag(std::string_view line, std::string_view tag, int32_t& dest) {
    std::string_view value;
    if (!Tag(line, tag, value)) return;
    value = NumberPart(value);
    int32_t v = 0;
    if (!value.empty() && TryParseInt32(value, v)) dest = v;
  }

  static std::string TextTag(std::string_view line, std::string_view tag) {
    std::string_view value;
    return Tag(line, tag, value) ? std::string(value) : std::string();
  }

  // `count` characters from character `first` (1-based) of UTF-8 text.
  static std::string Chars(std::string_view s, size_t first, size_t count) {
    std::string out;
    size_t index = 0;
    // A byte starts a new character unless it is a continuation byte (10xxxxxx), so index is 1 at
    // the first character; for "09:05:03.250", (1,2) gives "09", (4,2) "05", (7,2) "03" and (10,3)
    // "250".
    for (size_t i = 0; i < s.size(); ++i) {
      if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++index;
      if (index >= first && index < first + count) out += s[i];
    }
    return out;
  }

  static int32_t CharsAsInt(std::string_view s, size_t first, size_t count) {
    int32_t v = 0;
    return TryParseInt32(TrimView(Chars(s, first, count)), v) ? v : 0;
  }

  // EpochCount goes back to 1, not 0, and the base flag and time are dropped too, so every point
  // needs its own base record.
  void Clear() {
    baseSeen_ = false;
    pending_.EpochCount = 1;
    pending_.Solution.clear();
    pending_.MountPoint.clear();
    pending_.AntennaDesc.clear();
    pending_.BaseName.clear();
    pending_.PdopMax = pending_.StdDevH = pending_.StdDevV = pending_.AntennaHeight = 0;
    pending_.SvMin = pending_.SatTracked = 0;
    time_ = 0;
    timeSeen_ = false;
    pending_.Lat = pending_.Lon = pending_.Height = 0;
    pending_.BaseLat = pending_.BaseLon = pending_.BaseHeight = 0;
  }

  void Line(std::string_view line) {
    if (line.empty()) return;
    if (Starts(line, "JB,")) {
      // The date is day-month-year: "26-06-2023" becomes the fields 26, 06 and 2023. A part that
      // fails to parse takes 1, 1 or 2000. A date that fails to encode, such as 31-02-2023, sets
      // jobDate_ to 0. A value without exactly three parts keeps the previous job date.
      std::string value = TextTag(line, ",DT");
      for (char& c : value)
        if (c == '-') c = ',';
      const std::vector<std::string> f = SplitCommaFields(value);
      if (f.size() != 3) return;
      int32_t day = 1, month = 1, year = 2000;
      if (!TryParseInt32(TrimView(f[0]), day)) day = 1;
      if (!TryParseInt32(TrimView(f[1]), month)) month = 1;
      if (!TryParseInt32(TrimView(f[2]), year)) year = 2000;
      TDateTime d = 0;
      jobDate_ = TryEncodeDate(year, month, day, d) ? d : 0;
    } else if (Starts(line, "--GNSS Statistics RT:")) {
      IntTag(line, "Obs=", pending_.EpochCount);
      pending_.Solution = TextTag(line, "Solution=");
      FloatTag(line, "PDOPMax=", pending_.PdopMax);
      IntTag(line, "SVMin=", pending_.SvMin);
      FloatTag(line, "StdDevH=", pending_.StdDevH);
      FloatTag(line, "StdDevV=", pending_.StdDevV);
      pending_.MountPoint = TextTag(line, "MountPoint=");
    } else if (Starts(line, "--Antenna:")) {
      pending_.AntennaDesc = TextTag(line, "Desc=");
      FloatTag(line, "True=", pending_.AntennaHeight);
    } else if (Starts(line, "EP,")) {
      std::string_view s;
      if (Tag(line, "TM", s)) {
        timeSeen_ = true;
        // Hour, minute and second come from fixed character positions, and milliseconds only when
        // the text has at least 12 characters, so "09:05:03.25" gets 0 ms. Unparseable parts read
        // as 0 through CharsAsInt, and a time that fails to encode raises TAppError naming the
        // text.
        const int32_t h = CharsAsInt(s, 1, 2), m = CharsAsInt(s, 4, 2), sec = CharsAsInt(s, 7, 2);
        const int32_t ms = Utf8Length(s) >= 12 ? CharsAsInt(s, 10, 3) : 0;
        TDateTime t = 0;
        if (!TryEncodeTime(h, m, sec, ms, t)) throw TAppError("invalid time " + std::string(s));
        time_ = t;
      }
      FloatTag(line, "LA", pending_.Lat);
      FloatTag(line, "LN", pending_.Lon);
      FloatTag(line, "HT", pending_.Height);
    } else if (Starts(line, "HCRV,")) {
      IntTag(line, "NALL", pending_.SatTracked);
    } else if (Starts(line, "HCBS,")) {
      // A leading "base_", or failing that "base", is dropped, so "base_X" becomes "X"; the flag
      // set below is what lets the next stored point be emitted.
      std::string base = TextTag(line, "BSNM");
      if (Starts(base, "base_"))
        base.erase(0, 5);
      else if (Starts(base, "base"))
        base.erase(0, 4);
      pending_.BaseName = base;
      FloatTag(line, "BSWB", pending_.BaseLat);
      FloatTag(line, "BSWL", pending_.BaseLon);
      FloatTag(line, "BSWH", pending_.BaseHeight);
      baseSeen_ = true;
    } else if (Starts(line, "GS,")) {
      // Clear runs whether or not Emit produced a point, so a rejected stored point still discards
      // the pending data and the base.
      Emit(line);
      Clear();
    } else if (Starts(line, "AH,DC1,")) {
      Clear();
    }
  }

  // Unlike the tag readers, this strips no trailing junk; text that fails to parse gives 0, and
  // Usable records that separately.
  static double FloatOrZero(std::string_view text) {
    double v = 0;
    return TryParseFloat(TrimView(text), v) ? v : 0;
  }

  // A coordinate that is a finite number.
  static bool Usable(std::string_view text) {
    double v = 0;
    return TryParseFloat(TrimView(text), v) && std::isfinite(v);
  }

  // A stored point is skipped in four cases: no base record since the last reset; fewer than five
  // fields; a name that is empty or starts with "SBT" once a leading "PN" is removed, as "PNSBT"
  // does; or a code that is empty once its leading minus signs go.
  void Emit(std::string_view line) {
    if (!baseSeen_) return;
    const std::vector<std::string> f = SplitCommaFields(line);
    if (f.size() < 5) return;
    std::string name = f[1];
    if (Starts(name, "PN")) name.erase(0, 2);
    if (name.empty() || Starts(name, "SBT")) return;
    std::string_view north = TrimView(f[2]);
    if (Starts(north, "N "))
      north.remove_prefix(2);
    else if (Starts(north, "N"))
      north.remove_prefix(1);
    std::string_view east = TrimView(f[3]);
    if (Starts(east, "E "))
      east.remove_prefix(2);
    else if (Starts(east, "E"))
      east.remove_prefix(1);
    std::string_view elev = TrimView(f[4]);
    if (Starts(elev, "EL")) elev.remove_prefix(2);
    std::string_view code = f.size() >= 6 ? TrimView(f[5]) : std::string_view();
    while (!code.empty() && code[0] == '-') code.remove_prefix(1);
    if (code.empty()) return;
    TRawPoint p = pending_;
    p.Name = name;
    // Only emitted points advance the count, so skipped stored-point lines leave no gaps.
    p.SeqNo = ++seq_;
    int32_t number = 0;
    // With minus signs stripped, "--101" and "-5" give codes 101 and 5; a code that does not parse
    // as int32, such as "k1", is kept as text with CodeNumber 0.
    if (TryParseInt32(code, number)) {
      p.CodeNumber = number;
    } else {
      p.CodeNumber = 0;
      p.CodeText = std::string(code);
    }
    p.North = FloatOrZero(north);
    p.East = FloatOrZero(east);
    p.Elev = FloatOrZero(elev);
    // A job date of 0, because none was read or one failed to encode, leaves just the time of day.
    p.DateTime = jobDate_ != 0 ? jobDate_ + time_ : time_;
    p.PositionUnreadable = !Usable(north) || !Usable(east) || !Usable(elev);
    p.TimeMissing = !timeSeen_;
    result_.push_back(std::move(p));
  }

  TRawPointArray result_;
  TRawPoint pending_;
  TDateTime time_ = 0;
  bool timeSeen_ = false;
  TDateTime jobDate_ = 0;
  int32_t seq_ = 0;
  bool baseSeen_ = false;
};

// What a reading gave: its points, or that it raised the reader's error.
struct TRawOutcome {
  TRawPointArray Points;
  bool Raised = false;
};

template <typename Fn>
TRawOutcome RawOutcome(Fn&& parse) {
  TRawOutcome out;
  try {
    out.Points = parse();
  } catch (const TAppError&) {
    out.Raised = true;
  }
  return out;
}

// Comparing bytes tells 0.0 from -0.0 and counts a NaN as equal to a NaN with the same bits, where
// == would not.
inline bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The first field in which two points differ, or empty when they agree bit for bit.
inline std::string FirstDifference(const TRawPoint& a, const TRawPoint& b) {
  // clang-format off: one field a line, which the formatter cannot see in macro calls
#define VELMARO_SAME(field) \
  if (!(a.field == b.field)) return #field;
#define VELMARO_SAME_BITS(field) \
  if (!SameBits(a.field, b.field)) return #field;
  VELMARO_SAME(Name)
  VELMARO_SAME(SeqNo)
  VELMARO_SAME(CodeNumber)
  VELMARO_SAME(CodeText)
  VELMARO_SAME_BITS(North)
  VELMARO_SAME_BITS(East)
  VELMARO_SAME_BITS(Elev)
  VELMARO_SAME_BITS(Lat)
  VELMARO_SAME_BITS(Lon)
  VELMARO_SAME_BITS(Height)
  VELMARO_SAME_BITS(AntennaHeight)
  VELMARO_SAME_BITS(DateTime)
  VELMARO_SAME(EpochCount)
  VELMARO_SAME(Solution)
  VELMARO_SAME_BITS(StdDevH)
  VELMARO_SAME_BITS(StdDevV)
  VELMARO_SAME_BITS(PdopMax)
  VELMARO_SAME(SvMin)
  VELMARO_SAME(SatTracked)
  VELMARO_SAME(BaseName)
  VELMARO_SAME(MountPoint)
  VELMARO_SAME_BITS(BaseLat)
  VELMARO_SAME_BITS(BaseLon)
  VELMARO_SAME_BITS(BaseHeight)
  VELMARO_SAME(AntennaDesc)
  VELMARO_SAME(PositionUnreadable)
  VELMARO_SAME(TimeMissing)
#undef VELMARO_SAME
#undef VELMARO_SAME_BITS
  // clang-format on
  return {};
}

}  // namespace velmaro::test
