// Any bytes as a photo file: no crash, no hang, bounded memory. A thumbnail
// that is made is a JPEG this program reads back, within the size limit; the
// EXIF time, when one is found, is a real date.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "report/image_thumbnail.hpp"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmaro;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  velmaro::TDateTime time = 0;
  if (ReadExifDateTimeOriginal(bytes, time)) Check(std::isfinite(time) && time > -700000 && time < 3000000);

  // Smaller limits than the program's, so that a fuzzer's picture is decoded
  // quickly; the checks are the same.
  TThumbnailOptions options;
  options.MaxSide = 64;
  options.MaxSourcePixels = 16'000'000;
  options.MaxDecoderMemory = size_t{64} << 20;
  const std::optional<std::string> thumbnail = MakeJpegThumbnail(bytes, options);
  if (thumbnail) {
    const std::optional<TRgbImage> back = DecodeJpegScaled(*thumbnail, 1 << 30, TThumbnailOptions{});
    Check(back.has_value());
    Check(back->Width >= 1 && back->Height >= 1 && std::max(back->Width, back->Height) <= options.MaxSide);
  }
  return 0;
}
