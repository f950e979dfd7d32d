/*
 * Builds the photo appendix of a report and expands its template sections. BuildPhotoAppendix
 * reads each listed file through ReadPhoto, asking for thumbnails only until MaxThumbnails have
 * been made. It matches each EXIF time to the nearest survey point through one TPointTimeIndex,
 * and counts made, unreadable, over-limit and unlisted photos. ExpandPhotoSections then resolves
 * the conditional sections and repeats the PHOTOS section once per entry with BuildPhotoFields,
 * handing all other text to the caller's expandRest. PrintsPhotos tells whether a template uses
 * any of this.
 */
#include "report/photo_appendix.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <utility>

#include "common/file_io.hpp"
#include "common/text.hpp"
#include "report/report_template.hpp"

namespace velmaro {

namespace {

// TDateTime counts days; these two constants convert it to seconds and milliseconds.
constexpr double kSecondsPerDay = 86400.0;
constexpr double kMillisecondsPerDay = 86'400'000.0;

// The fields outside the photo rows; PrintsPhotos looks for them too.
constexpr std::string_view kSummaryFieldNames[] = {
    "PhotoCount",         "PhotoListedCount",    "PhotoThumbnailCount", "PhotoUnreadableCount", "PhotoOverLimitCount",
    "PhotoUnlistedCount", "PhotoThumbnailLimit", "PhotoThumbnailSide",  "PhotoPointMaxMinutes"};

// Appends up to `limit` more bytes of a file to `bytes`; fewer at its end.
void ReadMore(TFileReader& reader, size_t limit, std::string& bytes) {
  // Reads in 64 KiB pieces, and the string grows only by what each piece requests.
  constexpr size_t kPiece = size_t{64} << 10;
  for (size_t read = 0; read < limit;) {
    const size_t start = bytes.size();
    const size_t want = std::min(kPiece, limit - read);
    bytes.resize(start + want);
    const size_t got = reader.Read(bytes.data() + start, want);
    // Shrinks back to the bytes actually read, so `bytes` never holds unread space.
    bytes.resize(start + got);
    // A zero read means the end of the file.
    if (got == 0) break;
    read += got;
  }
}

// What a photo file gives: its EXIF time and, when `wantThumbnail`, its
// thumbnail. A file that cannot be read leaves the entry Unreadable.
void ReadPhoto(const TPhotoFile& file, bool wantThumbnail, const TThumbnailOptions& options, TPhotoEntry& entry) {
  // Any exception while opening or reading marks the entry Unreadable, keeping whatever HasTime
  // had been set to before it.
  try {
    TFileReader reader(file.Path);
    std::string bytes;
    // The first read covers only what ReadExifDateTimeOriginal needs.
    ReadMore(reader, kExifSearchBytes, bytes);
    entry.HasTime = ReadExifDateTimeOriginal(bytes, entry.Time);
    // A file too large for a thumbnail still has its time.
    if (!wantThumbnail || reader.SizeAtOpen() > kMaxPhotoFileBytes) return;
    // Only a file that starts like a JPEG is read to its end.
    if (bytes.size() < 3 || bytes.compare(0, 3, "\xFF\xD8\xFF") != 0) return;
    // A first read shorter than kExifSearchBytes has already reached the end of the file.
    if (bytes.size() == kExifSearchBytes) {
      // Reserves the size at open plus one, so the rest of the file fits without reallocating.
      bytes.reserve(static_cast<size_t>(reader.SizeAtOpen()) + 1);
      // Reads at most one byte past the limit, so a file that has grown beyond it is caught below.
      ReadMore(reader, kMaxPhotoFileBytes + 1 - bytes.size(), bytes);
    }
    if (bytes.size() > kMaxPhotoFileBytes) return;  // grew since it was opened
    // A failed thumbnail leaves State unchanged for BuildPhotoAppendix to classify.
    if (std::optional<std::string> thumbnail = MakeJpegThumbnail(bytes, options)) {
      entry.Thumbnail = std::move(*thumbnail);
      entry.State = TPhotoThumbnailState::Made;
    }
  } catch (const std::exception&) {
    entry.State = TPhotoThumbnailState::Unreadable;  // listed as it is
  }
}

// Resolves every occurrence of section `name`, keeping its inner text when `keep` is true. The
// guard stops after 64 passes.
std::string KeepSection(std::string_view text, std::string_view name, bool keep) {
  // ApplyConditionalSection handles the first section of a name; a template
  // may have several.
  std::string out(text);
  for (int guard = 0; guard < 64; ++guard) {
    const TSectionSplit split = SplitSection(out, name);
    if (!split.Found) break;
    std::string next(split.Before);
    if (keep) next.append(split.Inner);
    next.append(split.After);
    out = std::move(next);
  }
  return out;
}

}  // namespace

// Indexes only points with a usable time; database-only points and zero or non-finite times are
// skipped. Times become whole milliseconds so that equal times compare equal, and the sort orders
// by time and then by position in `points`.
TPointTimeIndex::TPointTimeIndex(std::span<const TSurveyPoint> points) : points_(points) {
  for (size_t i = 0; i < points.size(); ++i) {
    const TSurveyPoint& p = points[i];
    if (p.DatabaseOnly || p.LocalDateTime == 0 || !std::isfinite(p.LocalDateTime)) continue;
    times_.push_back({std::llround(p.LocalDateTime * kMillisecondsPerDay), i});
  }
  std::sort(times_.begin(), times_.end());
}

bool TPointTimeIndex::FindNearest(TDateTime time, double maxGapSeconds, TPhotoEntry& entry) const {
  if (times_.empty() || !std::isfinite(time)) return false;
  // For example, a photo 30 s after one point and 40 s before the next one is matched to the first
  // point.
  const int64_t at = std::llround(time * kMillisecondsPerDay);
  const int64_t limit = std::llround(maxGapSeconds * 1000.0);
  // The first point at or after the photo's time, and the first of the
  // points that share the latest time before it: sorted by time and then by
  // position, the first of equal times is the earliest in the list.
  const auto after = std::lower_bound(times_.begin(), times_.end(), std::pair<int64_t, size_t>{at, 0});
  const std::pair<int64_t, size_t>* best = nullptr;
  if (after != times_.begin()) {
    const int64_t beforeTime = std::prev(after)->first;
    // Several points may share the latest time before the photo; lower_bound picks the one with
    // the lowest index.
    best = &*std::lower_bound(times_.begin(), after, std::pair<int64_t, size_t>{beforeTime, 0});
  }
  if (after != times_.end()) {
    const int64_t gapAfter = after->first - at, gapBefore = best != nullptr ? at - best->first : 0;
    // When the gaps are equal, the point earlier in the list wins.
    if (best == nullptr || gapAfter < gapBefore || (gapAfter == gapBefore && after->second < best->second))
      best = &*after;
  }
  // The gap is negative when the nearest point comes after the photo. Only its size is checked
  // against the limit, but the sign is kept in PointGapSeconds.
  const int64_t gap = at - best->first;
  if ((gap < 0 ? -gap : gap) > limit) return false;
  const TSurveyPoint& p = points_[best->second];
  entry.HasPoint = true;
  entry.PointSeqNo = p.SeqNo;
  entry.PointName = p.PName;
  entry.PointGapSeconds = static_cast<double>(gap) / 1000.0;
  return true;
}

// Builds a whole index for a single lookup, whereas BuildPhotoAppendix builds one index and reuses
// it for every photo.
bool FindNearestPoint(std::span<const TSurveyPoint> points, TDateTime time, double maxGapSeconds, TPhotoEntry& entry) {
  return TPointTimeIndex(points).FindNearest(time, maxGapSeconds, entry);
}

TPhotoAppendix BuildPhotoAppendix(std::span<const TPhotoFile> files, std::span<const TSurveyPoint> points,
                                  const TPhotoAppendixOptions& options) {
  TPhotoAppendix appendix;
  appendix.PhotoCount = files.size();
  appendix.MaxThumbnails = options.MaxThumbnails;
  appendix.ThumbnailSide = options.Thumbnail.MaxSide;
  appendix.MaxPointGapSeconds = options.MaxPointGapSeconds;
  // Files beyond MaxListed are counted but neither read nor listed.
  const size_t listed = std::min(files.size(), options.MaxListed);
  appendix.UnlistedCount = files.size() - listed;
  appendix.Photos.reserve(listed);
  const TPointTimeIndex pointTimes(points);
  for (size_t i = 0; i < listed; ++i) {
    TPhotoEntry entry;
    entry.Name = files[i].Name;
    // Once MaxThumbnails thumbnails exist, later photos are read for their time only.
    const bool wantThumbnail = appendix.ThumbnailCount < options.MaxThumbnails;
    ReadPhoto(files[i], wantThumbnail, options.Thumbnail, entry);
    if (entry.State == TPhotoThumbnailState::Made) {
      ++appendix.ThumbnailCount;
    } else if (!wantThumbnail) {
      // No thumbnail was asked for, so the photo counts as over the limit rather than unreadable.
      entry.State = TPhotoThumbnailState::OverLimit;
      ++appendix.OverLimitCount;
    } else {
      // A thumbnail was asked for but none was made: the file was not a readable JPEG, was too
      // large or could not be read.
      ++appendix.UnreadableCount;
    }
    // Only a photo with an EXIF time can be matched to a point.
    if (entry.HasTime) pointTimes.FindNearest(entry.Time, options.MaxPointGapSeconds, entry);
    appendix.Photos.push_back(std::move(entry));
  }
  return appendix;
}

bool PrintsPhotos(std::string_view text) {
  // A PHOTOS or IF_PHOTOS marker is enough on its own; the IF_PHOTOS prefix also matches
  // IF_PHOTOS_OVER_LIMIT.
  if (text.find("{{#PHOTOS}}") != std::string_view::npos || text.find("{{#IF_PHOTOS") != std::string_view::npos)
    return true;
  bool used = false;
  ScanTemplate(
      text, [](std::string_view) {},
      [&](std::string_view, std::string_view name, std::string_view) {
        // Field names are compared with the summary names without regard to case.
        for (std::string_view field : kSummaryFieldNames) used = used || EqualsNoCase(name, field);
      });
  return used;
}

// Each value must go with its own index in kSummaryFieldNames.
void AddPhotoSummaryFields(TFieldMap& map, const TPhotoAppendix& a) {
  const auto count = [](size_t n) { return static_cast<int64_t>(n); };
  map.AddInteger(kSummaryFieldNames[0], count(a.PhotoCount));
  map.AddInteger(kSummaryFieldNames[1], count(a.Photos.size()));
  map.AddInteger(kSummaryFieldNames[2], count(a.ThumbnailCount));
  map.AddInteger(kSummaryFieldNames[3], count(a.UnreadableCount));
  map.AddInteger(kSummaryFieldNames[4], count(a.OverLimitCount));
  map.AddInteger(kSummaryFieldNames[5], count(a.UnlistedCount));
  map.AddInteger(kSummaryFieldNames[6], count(a.MaxThumbnails));
  map.AddInteger(kSummaryFieldNames[7], a.ThumbnailSide);
  // Shown in whole minutes: 450 seconds round to 8.
  map.AddInteger(kSummaryFieldNames[8], static_cast<int64_t>(std::llround(a.MaxPointGapSeconds / 60.0)));
}

TFieldMap BuildPhotoFields(const TPhotoEntry& photo, size_t index, const TPhotoAppendix& appendix) {
  TFieldMap map;
  // Numbered from 1, in the order of appendix.Photos.
  map.AddInteger("PhotoSeqNo", static_cast<int64_t>(index) + 1);
  map.AddText("PhotoName", photo.Name);
  // A photo without an EXIF time shows kUnknownPhotoTime.
  map.AddText("PhotoTime", photo.HasTime ? FormatDateTime(photo.Time) : std::string(kUnknownPhotoTime));
  map.AddText("PhotoThumbnail",
              photo.State == TPhotoThumbnailState::Made ? "data:image/jpeg;base64," + Base64(photo.Thumbnail) : "");
  switch (photo.State) {
    case TPhotoThumbnailState::Made:
      map.AddText("PhotoNote", "");
      break;
    case TPhotoThumbnailState::Unreadable:
      map.AddText("PhotoNote", "nincs bélyegkép: nem olvasható JPEG");
      break;
    case TPhotoThumbnailState::OverLimit:
      // The over-limit note includes the MaxThumbnails value.
      map.AddText("PhotoNote", "bélyegkép nélkül (legfeljebb " +
                                   IntToStr(static_cast<int64_t>(appendix.MaxThumbnails)) + " bélyegkép)");
      break;
  }
  if (photo.HasPoint) {
    map.AddText("PhotoPoint", IntToStr(photo.PointSeqNo) + ". " + photo.PointName);
    map.AddText("PhotoPointName", photo.PointName);
    map.AddInteger("PhotoPointSeqNo", photo.PointSeqNo);
    map.AddText("PhotoPointDistanceTime", FormatInterval(photo.PointGapSeconds / kSecondsPerDay));
  } else {
    // Point fields are defined as empty when no point matched, so every row defines the same set
    // of fields.
    for (std::string_view empty : {"PhotoPoint", "PhotoPointName", "PhotoPointSeqNo", "PhotoPointDistanceTime"})
      map.AddText(empty, "");
  }
  return map;
}

std::string ExpandPhotoSections(std::string_view text, const TPhotoAppendix& appendix, TOutputFormat output,
                                const std::function<std::string(std::string_view)>& expandRest) {
  // Over-limit text shows when some photo lacks a thumbnail because of the limit or was left
  // unlisted.
  std::string conditioned =
      KeepSection(text, "IF_PHOTOS_OVER_LIMIT", appendix.OverLimitCount > 0 || appendix.UnlistedCount > 0);
  conditioned = KeepSection(conditioned, "IF_PHOTOS", appendix.PhotoCount > 0);
  // Only the first PHOTOS section repeats per photo; the text before and after it goes to
  // expandRest.
  const TSectionSplit rows = SplitSection(conditioned, kPhotosSection);
  // Without a PHOTOS section, the whole text is expanded as ordinary text.
  if (!rows.Found) return expandRest(conditioned);
  std::string out = expandRest(rows.Before);
  for (size_t i = 0; i < appendix.Photos.size(); ++i) {
    const TPhotoEntry& photo = appendix.Photos[i];
    const bool made = photo.State == TPhotoThumbnailState::Made;
    // Conditions are resolved for each photo on a fresh copy of the section's inner text.
    std::string row = KeepSection(rows.Inner, "IF_THUMBNAIL", made);
    row = KeepSection(row, "IF_NO_THUMBNAIL", !made);
    row = KeepSection(row, "IF_PHOTO_POINT", photo.HasPoint);
    row = KeepSection(row, "IF_NO_PHOTO_POINT", !photo.HasPoint);
    // Each row is expanded with that photo's fields only.
    out += ExpandFields(row, BuildPhotoFields(photo, i, appendix), output);
  }
  out += expandRest(rows.After);
  return out;
}

}  // namespace velmaro
