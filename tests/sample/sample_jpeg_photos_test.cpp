// The JPEG photos a workspace gets on request: EXIF times near the
// measurements, one without a time, one long after the job; none by default.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/file_io.hpp"
#include "report/image_thumbnail.hpp"
#include "sample/sample_workspace.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

std::vector<fs::path> JpegsIn(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".jpg") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(SampleJpegPhotos, TimedNearTheMeasurementsAndOffByDefault) {
  test::TempDir dir;
  TSampleProjectOptions options;
  options.Name = "foto";
  options.Points = 30;
  const TSampleProject plain = GenerateSampleProject(dir.path() / "plain", options);
  EXPECT_EQ(plain.JpegPhotos, 0);
  EXPECT_TRUE(JpegsIn(dir.path() / "plain" / "Images").empty());

  options.JpegPhotos = 4;
  const TSampleProject project = GenerateSampleProject(dir.path() / "foto", options);
  EXPECT_EQ(project.JpegPhotos, 4);
  const std::vector<fs::path> jpegs = JpegsIn(dir.path() / "foto" / "Images");
  ASSERT_EQ(jpegs.size(), 4u);
  std::vector<TDateTime> times;
  for (const fs::path& file : jpegs) {
    SCOPED_TRACE(file.filename().string());
    const std::string bytes = ReadFileBytes(file);
    const std::optional<TRgbImage> picture = DecodeJpegScaled(bytes, 1 << 30, TThumbnailOptions{});
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width, 1600);
    EXPECT_EQ(picture->Height, 1200);
    TDateTime time = 0;
    if (!ReadExifDateTimeOriginal(bytes, time)) continue;
    times.push_back(time);
    // The file is named by the same moment.
    std::string stem = FormatDateTime(time);
    stem.erase(std::remove_if(stem.begin(), stem.end(), [](char c) { return c == '-' || c == ':'; }), stem.end());
    std::replace(stem.begin(), stem.end(), ' ', '_');
    EXPECT_EQ(file.stem().string(), "IMG_" + stem);
  }
  ASSERT_EQ(times.size(), 3u);
  // The last one two hours after the job, the others within it.
  EXPECT_GT(times[2] - times[1], 1.0 / 24);
  EXPECT_LT(times[1] - times[0], 1.0 / 24);

  // The same seed, the same bytes.
  GenerateSampleProject(dir.path() / "again", options);
  const std::vector<fs::path> again = JpegsIn(dir.path() / "again" / "Images");
  ASSERT_EQ(again.size(), jpegs.size());
  for (size_t i = 0; i < jpegs.size(); ++i) EXPECT_EQ(ReadFileBytes(again[i]), ReadFileBytes(jpegs[i]));
}

}  // namespace
}  // namespace velmaro
