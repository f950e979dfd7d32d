// Any bytes given as a .raw file: no crash, no hang, no read out of range. An
// invalid epoch time is the one error the reader may raise.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/errors.hpp"
#include "survey/rw5_parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const velmaro::TRawPointArray points = velmaro::ParseRawObservationsText(text);
    // Accepted points are numbered 1, 2, ... and always carry a usable name.
    for (size_t i = 0; i < points.size(); ++i) {
      const velmaro::TRawPoint& p = points[i];
      if (p.SeqNo != static_cast<int32_t>(i + 1) || p.Name.empty() || p.Name.rfind("SBT", 0) == 0)
        __builtin_trap();
    }
  } catch (const velmaro::TAppError&) {
  }
  return 0;
}
