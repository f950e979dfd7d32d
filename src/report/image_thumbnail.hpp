#pragma once
// Small pictures of the project's photos for the documents, and the photos'
// times: JPEG decoding and encoding through libjpeg(-turbo), the EXIF time
// through libexif. A photo file is outside input: these functions never throw
// for what a file holds, refuse pictures too large to decode before decoding
// them, and bound the memory and the work libjpeg may spend on one.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.hpp"

namespace velmaro {

// An 8-bit RGB picture, rows top to bottom, three bytes a pixel.
struct TRgbImage {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;
};

// What a thumbnail may cost and how it looks.
struct TThumbnailOptions {
  int MaxSide = 320;  // the long side of the thumbnail, in pixels (never enlarged)
  int Quality = 70;   // JPEG quality of the thumbnail
  // Pictures refused before decoding: wider or higher than this, or with more
  // pixels in all (a 200-megapixel phone sensor still passes).
  int MaxSourceSide = 32768;
  uint64_t MaxSourcePixels = 200'000'000;
  // libjpeg's working memory for one picture (a progressive JPEG keeps all of
  // its coefficients: some 3 bytes a pixel); beyond it the picture is refused.
  size_t MaxDecoderMemory = size_t{256} << 20;
  // A progressive JPEG with more scans than this is refused: each scan is a
  // pass over the whole picture, and a crafted file can carry thousands.
  int MaxScans = 256;
};

// The photo files read at all: a larger file is refused unread.
inline constexpr uint64_t kMaxPhotoFileBytes = uint64_t{64} << 20;
// The EXIF block is at the start of a JPEG (an APP1 segment of at most 64 KiB,
// after at most a few others): this much of a file is enough to find its time.
inline constexpr size_t kExifSearchBytes = size_t{192} << 10;

// The picture of a JPEG file, decoded at the smallest of the scales 1, 1/2, 1/4
// and 1/8 that still gives at least `minLongSide` pixels on the long side (so a
// large photo is decoded at an eighth of its size, cheaply). Nothing, with the
// reason in `why` (English, for logs and tests), when the bytes are no JPEG
// libjpeg can read as RGB, the picture is beyond the limits, or the data end
// in an error. Damaged data that libjpeg can get past (a truncated end, whose
// rest it fills with grey) still give a picture.
std::optional<TRgbImage> DecodeJpegScaled(std::string_view bytes, int minLongSide, const TThumbnailOptions& options,
                                          std::string* why = nullptr);

// The picture shrunk to fit `maxSide` on its long side, each new pixel the
// rounded mean of the pixels it covers (integer arithmetic: the same bytes on
// every system). A picture already small enough is returned as it is.
TRgbImage ShrinkToFit(const TRgbImage& image, int maxSide);

// A baseline JPEG of `image` (libjpeg's integer DCT and standard Huffman
// tables, 4:2:0, so equal pictures give equal bytes with the same library).
// With `exifDateTimeOriginal` ("yyyy:mm:dd hh:mm:ss") an EXIF block made by
// libexif carries it as DateTimeOriginal. `progressive` makes libjpeg's
// simple progression instead (for tests of the decoder's limits). Empty for
// an empty picture.
std::string EncodeJpeg(const TRgbImage& image, int quality, std::string_view exifDateTimeOriginal = {},
                       bool progressive = false);

// The thumbnail of a photo's bytes: decoded (DecodeJpegScaled), shrunk
// (ShrinkToFit) and encoded (EncodeJpeg, without EXIF). Nothing when the
// photo cannot be read.
std::optional<std::string> MakeJpegThumbnail(std::string_view bytes, const TThumbnailOptions& options = {},
                                             std::string* why = nullptr);

// The EXIF DateTimeOriginal of a JPEG's first bytes (kExifSearchBytes are
// enough), read with libexif: the camera's local time. False when there is no
// EXIF block, no such entry, or its text is no valid date and time.
bool ReadExifDateTimeOriginal(std::string_view bytes, TDateTime& out);

// `bytes` in Base64 (RFC 4648, with padding), for data: URIs.
std::string Base64(std::string_view bytes);

}  // namespace velmaro
