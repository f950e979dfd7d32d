#pragma once
// Identifying the GNSS receiver of a project from the point records of its
// database: either a serial number that the configuration already knows, or a
// guess that the user confirms.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reference/config.hpp"

namespace velmaro {

using TStrArr = std::vector<std::string>;

struct TKnownInstrument {
  bool Found = false;
  std::string Serial;
  std::string Vitel;
};

// Looks for a serial number of config.VitelBySerial in the first five point
// records; the first known serial (map order) inside the first blob that holds
// one wins. Not found (empty strings) when the file is missing or unreadable.
TKnownInstrument FindKnownInstrument(const std::string& dbPath, const TReportConfig& config);

// A serial-number-shaped text from the first of up to 30 point records (of at
// least 200 bytes) that offers one, or empty.
std::string GuessInstrumentSerial(const std::string& dbPath);

// Blob helpers. A null blob counts as empty whatever the length says.

// The text's bytes occur somewhere in the blob (case-sensitive); false for an
// empty text or one longer than the blob.
bool ContainsBytes(const uint8_t* blob, size_t length, std::string_view text);

// Runs of at least 4 printable ASCII bytes (32..126), in blob order.
TStrArr ExtractPrintableRuns(const uint8_t* blob, size_t length);

// 6 to 20 ASCII letters and digits, at least one digit.
bool IsSerialLike(std::string_view text);

// After one optional leading "$", at least five "_"-separated parts of which the
// last four are decimal numbers ("." separator, optional sign and exponent).
bool IsCoordinateTag(std::string_view text);

}  // namespace velmaro
