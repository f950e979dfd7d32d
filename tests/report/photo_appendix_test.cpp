// The photo appendix: photos read from files, paired with points by time,
// bounded in number, and printed through the template fields.
#include "report/photo_appendix.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "common/file_io.hpp"
#include "report/report_template.hpp"
#include "report/report_test_support.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

using test::At;
using test::DatabaseOnlyPoint;
using test::MeasuredPoint;

TRgbImage Picture(int width, int height, uint32_t seed) {
  TRgbImage image;
  image.Width = width;
  image.Height = height;
  image.Pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  uint32_t state = seed;
  for (uint8_t& v : image.Pixels) {
    state = state * 1664525u + 1013904223u;
    v = static_cast<uint8_t>(state >> 24);
  }
  return image;
}

std::string Photo(int width, int height, const char* exifTime = "", uint32_t seed = 1) {
  return EncodeJpeg(Picture(width, height, seed), 85, exifTime);
}

size_t CountOf(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string_view::npos; pos = text.find(what, pos + what.size())) ++n;
  return n;
}

// P1 at 10:00, P2 at 10:05, a database point at 10:10, P3 at 10:30, and P4
// measured at the same moment as P3 later in the list.
TSurveyPointArray Points() {
  TSurveyPointArray points = {MeasuredPoint("P1", 1), MeasuredPoint("P2", 2), DatabaseOnlyPoint("DB", 3, true),
                              MeasuredPoint("P3", 4), MeasuredPoint("P4", 5)};
  points[0].LocalDateTime = At(2023, 6, 26, 10, 0, 0);
  points[1].LocalDateTime = At(2023, 6, 26, 10, 5, 0);
  points[2].LocalDateTime = At(2023, 6, 26, 10, 10, 0);
  points[3].LocalDateTime = At(2023, 6, 26, 10, 30, 0);
  points[4].LocalDateTime = At(2023, 6, 26, 10, 30, 0);
  return points;
}

TEST(PhotoAppendix, NearestPointWithinTheLimit) {
  struct Case {
    int hour, minute, second;
    const char* point;  // "" for none
    double gapSeconds;
  };
  const Case cases[] = {
      {10, 2, 0, "P1", 120},  {10, 2, 30, "P1", 150},  // a tie goes to the earlier point
      {10, 3, 0, "P2", -120}, {10, 10, 0, "P2", 300},  // the database point has no measurement
      {10, 40, 0, "P3", 600},                          // exactly at the limit; P3 before P4
      {10, 40, 1, "", 0},     {9, 50, 0, "P1", -600}, {9, 49, 59, "", 0}, {10, 29, 59, "P3", -1}, {12, 0, 0, "", 0},
  };
  const TSurveyPointArray points = Points();
  const TPointTimeIndex index(points);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute) + ":" + std::to_string(c.second));
    TPhotoEntry entry;
    const bool found = index.FindNearest(At(2023, 6, 26, c.hour, c.minute, c.second), 600, entry);
    EXPECT_EQ(found, *c.point != '\0');
    EXPECT_EQ(entry.PointName, c.point);
    if (found) {
      EXPECT_DOUBLE_EQ(entry.PointGapSeconds, c.gapSeconds);
    }
  }
  TPhotoEntry none;
  EXPECT_FALSE(FindNearestPoint({}, At(2023, 6, 26, 10, 0, 0), 600, none));
}

class PhotoFolderTest : public ::testing::Test {
 protected:
  // Written plainly: hundreds of committed (synced) files would take minutes.
  TPhotoFile Put(const std::string& name, const std::string& bytes) {
    const fs::path path = dir.path() / PathFromUtf8(name);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return {name, PathToUtf8(path)};
  }
  test::TempDir dir;
};

TEST_F(PhotoFolderTest, EachPhotoListedWithWhatCouldBeRead) {
  const std::string good = Photo(800, 600, "2023:06:26 10:02:00");
  struct Case {
    const char* name;
    std::string bytes;
    TPhotoThumbnailState state;
    bool hasTime;
    const char* point;
  };
  const Case cases[] = {
      {"IMG_1.jpg", good, TPhotoThumbnailState::Made, true, "P1"},
      {"IMG_2.jpg", Photo(300, 400), TPhotoThumbnailState::Made, false, ""},
      {"IMG_3.jpg", Photo(300, 400, "2023:06:27 10:00:00"), TPhotoThumbnailState::Made, true, ""},
      {"note.jpg", "nem kép", TPhotoThumbnailState::Unreadable, false, ""},
      {"empty.jpg", "", TPhotoThumbnailState::Unreadable, false, ""},
      // The EXIF block is at the start: a cut photo still has its time.
      // libjpeg fills the missing rest of a cut photo with grey.
      {"cut.jpg", good.substr(0, 1500), TPhotoThumbnailState::Made, true, "P1"},
      {"header.jpg", good.substr(0, 300), TPhotoThumbnailState::Unreadable, true, "P1"},
      {"video.mp4", std::string(1000, 'x'), TPhotoThumbnailState::Unreadable, false, ""},
      // Beyond kMaxPhotoFileBytes: not read for a thumbnail, its time still read.
      {"huge.jpg", good + std::string(kMaxPhotoFileBytes, '\0'), TPhotoThumbnailState::Unreadable, true, "P1"},
  };
  std::vector<TPhotoFile> files;
  for (const Case& c : cases) files.push_back(Put(c.name, c.bytes));
  files.push_back({"gone.jpg", PathToUtf8(dir.path() / "gone.jpg")});  // removed after the listing
  const TSurveyPointArray points = Points();
  const TPhotoAppendix appendix = BuildPhotoAppendix(files, points);
  ASSERT_EQ(appendix.Photos.size(), files.size());
  EXPECT_EQ(appendix.PhotoCount, files.size());
  EXPECT_EQ(appendix.ThumbnailCount, 4u);
  EXPECT_EQ(appendix.UnreadableCount, 6u);
  EXPECT_EQ(appendix.OverLimitCount, 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const TPhotoEntry& e = appendix.Photos[i];
    EXPECT_EQ(e.Name, cases[i].name);
    EXPECT_EQ(e.State, cases[i].state);
    EXPECT_EQ(e.HasTime, cases[i].hasTime);
    EXPECT_EQ(e.PointName, cases[i].point);
    EXPECT_EQ(e.Thumbnail.empty(), cases[i].state != TPhotoThumbnailState::Made);
  }
  EXPECT_EQ(appendix.Photos.back().State, TPhotoThumbnailState::Unreadable);
}

// Hundreds of photos: thumbnails for the first kMaxPhotoThumbnails only, the
// rest listed without, a cap on the listing; the document stays a few MB and
// says what it left out.
TEST_F(PhotoFolderTest, HundredsOfPhotosStayBounded) {
  constexpr size_t kPhotos = 260;
  std::vector<TPhotoFile> files;
  for (size_t i = 0; i < kPhotos; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04zu.jpg", i);
    // Noise is the worst case for a JPEG's size.
    files.push_back(Put(name, Photo(640, 480, "2023:06:26 10:01:00", static_cast<uint32_t>(i))));
  }
  TPhotoAppendixOptions options;
  options.MaxListed = 250;
  const TSurveyPointArray points = Points();
  const TPhotoAppendix appendix = BuildPhotoAppendix(files, points, options);
  EXPECT_EQ(appendix.PhotoCount, kPhotos);
  EXPECT_EQ(appendix.Photos.size(), 250u);
  EXPECT_EQ(appendix.ThumbnailCount, kMaxPhotoThumbnails);
  EXPECT_EQ(appendix.OverLimitCount, 50u);
  EXPECT_EQ(appendix.UnlistedCount, 10u);
  EXPECT_EQ(appendix.Photos[199].State, TPhotoThumbnailState::Made);
  EXPECT_EQ(appendix.Photos[200].State, TPhotoThumbnailState::OverLimit);
  EXPECT_EQ(appendix.Photos[249].PointName, "P1");  // over the limit, still timed and placed

  TPreparedTemplate prepared;
  std::string error;
  const std::optional<TPreparedTemplate> a4 = PrepareFieldbookTemplate(
      PathToUtf8(ExecutableDir() / "Templates" / "fieldbook_a4.html.tpl"), ExecutableDir(), error);
  ASSERT_TRUE(a4) << error;
  prepared = *a4;
  ASSERT_TRUE(prepared.PrintsPhotos);
  AttachPhotoAppendix(prepared, [&]() -> const TPhotoAppendix& { return appendix; });
  std::string document;
  TStringSink sink(document);
  WriteDocument(prepared, points, TFieldbookHeader{}, At(2024, 1, 2, 3, 4, 5), sink);
  EXPECT_EQ(CountOf(document, "data:image/jpeg;base64,"), kMaxPhotoThumbnails);
  EXPECT_EQ(CountOf(document, "<div class=\"foto\">"), 250u);
  EXPECT_NE(document.find("50 kép bélyegkép nélkül szerepel, további 10 kép nincs felsorolva"), std::string::npos);
  EXPECT_EQ(CountOf(document, "bélyegkép nélkül (legfeljebb 200 bélyegkép)"), 50u);
  // 200 thumbnails of noise at 320 px and quality 70: under 8 MB in all.
  EXPECT_LT(document.size(), size_t{8} << 20);
  for (const TPhotoEntry& photo : appendix.Photos) EXPECT_LE(photo.Thumbnail.size(), size_t{40} << 10);
}

TEST(PhotoAppendixFields, EscapedPerFormatWithTheirSections) {
  TPhotoAppendix appendix;
  appendix.PhotoCount = 2;
  TPhotoEntry withAll;
  withAll.Name = "kert/<A&B>.jpg";
  withAll.HasTime = true;
  withAll.Time = At(2023, 6, 26, 10, 2, 0);
  withAll.State = TPhotoThumbnailState::Made;
  withAll.Thumbnail = "\xFF\xD8\xFF";
  withAll.HasPoint = true;
  withAll.PointSeqNo = 1;
  withAll.PointName = "P1";
  withAll.PointGapSeconds = -125;
  TPhotoEntry bare;
  bare.Name = "x;y.jpg";
  appendix.Photos = {withAll, bare};
  appendix.ThumbnailCount = 1;
  appendix.UnreadableCount = 1;

  const std::string tpl =
      "{{#POINTS}}{{/POINTS}}{{#IF_PHOTOS}}n={{PhotoCount}} t={{PhotoThumbnailCount}}\n"
      "{{#PHOTOS}}[{{PhotoSeqNo}}|{{PhotoName}}|{{PhotoTime}}|{{#IF_THUMBNAIL}}{{PhotoThumbnail}}{{/IF_THUMBNAIL}}"
      "{{#IF_NO_THUMBNAIL}}{{PhotoNote}}{{/IF_NO_THUMBNAIL}}|{{#IF_PHOTO_POINT}}{{PhotoPoint}} "
      "{{PhotoPointDistanceTime}}{{/IF_PHOTO_POINT}}{{#IF_NO_PHOTO_POINT}}-{{/IF_NO_PHOTO_POINT}}]\n{{/PHOTOS}}"
      "{{/IF_PHOTOS}}";
  struct Case {
    TOutputFormat format;
    const char* expected;
  };
  const Case cases[] = {
      {TOutputFormat::Html,
       "n=2 t=1\r\n[1|kert/&lt;A&amp;B&gt;.jpg|2023-06-26 10:02:00|data:image/jpeg;base64,/9j/|1. P1 -00:02:05]\r\n"
       "[2|x;y.jpg|ismeretlen|nincs bélyegkép: nem olvasható JPEG|-]\r\n"},
      {TOutputFormat::Csv,
       "n=2 t=1\r\n[1|kert/<A&B>.jpg|2023-06-26 10:02:00|\"data:image/jpeg;base64,/9j/\"|1. P1 '-00:02:05]\r\n"
       "[2|\"x;y.jpg\"|ismeretlen|nincs bélyegkép: nem olvasható JPEG|-]\r\n"},
  };
  for (const Case& c : cases) {
    TPreparedTemplate prepared;
    prepared.Text = tpl;
    prepared.Format = c.format;
    prepared.PrintsPhotos = PrintsPhotos(tpl);
    ASSERT_TRUE(prepared.PrintsPhotos);
    AttachPhotoAppendix(prepared, [&]() -> const TPhotoAppendix& { return appendix; });
    std::string out;
    TStringSink sink(out);
    WriteDocument(prepared, {}, TFieldbookHeader{}, 0, sink);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(PhotoAppendixFields, WhichTemplatesPrintPhotos) {
  const std::pair<const char*, bool> cases[] = {
      {"{{#PHOTOS}}{{PhotoName}}{{/PHOTOS}}", true},
      {"{{#IF_PHOTOS}}képek{{/IF_PHOTOS}}", true},
      {"{{PhotoCount}} kép", true},
      {"{{photothumbnaillimit}}", true},  // names match without regard to case
      {"{{PhotoName}}", false},           // a row field outside a row prints nothing to read photos for
      {"{{PlanSketch}} {{PointCount}}", false},
      {"{{#PHOTOS", false},
  };
  for (const auto& [text, prints] : cases) EXPECT_EQ(PrintsPhotos(text), prints) << text;
}

// A template that prints no photos never asks for them, and the shipped A4
// field book without photos is, byte for byte, the document it was before it
// had an appendix.
TEST(PhotoAppendixFields, TemplatesWithoutPhotosAreUnchanged) {
  std::string error;
  int asked = 0;
  const TPhotoAppendix none;
  const TPhotoAppendixSource source = [&]() -> const TPhotoAppendix& {
    ++asked;
    return none;
  };
  for (const char* name : {"fieldbook_default.md.tpl", "points_default.txt.tpl", "points_a4.html.tpl"}) {
    SCOPED_TRACE(name);
    std::optional<TPreparedTemplate> prepared =
        PrepareFieldbookTemplate(PathToUtf8(ExecutableDir() / "Templates" / name), ExecutableDir(), error);
    ASSERT_TRUE(prepared) << error;
    EXPECT_FALSE(prepared->PrintsPhotos);
    AttachPhotoAppendix(*prepared, source);
  }
  EXPECT_EQ(asked, 0);

  const std::string shipped = ReadFileBytes(ExecutableDir() / "Templates" / "fieldbook_a4.html.tpl");
  const size_t from = shipped.find("{{! Fényképmelléklet");
  const std::string end = "{{/IF_PHOTOS}}\n";
  const size_t to = shipped.find(end);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  const std::string without = shipped.substr(0, from) + shipped.substr(to + end.size());
  const TSurveyPointArray points = Points();
  const TTemplateOutput before =
      RenderTemplate(StripTemplateComments(without), points, TFieldbookHeader{}, true, At(2024, 1, 2, 3, 4, 5));
  const TTemplateOutput after =
      RenderTemplate(StripTemplateComments(shipped), points, TFieldbookHeader{}, true, At(2024, 1, 2, 3, 4, 5));
  ASSERT_TRUE(before.Error.empty());
  EXPECT_EQ(after.Text, before.Text);
  EXPECT_EQ(after.Text.find("Fénykép"), std::string::npos);
}

}  // namespace
}  // namespace velmaro
