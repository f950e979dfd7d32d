#include "survey/rw5_reader.hpp"

#include <cstdint>

#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "survey/raw_scan.hpp"

namespace velmaro {

using namespace raw_scan;

namespace {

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
