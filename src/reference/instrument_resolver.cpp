/*
 * Searches raw PointData blobs of the project database for a receiver serial number.
 * FindKnownInstrument looks in a few records for any serial that the configuration maps, while
 * GuessInstrumentSerial splits larger records into printable ASCII runs and picks a serial-shaped
 * run by its position. Both row callbacks return false once they hold a result and true otherwise.
 * The blob helpers take a pointer and a length rather than a database row.
 */
#include "reference/instrument_resolver.hpp"

#include <span>

#include "common/number_format.hpp"
#include "common/text.hpp"
#include "reference/project_database.hpp"

namespace velmaro {

namespace {

// A serial guess needs a full point record; shorter blobs are fragments.
constexpr size_t kMinGuessBlobLength = 200;

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsDecimalNumber(std::string_view part) {
  if (part.empty()) return false;
  for (char c : part)
    if (IsBlank(c)) return false;
  double ignored = 0;
  return TryParseFloat(part, ignored);
}

std::string GuessFromRuns(const TStrArr& runs) {
  const size_t n = runs.size();
  // The receiver writes its serial number near the end of the record.
  for (size_t k = 0; k < 3 && k < n; ++k) {
    const std::string& run = runs[n - 1 - k];
    if (IsSerialLike(run)) return run;
  }
  // Otherwise it follows the position tag; only the first tag counts.
  for (size_t i = 0; i < n; ++i) {
    // Only runs after the first coordinate tag are searched, from the end backwards, so the last
    // serial-like run after the tag wins; no later tag is tried.
    if (!IsCoordinateTag(runs[i])) continue;
    for (size_t j = n; j > i + 1; --j)
      if (IsSerialLike(runs[j - 1])) return runs[j - 1];
    break;
  }
  return {};
}

}  // namespace

bool ContainsBytes(const uint8_t* blob, size_t length, std::string_view text) {
  // A non-empty text that fits also means the length is at least one byte.
  if (blob == nullptr || text.empty() || text.size() > length) return false;
  const std::string_view haystack(reinterpret_cast<const char*>(blob), length);
  return haystack.find(text) != std::string_view::npos;
}

TStrArr ExtractPrintableRuns(const uint8_t* blob, size_t length) {
  TStrArr runs;
  if (blob == nullptr) return runs;
  size_t start = 0;
  bool inRun = false;
  auto keep = [&](size_t end) {
    // Runs shorter than four bytes are dropped: the bytes "AB\0CDEF" give only "CDEF".
    if (end - start >= 4) runs.emplace_back(reinterpret_cast<const char*>(blob + start), end - start);
  };
  for (size_t i = 0; i < length; ++i) {
    const bool printable = blob[i] >= 32 && blob[i] <= 126;
    if (printable && !inRun) {
      start = i;
      inRun = true;
    } else if (!printable && inRun) {
      keep(i);
      inRun = false;
    }
  }
  // A run that reaches the blob's end is closed here.
  if (inRun) keep(length);
  return runs;
}

bool IsSerialLike(std::string_view text) {
  if (text.size() < 6 || text.size() > 20) return false;
  bool hasDigit = false;
  for (char c : text) {
    if (IsAsciiDigit(c))
      hasDigit = true;
    else if (!IsAsciiLetter(c))
      return false;
  }
  // A text of letters only, such as "ABCDEF", is rejected; "ABC123" passes.
  return hasDigit;
}

bool IsCoordinateTag(std::string_view text) {
  if (!text.empty() && text.front() == '$') text.remove_prefix(1);
  // Split from the end: only the last four parts are examined, and the rest
  // only has to hold at least one more part, i.e. one more "_".
  for (int k = 0; k < 4; ++k) {
    // "N_1.5_2_3_4" splits off "4", "3", "2" and "1.5" and is accepted with "N" left. "1_2_3_4"
    // fails on the fourth split because no "_" remains.
    const size_t sep = text.rfind('_');
    if (sep == std::string_view::npos) return false;
    if (!IsDecimalNumber(text.substr(sep + 1))) return false;
    text = text.substr(0, sep);
  }
  return true;
}

TKnownInstrument FindKnownInstrument(const std::string& dbPath, const TReportConfig& config) {
  TKnownInstrument result;
  // With no configured serials there is nothing to look for, so the database is not opened.
  if (config.VitelBySerial.Count() == 0) return result;
  ForEachDatabaseRow(dbPath, "SELECT PointData FROM CoordinatePointTable WHERE PointData IS NOT NULL LIMIT 5",
                     [&](const TDbStatement& row) {
                       const std::span<const uint8_t> blob = row.Blob(0);
                       if (blob.empty()) return true;
                       // Serials are tried in map order within each blob, so when one blob holds
                       // two known serials, the first in map order is reported.
                       for (const auto& [serial, vitel] : config.VitelBySerial.Entries()) {
                         if (ContainsBytes(blob.data(), blob.size(), serial)) {
                           result.Found = true;
                           result.Serial = serial;
                           result.Vitel = vitel;
                           return false;
                         }
                       }
                       return true;
                     });
  return result;
}

std::string GuessInstrumentSerial(const std::string& dbPath) {
  std::string result;
  ForEachDatabaseRow(dbPath, "SELECT PointData FROM CoordinatePointTable WHERE PointData IS NOT NULL LIMIT 30",
                     [&](const TDbStatement& row) {
                       const std::span<const uint8_t> blob = row.Blob(0);
                       // Shorter blobs are skipped without ending the scan.
                       if (blob.size() < kMinGuessBlobLength) return true;
                       result = GuessFromRuns(ExtractPrintableRuns(blob.data(), blob.size()));
                       // The scan goes on while no guess has been found.
                       return result.empty();
                     });
  return result;
}

}  // namespace velmaro
