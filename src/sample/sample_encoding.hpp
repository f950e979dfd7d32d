#pragma once
// The building blocks of the generated files: big-endian fields of the binary
// records, whole numbers and dates as the controller writes them, and the
// moments of a survey kept exactly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/date_time.hpp"

namespace velmaro::sample {

// Byte building.
void PutU8(std::string& out, uint32_t v);
void PutU32(std::string& out, uint32_t v);
void PutI32(std::string& out, int32_t v);
void PutF64(std::string& out, double v);
void PutF32(std::string& out, float v);
// A fixed-size field: one length byte, the text cut to fit, zero filled.
void PutShortText(std::string& out, std::string_view text, size_t fieldSize);

// Text building.
void AppendInt(std::string& out, int64_t v);
void AppendPadded(std::string& out, int64_t v, int width);

// A moment kept as whole days and milliseconds, so that times never drift.
struct TMoment {
  int64_t Day = 0;  // days since 1899-12-30
  int64_t Ms = 0;   // milliseconds since midnight

  TDateTime Value() const { return static_cast<double>(Day) + static_cast<double>(Ms) / 86'400'000.0; }
};

void AppendDateDmy(std::string& out, int64_t day);                // dd-mm-yyyy
void AppendTimeOfDay(std::string& out, int64_t ms, bool withMs);  // hh:mm:ss[.zzz]
void AppendDateTimeIso(std::string& out, const TMoment& m);       // yyyy-mm-dd hh:mm:ss
TMoment MomentFrom(TDateTime value);

// Saturday and Sunday are no field days; day 0 (1899-12-30) was a Saturday.
int64_t NextWorkingDay(int64_t day);

// The field day's working hours.
inline constexpr int64_t kDayStartMs = 7 * 3'600'000 + 30 * 60'000;  // 07:30
inline constexpr int64_t kDayEndMs = 16 * 3'600'000 + 30 * 60'000;   // 16:30

}  // namespace velmaro::sample
