// Any bytes given as a .rw5 file: no crash, no hang, no read out of range.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/errors.hpp"
#include "survey/rw5_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const velmaro::TRw5StatsMap map = velmaro::ParseRw5StatisticsText(text);
    // Every stored name came from a "GPS,PN" line, which takes at least 8 bytes.
    if (map.Count() > size / 8) __builtin_trap();
  } catch (const velmaro::TAppError&) {
  }
  return 0;
}
