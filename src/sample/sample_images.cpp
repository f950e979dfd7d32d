/*
 * Generates the sample photos of a project: a tiny PNG built without a compressor and large JPEG
 * pictures handed to EncodeJpeg. SampleTinyPng paints rows of pixels and wraps them in stored
 * deflate blocks inside a zlib stream. It then packs that stream into IHDR, IDAT and IEND chunks,
 * whose CRCs come from Crc32. The two writer functions pick measurements spread over the job and
 * derive each photo's time and camera-style file name from them. They write through
 * WriteGeneratedFile into the project's Images folder. All pixels come from TRng, so the same seed
 * gives the same bytes.
 */
#include "sample/sample_images.hpp"

#include <algorithm>
#include <array>

#include "common/date_time.hpp"
#include "common/file_io.hpp"
#include "report/image_thumbnail.hpp"
#include "sample/sample_encoding.hpp"
#include "sample/sample_files.hpp"
#include "sample/sample_random.hpp"
#include "sample/sample_workspace.hpp"

namespace velmaro {
namespace {

using namespace sample;

// PNG without a compressor: stored deflate blocks inside the zlib stream.

uint32_t Crc32(std::string_view data, uint32_t crc = 0) {
  // The lookup table of the reflected CRC-32 used by PNG is built once, on the first call.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // The input CRC is inverted on entry and exit, so passing an earlier result continues a running
  // CRC over more data.
  crc = ~crc;
  for (char ch : data) crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFFu] ^ (crc >> 8);
  return ~crc;
}

uint32_t Adler32(std::string_view data) {
  uint32_t a = 1, b = 0;
  for (char ch : data) {
    // Both sums are reduced modulo 65521 after every byte, as zlib's Adler-32 requires. An empty
    // input gives 1.
    a = (a + static_cast<unsigned char>(ch)) % 65521u;
    b = (b + a) % 65521u;
  }
  return (b << 16) | a;
}

void AppendPngChunk(std::string& png, const char* type, std::string_view data) {
  // The length counts only the data, while the CRC covers the four type bytes and the data, which
  // is why start is taken before the type is appended.
  PutU32(png, static_cast<uint32_t>(data.size()));
  const size_t start = png.size();
  png += type;
  png.append(data);
  PutU32(png, Crc32(std::string_view(png).substr(start)));
}

// A landscape of sky and ground with a survey pole, from the seed.
TRgbImage SamplePhotoPicture(int width, int height, uint64_t seed) {
  // The XOR gives this picture a random stream distinct from SampleTinyPng's for the same seed.
  TRng rng(seed ^ 0x1DC0000ull);
  const int skyR = rng.Int(90, 160), skyG = rng.Int(150, 200), skyB = rng.Int(200, 250);
  const int grR = rng.Int(60, 120), grG = rng.Int(110, 170), grB = rng.Int(40, 80);
  // horizon and pole are pixel positions: for example, a height of 1200 and a draw of 50 put the
  // horizon at row 600.
  const int horizon = height * rng.Int(35, 60) / 100;
  const int pole = width * rng.Int(25, 75) / 100;
  TRgbImage image;
  image.Width = width;
  image.Height = height;
  image.Pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  size_t i = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool sky = y < horizon;
      // The sky darkens by up to 60 towards the horizon; the ground gets a blocky 0..40 pattern
      // from 9-by-7 pixel cells.
      const int shade = sky ? y * 60 / std::max(1, horizon) : (x / 9 + y / 7) % 9 * 5;
      int r = (sky ? skyR : grR) + shade / 2, g = (sky ? skyG : grG) + shade / 3, b = (sky ? skyB : grB) - shade / 4;
      // The pole is 2*(width/160)+1 pixels wide, 21 at 1600, and runs from a fifth to nine tenths
      // of the height. It is red and white in bands of a tenth of the height each.
      if (std::abs(x - pole) < width / 160 + 1 && y > height / 5 && y < height * 9 / 10) {
        const bool red = (y * 10 / height) % 2 == 0;
        r = red ? 200 : 240;
        g = red ? 30 : 240;
        b = red ? 30 : 240;
      }
      image.Pixels[i++] = static_cast<uint8_t>(std::clamp(r, 0, 255));
      image.Pixels[i++] = static_cast<uint8_t>(std::clamp(g, 0, 255));
      image.Pixels[i++] = static_cast<uint8_t>(std::clamp(b, 0, 255));
    }
  }
  return image;
}

// "IMG_yyyymmdd_hhmmss" of a moment.
std::string CameraFileStem(const TMoment& shot) {
  // Day is turned into calendar parts, while the clock parts come from Ms. For example, Ms
  // 37,845,000 gives "103045".
  const TDateTimeParts p = DecodeDateTime(static_cast<double>(shot.Day));
  std::string file = "IMG_";
  AppendPadded(file, p.Year, 4);
  AppendPadded(file, p.Month, 2);
  AppendPadded(file, p.Day, 2);
  file += '_';
  AppendPadded(file, shot.Ms / 3'600'000, 2);
  AppendPadded(file, shot.Ms / 60'000 % 60, 2);
  AppendPadded(file, shot.Ms / 1000 % 60, 2);
  return file;
}

}  // namespace

std::string SampleTinyPng(int width, int height, uint64_t seed) {
  // The size is clamped to 1..512 pixels per side, so the row data is never empty.
  width = std::clamp(width, 1, 512);
  height = std::clamp(height, 1, 512);
  TRng rng(seed ^ 0x9A7E0000ull);
  const int skyR = rng.Int(90, 160), skyG = rng.Int(150, 200), skyB = rng.Int(200, 250);
  const int grR = rng.Int(60, 120), grG = rng.Int(110, 170), grB = rng.Int(40, 80);
  const int horizon = height * rng.Int(35, 60) / 100;
  std::string raw;
  raw.reserve(static_cast<size_t>(height) * (static_cast<size_t>(width) * 3 + 1));
  for (int y = 0; y < height; ++y) {
    // Every scanline starts with its filter-type byte, so a row takes 3*width+1 bytes.
    raw.push_back('\0');  // no filter
    for (int x = 0; x < width; ++x) {
      const bool sky = y < horizon;
      const int shade = sky ? y * 40 / std::max(1, horizon) : (x + y) % 7 * 4;
      const int r = (sky ? skyR : grR) + shade / 2;
      const int g = (sky ? skyG : grG) + shade / 3;
      const int b = (sky ? skyB : grB) - shade / 4;
      raw.push_back(static_cast<char>(std::clamp(r, 0, 255)));
      raw.push_back(static_cast<char>(std::clamp(g, 0, 255)));
      raw.push_back(static_cast<char>(std::clamp(b, 0, 255)));
    }
  }
  std::string z;
  // This is the zlib header for a deflate stream.
  z.push_back(static_cast<char>(0x78));
  z.push_back(static_cast<char>(0x01));
  // Stored blocks hold at most 65535 bytes each. For example, 512x512 gives 786,944 bytes: twelve
  // full blocks and a last one of 524.
  for (size_t pos = 0; pos < raw.size() || pos == 0;) {
    const size_t len = std::min<size_t>(65535, raw.size() - pos);
    const bool last = pos + len >= raw.size();
    // The block header byte has BFINAL set on the last block and BTYPE 00 (stored). It is followed
    // by LEN and its one's complement NLEN, low byte first.
    z.push_back(static_cast<char>(last ? 1 : 0));
    z.push_back(static_cast<char>(len & 0xFFu));
    z.push_back(static_cast<char>(len >> 8));
    z.push_back(static_cast<char>(~len & 0xFFu));
    z.push_back(static_cast<char>((~len >> 8) & 0xFFu));
    z.append(raw, pos, len);
    pos += len;
    if (last) break;
  }
  // The zlib trailer is the Adler-32 of the uncompressed rows.
  PutU32(z, Adler32(raw));

  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  PutU32(ihdr, static_cast<uint32_t>(width));
  PutU32(ihdr, static_cast<uint32_t>(height));
  PutU8(ihdr, 8);  // bit depth
  PutU8(ihdr, 2);  // RGB
  // Compression method, filter method and interlace are all zero here, as PNG requires for a plain
  // image.
  PutU8(ihdr, 0);
  PutU8(ihdr, 0);
  PutU8(ihdr, 0);
  AppendPngChunk(png, "IHDR", ihdr);
  AppendPngChunk(png, "IDAT", z);
  AppendPngChunk(png, "IEND", "");
  return png;
}

}  // namespace velmaro

namespace velmaro::sample {

void WriteProjectImages(const fs::path& projectFolder, int images, const std::vector<TMeasurement>& measurements,
                        uint64_t seed) {
  const fs::path imageFolder = projectFolder / "Images";
  EnsureFolder(imageFolder);
  for (int i = 0; i < images; ++i) {
    // Images are spread evenly over the measurements: 200 measurements and 4 images use indices 0,
    // 50, 100 and 150.
    const size_t at = measurements.size() * static_cast<size_t>(i) / static_cast<size_t>(images);
    TMoment shot = measurements[at].When;
    // Each shot is taken 12 s after its measurement, capped at 23:59:59 so the stamp stays in the
    // same day.
    shot.Ms = std::min<int64_t>(86'399'000, shot.Ms + 12'000);
    const TDateTimeParts p = DecodeDateTime(static_cast<double>(shot.Day));
    std::string file = "IMG_";
    AppendPadded(file, p.Year, 4);
    AppendPadded(file, p.Month, 2);
    AppendPadded(file, p.Day, 2);
    file += '_';
    AppendPadded(file, shot.Ms / 3'600'000, 2);
    AppendPadded(file, shot.Ms / 60'000 % 60, 2);
    AppendPadded(file, shot.Ms / 1000 % 60, 2);
    file += ".png";
    WriteGeneratedFile(imageFolder / file, SampleTinyPng(48, 32, seed + static_cast<uint64_t>(i)));
  }
}

void WriteProjectJpegPhotos(const fs::path& projectFolder, int photos, const std::vector<TMeasurement>& measurements,
                            uint64_t seed) {
  const fs::path imageFolder = projectFolder / "Images";
  EnsureFolder(imageFolder);
  for (int i = 0; i < photos; ++i) {
    // Between the PNG photos' measurements.
    const size_t at = measurements.size() * static_cast<size_t>(2 * i + 1) / static_cast<size_t>(2 * photos);
    TMoment shot = measurements[at].When;
    const bool afterTheJob = photos >= 3 && i == photos - 1;
    const bool withoutTime = photos >= 3 && i == photos - 2;
    // Both assignments depend on the condition, because the comma joins them into one statement.
    // The two hours added here can be cut back by the 23:59:59 cap below.
    if (afterTheJob) shot = measurements.back().When, shot.Ms += 2 * 3'600'000;
    shot.Ms = std::min<int64_t>(86'399'000, shot.Ms + 25'000);
    // It is left empty for the withoutTime photo; otherwise it has the EXIF form "YYYY:MM:DD
    // HH:MM:SS".
    std::string exifTime;
    if (!withoutTime) {
      const TDateTimeParts p = DecodeDateTime(static_cast<double>(shot.Day));
      AppendPadded(exifTime, p.Year, 4);
      exifTime += ':';
      AppendPadded(exifTime, p.Month, 2);
      exifTime += ':';
      AppendPadded(exifTime, p.Day, 2);
      exifTime += ' ';
      AppendPadded(exifTime, shot.Ms / 3'600'000, 2);
      exifTime += ':';
      AppendPadded(exifTime, shot.Ms / 60'000 % 60, 2);
      exifTime += ':';
      AppendPadded(exifTime, shot.Ms / 1000 % 60, 2);
    }
    // The seed is offset by 1000 from the one WriteProjectImages passes for the same index.
    const TRgbImage picture = SamplePhotoPicture(1600, 1200, seed + 1000u + static_cast<uint64_t>(i));
    WriteGeneratedFile(imageFolder / (CameraFileStem(shot) + ".jpg"), EncodeJpeg(picture, 85, exifTime));
  }
}

}  // namespace velmaro::sample
