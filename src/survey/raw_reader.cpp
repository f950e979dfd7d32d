#include "survey/raw_reader.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/date_time.hpp"
#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "platform/memory_hints.hpp"
#include "common/number_format.hpp"
#include "common/text.hpp"
#include "survey/raw_parallel.hpp"
#include "survey/raw_scan.hpp"

namespace velmaro {

using namespace raw_scan;
using namespace raw_parallel;

namespace {

// The tags of the quality comment, all ending in "=", each also as a short
// text for comparing in two steps.
constexpr std::string_view kQualityTags[] = {
    "Obs=", "Solution=", "PDOPMax=", "SVMin=", "StdDevH=", "StdDevV=", "MountPoint="};
constexpr size_t kQualityTagCount = std::size(kQualityTags);

constexpr TShortText kQualityWords[] = {MakeShortText(kQualityTags[0]), MakeShortText(kQualityTags[1]),
                                        MakeShortText(kQualityTags[2]), MakeShortText(kQualityTags[3]),
                                        MakeShortText(kQualityTags[4]), MakeShortText(kQualityTags[5]),
                                        MakeShortText(kQualityTags[6])};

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
      case 's':
        match(eq, 0);
        break;
      case 'n':
        match(eq, 1);
        match(eq, 3);
        break;
      case 'x':
        match(eq, 2);
        break;
      case 'H':
        match(eq, 4);
        break;
      case 'V':
        match(eq, 5);
        break;
      case 't':
        match(eq, 6);
        break;
      default:
        break;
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
    const double expected =
        static_cast<double>(result_.size()) * static_cast<double>(bytesTotal) / static_cast<double>(bytesDone);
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

  // What the stretch read by this parser hands over to the join.
  TRawStretch TakeStretch() {
    TRawStretch stretch;
    stretch.JobDateSet = jobDateSet_;
    stretch.JobDate = jobDate_;
    stretch.PointsBeforeJobDate = jobDateSet_ ? pointsBeforeJobDate_ : result_.size();
    stretch.Points = std::move(result_);
    return stretch;
  }

 private:
  void ClearPending() {
    baseSeen_ = false;
    timeOfDay_ = 0;
    timeSeen_ = false;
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
    timeSeen_ = true;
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

  void AppendPoint(std::string_view name, std::string_view code, double north, double east, double elev,
                   bool positionReadable = true) {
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
    p.PositionUnreadable = !positionReadable;
    p.TimeMissing = !timeSeen_;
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
    // A coordinate that is not a number still reads as 0, but the point is
    // marked so that it cannot stand in for a real position.
    bool readable = true;
    const auto coordinate = [&](std::string_view text) {
      double value = 0;
      const char* const end = text.data() + text.size();
      if (padded && ScanNumber(text.data(), end, value) == end) return value;
      if (!ParseFloat(TrimBlanks(text), value)) {
        readable = false;
        return 0.0;
      }
      if (!std::isfinite(value)) readable = false;
      return value;
    };
    const double n = coordinate(north), e = coordinate(east), el = coordinate(elev);
    AppendPoint(name, code, n, e, el, readable);
  }

  TRawPointArray result_;
  TRawPoint pending_;  // name, sequence, code, coordinates and date stay at their defaults
  TDateTime timeOfDay_ = 0;
  bool timeSeen_ = false;  // an epoch of the pending point gave a time of day
  TDateTime jobDate_ = 0;  // kept across points
  int32_t seqNo_ = 0;      // kept across points
  bool baseSeen_ = false;
  bool jobDateSet_ = false;  // a job record has set the date (or cleared it)
  size_t pointsBeforeJobDate_ = 0;
  uint64_t bytesDone_ = 0;
};

}  // namespace

TRawPointArray ParseRawObservationsText(std::string_view text) {
  return detail::ParseRawObservationsText(text, StretchCount(text.size()));
}

TRawPointArray detail::ParseRawObservationsText(std::string_view text, unsigned stretches) {
  const std::vector<uint64_t> starts = StretchStarts(
      text.size(), stretches, [&](uint64_t at) { return text.substr(static_cast<size_t>(at), kBoundaryWindow); });
  return ReadStretches(starts.size(), [&](size_t index) {
    TRawParser parser;
    const auto begin = static_cast<size_t>(starts[index]);
    const size_t end = index + 1 < starts.size() ? static_cast<size_t>(starts[index + 1]) : text.size();
    // The first stretch makes room for the points of the whole text.
    const size_t expected = index == 0 ? text.size() : end - begin;
    ForEachTextPiece(text.substr(begin, end - begin), [&](std::string_view piece) { parser.Piece(piece, expected); });
    return parser.TakeStretch();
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
  return ReadStretches(starts.size(), [&](size_t index) {
    TRawParser parser;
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
    return parser.TakeStretch();
  });
}

}  // namespace velmaro
