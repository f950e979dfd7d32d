// Thumbnails and EXIF times of photos: pictures made here with libjpeg and
// libexif, damaged on purpose, and read back.
#include "report/image_thumbnail.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/date_time.hpp"
#include "common/file_io.hpp"
#include "report/report_test_support.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

// A picture with smooth gradients and a little seeded noise: like a photo,
// the noise keeps the JPEG from shrinking to nothing.
TRgbImage TestPicture(int width, int height, uint32_t seed = 1) {
  TRgbImage image;
  image.Width = width;
  image.Height = height;
  image.Pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  uint32_t state = seed;
  size_t i = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const int noise = static_cast<int>(state >> 28) - 8;
      image.Pixels[i++] = static_cast<uint8_t>(std::clamp(x * 255 / std::max(1, width - 1) + noise, 0, 255));
      image.Pixels[i++] = static_cast<uint8_t>(std::clamp(y * 255 / std::max(1, height - 1) + noise, 0, 255));
      image.Pixels[i++] = static_cast<uint8_t>(std::clamp(128 + noise, 0, 255));
    }
  }
  return image;
}

// The mean of one channel.
double MeanOf(const TRgbImage& image, int channel) {
  double sum = 0;
  for (size_t i = static_cast<size_t>(channel); i < image.Pixels.size(); i += 3) sum += image.Pixels[i];
  return sum / (static_cast<double>(image.Pixels.size()) / 3);
}

TRgbImage DecodeWhole(const std::string& jpeg) {
  const std::optional<TRgbImage> image = DecodeJpegScaled(jpeg, 1 << 30, TThumbnailOptions{});
  return image ? *image : TRgbImage{};
}

// The width and height in a JPEG's first SOF0 segment, rewritten.
std::string WithFrameSize(std::string jpeg, int width, int height) {
  for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (static_cast<unsigned char>(jpeg[i]) == 0xFF && static_cast<unsigned char>(jpeg[i + 1]) == 0xC0) {
      jpeg[i + 5] = static_cast<char>(height >> 8);
      jpeg[i + 6] = static_cast<char>(height & 0xFF);
      jpeg[i + 7] = static_cast<char>(width >> 8);
      jpeg[i + 8] = static_cast<char>(width & 0xFF);
      return jpeg;
    }
  }
  ADD_FAILURE() << "no SOF0 segment";
  return jpeg;
}

// The photo and thumbnail of SameBytesOnEverySystem, as libjpeg-turbo 2.1.5
// makes them.
constexpr size_t kExpectedPhotoBytes = 434945;
constexpr uint64_t kExpectedPhotoDigest = 14289543859319327270ull;
constexpr size_t kExpectedThumbnailBytes = 3917;
constexpr uint64_t kExpectedThumbnailDigest = 17899174015928608681ull;

uint64_t Fnv1a(std::string_view bytes) {
  uint64_t h = 1469598103934665603ull;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

TEST(ImageThumbnail, SizeAndAspect) {
  struct Case {
    int width, height;
    int thumbWidth, thumbHeight;
    int decodedWidth;  // at the scale chosen for a 320-pixel thumbnail
  };
  const Case cases[] = {
      {4000, 3000, 320, 240, 500},  // 1/8
      {3000, 4000, 240, 320, 375},  // portrait, 1/8
      {1280, 960, 320, 240, 320},   // 1/4 gives exactly 320
      {1279, 959, 320, 240, 320},   // 1/4 still gives 320 (libjpeg rounds up)
      {640, 480, 320, 240, 320},    // 1/2
      {500, 300, 320, 192, 500},    // 1/2 would be 250: whole size
      {100, 50, 100, 50, 100},      // never enlarged
      {2000, 10, 320, 2, 500},      // a sliver keeps at least one pixel
      {1, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const TRgbImage picture = TestPicture(c.width, c.height);
    const std::string jpeg = EncodeJpeg(picture, 90);
    ASSERT_FALSE(jpeg.empty());
    const std::optional<TRgbImage> decoded = DecodeJpegScaled(jpeg, 320, TThumbnailOptions{});
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Width, c.decodedWidth);
    std::string why;
    const std::optional<std::string> thumbnail = MakeJpegThumbnail(jpeg, TThumbnailOptions{}, &why);
    ASSERT_TRUE(thumbnail) << why;
    const TRgbImage back = DecodeWhole(*thumbnail);
    EXPECT_EQ(back.Width, c.thumbWidth);
    EXPECT_EQ(back.Height, c.thumbHeight);
    // The colours survive decoding, shrinking and encoding.
    // (A sliver's few rows weigh unevenly.)
    if (c.height >= 16) {
      for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(MeanOf(back, channel), MeanOf(picture, channel), 4.0);
    }
  }
}

TEST(ImageThumbnail, ShrinkAveragesBlocksExactly) {
  TRgbImage image;
  image.Width = 4;
  image.Height = 2;
  image.Pixels = {0, 0, 0, 10, 20, 30, 100, 100, 100, 200, 200, 200,  //
                  1, 1, 1, 11, 21, 31, 101, 101, 101, 201, 201, 201};
  const TRgbImage out = ShrinkToFit(image, 2);
  ASSERT_EQ(out.Width, 2);
  ASSERT_EQ(out.Height, 1);
  // (0+10+1+11)/4 = 5.5 -> 6; (0+20+1+21)/4 = 10.5 -> 11; ...
  EXPECT_EQ(out.Pixels, (std::vector<uint8_t>{6, 11, 16, 151, 151, 151}));
}

TEST(ImageThumbnail, ExifTimeReadBack) {
  struct Case {
    const char* written;  // nullptr: no EXIF block
    bool found;
    TDateTime expected;
  };
  const Case cases[] = {
      {"2023:06:26 10:15:12", true, test::At(2023, 6, 26, 10, 15, 12)},
      {"1999:12:31 23:59:59", true, test::At(1999, 12, 31, 23, 59, 59)},
      {nullptr, false, 0},
      {"    :  :     :  :  ", false, 0},  // what a camera writes when it does not know
      {"2023:02:30 10:00:00", false, 0},  // no such day
      {"2023-06-26 10:15:12", false, 0},  // not the EXIF form
      {"2023:06:26 24:00:00", false, 0},
  };
  const TRgbImage picture = TestPicture(64, 48);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written ? c.written : "(none)");
    const std::string jpeg = EncodeJpeg(picture, 80, c.written ? c.written : "");
    ASSERT_FALSE(jpeg.empty());
    TDateTime time = -1;
    EXPECT_EQ(ReadExifDateTimeOriginal(jpeg, time), c.found);
    if (c.found) {
      EXPECT_NEAR(time, c.expected, 1e-9);
    }
    // The picture itself is not disturbed by the EXIF block.
    EXPECT_EQ(DecodeWhole(jpeg).Width, 64);
  }
}

// An independent reader (ImageMagick) sees the same size and EXIF time.
TEST(ImageThumbnail, IndependentReaderAgrees) {
#ifdef _WIN32
  GTEST_SKIP() << "ImageMagick is used on Linux only";
#else
  if (std::system("command -v identify >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick's identify is missing";
  test::TempDir dir;
  const fs::path photo = dir.path() / "photo.jpg";
  WriteFileAtomic(photo, EncodeJpeg(TestPicture(200, 150), 85, "2024:05:06 07:08:09"));
  const fs::path thumb = dir.path() / "thumb.jpg";
  WriteFileAtomic(thumb, *MakeJpegThumbnail(EncodeJpeg(TestPicture(1000, 400), 85)));
  const auto identify = [](const fs::path& file) {
    std::string out;
    const std::string command = "identify -format '%m %w %h [%[EXIF:DateTimeOriginal]]' '" + file.string() + "'";
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buf[256];
      size_t got = 0;
      while ((got = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, got);
      ::pclose(pipe);
    }
    return out;
  };
  EXPECT_EQ(identify(photo), "JPEG 200 150 [2024:05:06 07:08:09]");
  EXPECT_EQ(identify(thumb), "JPEG 320 128 []");
#endif
}

// A photo is outside input: none of these may crash, hang or use much memory.
TEST(ImageThumbnail, BrokenPhotosAreRefusedOrReadPartly) {
  const std::string good = EncodeJpeg(TestPicture(640, 480), 85, "2023:06:26 10:15:12");
  ASSERT_GT(good.size(), 2000u);
  std::string corrupt = good;
  for (size_t i = corrupt.size() / 2; i < corrupt.size() / 2 + 200; ++i) corrupt[i] = static_cast<char>(i * 37);
  struct Case {
    const char* name;
    std::string bytes;
    bool thumbnail;  // libjpeg gets past it and gives a (partly grey) picture
  };
  const Case cases[] = {
      {"empty", "", false},
      {"text with a .jpg name", "Ez nem kép, csak egy szöveg.\n", false},
      {"start of image alone", std::string("\xFF\xD8", 2), false},
      {"header only", good.substr(0, 400), false},
      {"truncated half way", good.substr(0, good.size() / 2), true},
      {"damaged in the middle", corrupt, true},
      {"60000 x 60000 in the header", WithFrameSize(good, 60000, 60000), false},
      {"40000 x 100 in the header", WithFrameSize(good, 40000, 100), false},
      {"zero width", WithFrameSize(good, 0, 480), false},
      {"PNG", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto started = std::chrono::steady_clock::now();
    std::string why;
    const std::optional<std::string> thumbnail = MakeJpegThumbnail(c.bytes, TThumbnailOptions{}, &why);
    EXPECT_EQ(thumbnail.has_value(), c.thumbnail) << why;
    if (!c.thumbnail) {
      EXPECT_FALSE(why.empty());
    }
    TDateTime time = 0;
    ReadExifDateTimeOriginal(c.bytes, time);  // whatever it says, it returns
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  }
  // A picture larger than allowed is refused before any decoding.
  TThumbnailOptions small;
  small.MaxSourcePixels = 640 * 479;
  std::string why;
  EXPECT_FALSE(MakeJpegThumbnail(good, small, &why));
  EXPECT_EQ(why, "the picture is larger than allowed");
  // So is a progressive one whose coefficients need more memory than allowed.
  const std::string progressive = EncodeJpeg(TestPicture(640, 480), 85, "", true);
  EXPECT_TRUE(MakeJpegThumbnail(progressive));
  small = TThumbnailOptions{};
  small.MaxDecoderMemory = 640 * 480;
  EXPECT_FALSE(MakeJpegThumbnail(progressive, small, &why));
  EXPECT_TRUE(MakeJpegThumbnail(good, small, &why)) << why;  // a baseline one needs a few rows only
  // And one with more scans than allowed (a simple progression has 10).
  small = TThumbnailOptions{};
  small.MaxScans = 5;
  EXPECT_FALSE(MakeJpegThumbnail(progressive, small, &why));
  EXPECT_EQ(why, "more than 5 scans");
}

// The thumbnail's bytes depend on the library's version and these settings
// alone, not on the system: the Windows build (libjpeg-turbo from the same
// Debian source, without its SIMD code) must give the same bytes.
TEST(ImageThumbnail, SameBytesOnEverySystem) {
  const std::string photo = EncodeJpeg(TestPicture(1600, 1200, 7), 90, "2023:06:26 10:15:12");
  const std::optional<std::string> thumbnail = MakeJpegThumbnail(photo);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(photo.size(), kExpectedPhotoBytes);
  EXPECT_EQ(Fnv1a(photo), kExpectedPhotoDigest);
  EXPECT_EQ(thumbnail->size(), kExpectedThumbnailBytes);
  EXPECT_EQ(Fnv1a(*thumbnail), kExpectedThumbnailDigest);
}

TEST(ImageThumbnail, Base64) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFF\xD8\xFF", "/9j/"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Base64(in), out) << in;
}

}  // namespace
}  // namespace velmaro
