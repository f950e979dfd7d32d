#pragma once
// The photo appendix of a document: the project's photos with a thumbnail
// each (a JPEG in a data: URI, so the HTML and its PDF copy stand alone), the
// time each was taken and the measured point nearest to that time. The
// photos are read only for a template that prints the appendix.
//
// Bounds, so that hundreds of photos still give a document of a few MB:
// thumbnails are at most kPhotoThumbnailSide pixels on the long side at JPEG
// quality kPhotoThumbnailQuality (10-30 KB each); only the first
// kMaxPhotoThumbnails photos that can be read get one, the rest are listed
// without, and the document says so; beyond kMaxListedPhotos photos are
// counted but not listed.
//
// The time is the photo's EXIF DateTimeOriginal (the camera's local time,
// compared with the points' local time); a photo without one is listed with
// the time "ismeretlen" and no point. File times are not used: copies from a
// phone, archives and other tools change them, and a wrong time would name a
// wrong point in a document that is signed.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/date_time.hpp"
#include "report/image_thumbnail.hpp"
#include "report/template_engine.hpp"
#include "survey/survey_types.hpp"

namespace velmaro {

inline constexpr int kPhotoThumbnailSide = 320;
inline constexpr int kPhotoThumbnailQuality = 70;
inline constexpr size_t kMaxPhotoThumbnails = 200;
inline constexpr size_t kMaxListedPhotos = 2000;
// A photo names the measured point nearest in time when the two are at most
// this far apart.
inline constexpr double kPhotoPointMaxGapSeconds = 600;
inline constexpr std::string_view kUnknownPhotoTime = "ismeretlen";

// The section repeated once per listed photo, and the one kept when the
// project has photos at all.
inline constexpr std::string_view kPhotosSection = "PHOTOS";

// One photo file: its name as the document shows it (relative to the photo
// folder, "/" between folders) and its local path.
struct TPhotoFile {
  std::string Name;
  std::string Path;
};

struct TPhotoAppendixOptions {
  TThumbnailOptions Thumbnail{.MaxSide = kPhotoThumbnailSide, .Quality = kPhotoThumbnailQuality};
  size_t MaxThumbnails = kMaxPhotoThumbnails;
  size_t MaxListed = kMaxListedPhotos;
  double MaxPointGapSeconds = kPhotoPointMaxGapSeconds;
};

enum class TPhotoThumbnailState : uint8_t {
  Made,
  Unreadable,  // not a JPEG this program can read, too large, damaged, or the file could not be read
  OverLimit,   // readable perhaps, but the document already has its kMaxPhotoThumbnails
};

struct TPhotoEntry {
  std::string Name;
  bool HasTime = false;
  TDateTime Time = 0;  // the camera's local time
  TPhotoThumbnailState State = TPhotoThumbnailState::Unreadable;
  std::string Thumbnail;  // JPEG bytes when State is Made
  bool HasPoint = false;  // a measured point within the limit
  int32_t PointSeqNo = 0;
  std::string PointName;
  double PointGapSeconds = 0;  // the photo's time minus the point's
};

struct TPhotoAppendix {
  std::vector<TPhotoEntry> Photos;  // the listed ones, in the order of the files given
  size_t PhotoCount = 0;            // every photo file, listed or not
  size_t ThumbnailCount = 0;
  size_t UnreadableCount = 0;  // listed photos without a thumbnail because they could not be read
  size_t OverLimitCount = 0;   // listed photos without a thumbnail because of the limit
  size_t UnlistedCount = 0;    // photos beyond MaxListed
  size_t MaxThumbnails = kMaxPhotoThumbnails;
  int ThumbnailSide = kPhotoThumbnailSide;
  double MaxPointGapSeconds = kPhotoPointMaxGapSeconds;
};

// Where a document gets its appendix from: asked for only when its template
// prints photos (PrintsPhotos), so other documents never look for them.
using TPhotoAppendixSource = std::function<const TPhotoAppendix&()>;

// Reads the photos (each file at most kMaxPhotoFileBytes; the EXIF time from
// its first kExifSearchBytes) and pairs each with its nearest measured point.
// Never throws for a file that cannot be read: it is listed without thumbnail.
TPhotoAppendix BuildPhotoAppendix(std::span<const TPhotoFile> files, std::span<const TSurveyPoint> points,
                                  const TPhotoAppendixOptions& options = {});

// The measured points (not database-only ones, with a time) by time, to find
// the one nearest to a photo's time within a limit; the earlier point in the
// list wins a tie. Times compare in whole milliseconds. FindNearest sets the
// point fields of `entry`; false when no point is near enough.
class TPointTimeIndex {
 public:
  explicit TPointTimeIndex(std::span<const TSurveyPoint> points);
  bool FindNearest(TDateTime time, double maxGapSeconds, TPhotoEntry& entry) const;

 private:
  std::span<const TSurveyPoint> points_;
  std::vector<std::pair<int64_t, size_t>> times_;  // milliseconds, position
};
bool FindNearestPoint(std::span<const TSurveyPoint> points, TDateTime time, double maxGapSeconds, TPhotoEntry& entry);

// Whether a piece of template text (the parts outside the point block)
// prints the appendix: a "{{#PHOTOS}}" or "{{#IF_PHOTOS}}" section, or a
// document-level photo field.
bool PrintsPhotos(std::string_view text);

// The document-level fields: PhotoCount, PhotoListedCount,
// PhotoThumbnailCount, PhotoUnreadableCount, PhotoOverLimitCount,
// PhotoUnlistedCount, PhotoThumbnailLimit, PhotoThumbnailSide and
// PhotoPointMaxMinutes.
void AddPhotoSummaryFields(TFieldMap& map, const TPhotoAppendix& appendix);

// The fields of one photo row: PhotoSeqNo (1-based), PhotoName, PhotoTime
// ("yyyy-mm-dd hh:nn:ss" or "ismeretlen"), PhotoThumbnail (the data: URI, or
// empty), PhotoNote (why there is no thumbnail, or empty), PhotoPoint
// ("12. P012" or empty), PhotoPointName, PhotoPointSeqNo and
// PhotoPointDistanceTime (the photo's time minus the point's, FormatInterval).
TFieldMap BuildPhotoFields(const TPhotoEntry& photo, size_t index, const TPhotoAppendix& appendix);

// Text outside the point block with the photo sections filled in:
// "{{#IF_PHOTOS}}" kept when the project has photos, "{{#IF_PHOTOS_OVER_LIMIT}}"
// when some listed photos have no thumbnail because of the limit or some are
// not listed, and "{{#PHOTOS}}...{{/PHOTOS}}" once per listed photo, its
// "{{#IF_THUMBNAIL}}" kept for a photo with a thumbnail ("{{#IF_NO_THUMBNAIL}}"
// for one without) and "{{#IF_PHOTO_POINT}}" for one with a point
// ("{{#IF_NO_PHOTO_POINT}}" without). `expandRest` fills the text around the
// photo rows.
std::string ExpandPhotoSections(std::string_view text, const TPhotoAppendix& appendix, TOutputFormat output,
                                const std::function<std::string(std::string_view)>& expandRest);

}  // namespace velmaro
