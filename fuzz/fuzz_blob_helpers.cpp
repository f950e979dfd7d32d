// Point records of the project database are outside input: the helpers that
// pick serial numbers and coordinates out of them must take any bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "common/byte_order.hpp"
#include "reference/database_points.hpp"
#include "reference/instrument_resolver.hpp"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmaro;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const TStrArr runs = ExtractPrintableRuns(data, size);
  size_t total = 0;
  for (const std::string& run : runs) {
    Check(run.size() >= 4);
    for (char c : run) Check(c >= 32 && c <= 126);
    Check(ContainsBytes(data, size, run));
    total += run.size();
    const bool serial = IsSerialLike(run);
    if (serial) Check(run.size() >= 6 && run.size() <= 20);
    (void)IsCoordinateTag(run);
  }
  Check(total <= size);

  // The whole input as one text, and its first bytes as a needle.
  (void)IsCoordinateTag(text);
  (void)IsSerialLike(text);
  Check(!ContainsBytes(data, size, std::string_view()));
  if (size > 0) Check(ContainsBytes(data, size, text.substr(0, 1 + data[0] % size)));
  Check(!ContainsBytes(data, size, std::string(size + 1, 'x')));

  const TBlobCoordinates found = FindCoordinatesInBlob(data, size);
  if (found.Found) {
    Check(found.North > 1000 && found.North < 1000000);
    Check(found.East > 1000 && found.East < 1000000);
    if (found.HasElev)
      Check(found.Elev > 50 && found.Elev < 3000);
    else
      Check(found.Elev == 0);
  } else {
    Check(found.North == 0 && found.East == 0 && found.Elev == 0 && !found.HasElev);
  }

  // Offsets at and beyond the end must be harmless.
  for (size_t offset : {size_t{0}, size / 2, size >= 8 ? size - 8 : 0, size, size + 1, SIZE_MAX - 4, SIZE_MAX}) {
    double value = 0;
    const bool read = bytes::ReadDoubleBE(std::span<const uint8_t>(data, size), offset, value);
    Check(read == (offset <= size && size - offset >= 8));
    if (!read) Check(value == 0);
  }
  return 0;
}
