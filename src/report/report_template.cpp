/*
 * Fills report templates with survey data. A template is split at its POINTS section. The parts
 * before and after it get the header, summary, accuracy, provenance, plan and picture fields, the
 * conditional sections, and the comparison and input-file tables. The point rows are built one
 * point at a time from up to sixteen TCompiledRow variants, chosen by four row conditions. Every
 * point value, whether in a full field map or a compiled row, comes from FillPointField.
 * PrepareDocumentTemplate reads and normalises a template file once, DrawPlanSketch and
 * AttachPhotoAppendix add the costly parts only when the template prints them, and WriteDocument
 * streams the result to a sink in pieces.
 */
#include "report/report_template.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <system_error>
#include <vector>

#include "common/number_format.hpp"
#include "common/text_sink.hpp"
#include "report/accuracy_statement.hpp"
#include "report/survey_pictures.hpp"

namespace velmaro {

namespace {

// ---------------------------------------------------------------- field catalogue

enum class TPointField : int {
  // The order is used in two places. kPointFieldNames is indexed by these values, and
  // FillPointField blanks every field from PoleHeight to BaseAlt for a DatabaseOnly point, so a
  // field added inside that range is blanked as well.
  SeqNo,
  PName,
  CodeName,
  CodeNumber,
  PType,
  East,
  North,
  Elev,
  PoleHeight,  // first field left empty for a point without GNSS data
  Lat,
  Lon,
  Alt,
  LocalDate,
  LocalTime,
  UtcDate,
  UtcTime,
  Epoch,
  Solution,
  HRMS,
  VRMS,
  PDOP,
  SatUsed,
  SatTracked,
  CutoffAngle,
  TiltCompensation,
  CorrectionAge,
  BaseName,
  BaseMountPoint,
  BaseLat,
  BaseLon,
  BaseAlt,  // last field left empty for a point without GNSS data
  StakeoutRefSeq,
  StakeoutRefName,
  dEast,
  dNorth,
  dElev,
  // Quality control.
  QualityVerdict,
  QualityBreach,
  PrevEast,  // the measurement a repeat replaced: empty for other points
  PrevNorth,
  PrevElev,
  PrevLocalDate,
  PrevLocalTime,
  PrevSolution,
  PrevHRMS,
  PrevVRMS,
  PrevPDOP,
  PrevSatUsed,
  PrevEpoch,
  RepeatdEast,
  RepeatdNorth,
  RepeatdElev,
  RepeatDist,
  RepeatInterval,
  RepeatVerdict,
  CheckDist,  // a matched check point: empty for other points
  CheckInterval,
  CheckVerdict,
  // The 95 % accuracy (accuracy_statement.hpp): empty for a point without the figure.
  Horizontal95,
  Vertical95,
  Count
};
// Count is the last enumerator, so its value is the number of catalogue fields.
constexpr int kPointFieldCount = static_cast<int>(TPointField::Count);

// Names in enum order. The template names of the last two, "H95" and "V95", differ from their
// enumerators. Lookup ignores case.
constexpr std::array<std::string_view, kPointFieldCount> kPointFieldNames = {"SeqNo",
                                                                             "PName",
                                                                             "CodeName",
                                                                             "CodeNumber",
                                                                             "PType",
                                                                             "East",
                                                                             "North",
                                                                             "Elev",
                                                                             "PoleHeight",
                                                                             "Lat",
                                                                             "Lon",
                                                                             "Alt",
                                                                             "LocalDate",
                                                                             "LocalTime",
                                                                             "UtcDate",
                                                                             "UtcTime",
                                                                             "Epoch",
                                                                             "Solution",
                                                                             "HRMS",
                                                                             "VRMS",
                                                                             "PDOP",
                                                                             "SatUsed",
                                                                             "SatTracked",
                                                                             "CutoffAngle",
                                                                             "TiltCompensation",
                                                                             "CorrectionAge",
                                                                             "BaseName",
                                                                             "BaseMountPoint",
                                                                             "BaseLat",
                                                                             "BaseLon",
                                                                             "BaseAlt",
                                                                             "StakeoutRefSeq",
                                                                             "StakeoutRefName",
                                                                             "dEast",
                                                                             "dNorth",
                                                                             "dElev",
                                                                             "QualityVerdict",
                                                                             "QualityBreach",
                                                                             "PrevEast",
                                                                             "PrevNorth",
                                                                             "PrevElev",
                                                                             "PrevLocalDate",
                                                                             "PrevLocalTime",
                                                                             "PrevSolution",
                                                                             "PrevHRMS",
                                                                             "PrevVRMS",
                                                                             "PrevPDOP",
                                                                             "PrevSatUsed",
                                                                             "PrevEpoch",
                                                                             "RepeatdEast",
                                                                             "RepeatdNorth",
                                                                             "RepeatdElev",
                                                                             "RepeatDist",
                                                                             "RepeatInterval",
                                                                             "RepeatVerdict",
                                                                             "CheckDist",
                                                                             "CheckInterval",
                                                                             "CheckVerdict",
                                                                             "H95",
                                                                             "V95"};

// A linear search with EqualsNoCase that returns -1 for a name outside the catalogue. Compiled
// rows call it once per tag, not once per point.
int PointFieldIndex(std::string_view name) {
  for (int i = 0; i < kPointFieldCount; ++i)
    if (EqualsNoCase(kPointFieldNames[i], name)) return i;
  return -1;
}

// assign reuses the entry's existing buffer, which matters because a slot's entry is refilled for
// every point.
void SetText(TFieldEntry& e, std::string_view text) {
  e.Kind = TFieldKind::Text;
  e.Text.assign(text);
}

void SetInteger(TFieldEntry& e, int64_t value) {
  e.Kind = TFieldKind::Integer;
  e.IntValue = value;
  // 24 bytes hold any int64_t: at most 19 digits and a sign.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  e.Text.assign(buf, res.ptr);  // keeps the entry's buffer from point to point
}

void SetFloat(TFieldEntry& e, double value, int32_t decimals) {
  e.Kind = TFieldKind::Float;
  e.FloatValue = value;
  e.Decimals = decimals;
  // The text is cleared and appended to rather than replaced, so a reused entry keeps its
  // allocation. The value and the number of decimals are stored in the entry beside the text.
  e.Text.clear();
  AppendFixed(e.Text, value, decimals);
}

}  // namespace

// Converts days to "[-][N nap ]hh:mm:ss", rounded to the whole second. For example, 1.5 days is
// 129600 s, which gives "1 nap 12:00:00", and -0.25 gives "-06:00:00". The sign is dropped when
// the rounded total is 0, so -0.000001 prints "00:00:00". Non-finite input or more than 1e15
// seconds gives empty text, which keeps the int64_t cast in range.
std::string FormatInterval(double days) {
  if (!std::isfinite(days)) return {};
  constexpr double kSecondsPerDay = 86400.0;
  const double rounded = std::round(std::fabs(days) * kSecondsPerDay);
  if (rounded > 1e15) return {};
  const int64_t total = static_cast<int64_t>(rounded);
  const int64_t wholeDays = total / 86400;
  const int64_t rest = total % 86400;
  char buf[64];
  // The int casts cannot overflow because rest is always below 86400.
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                static_cast<int>(rest % 60));
  std::string text = days < 0 && total > 0 ? "-" : "";
  if (wholeDays > 0) text += IntToStr(wholeDays) + " nap ";
  return text + buf;
}

namespace {

void SetYesNo(TFieldEntry& e, bool value) { SetText(e, value ? "Igen" : "Nem"); }

// A float that only some points have: empty text for the others.
void SetOptionalFloat(TFieldEntry& e, bool present, double value, int32_t decimals) {
  if (present)
    SetFloat(e, value, decimals);
  else
    SetText(e, {});
}

// Empty unless the comparison exists and has a time between its two measurements.
void SetInterval(TFieldEntry& e, const TMeasurementComparison& c) {
  SetText(e, c.Present && c.HasInterval ? FormatInterval(c.IntervalDays) : std::string());
}

// The value of one catalogue field of a point. Both the field map and the
// pre-parsed point block go through here, so they cannot disagree.
void FillPointField(const TSurveyPoint& p, TPointField field, TFieldEntry& e) {
  // A point read only from the database has no GNSS record, so the whole range from PoleHeight to
  // BaseAlt is left empty before the switch is reached.
  if (p.DatabaseOnly && field >= TPointField::PoleHeight && field <= TPointField::BaseAlt) {
    SetText(e, {});
    return;
  }
  switch (field) {
    case TPointField::SeqNo:
      SetInteger(e, p.SeqNo);
      return;
    case TPointField::PName:
      SetText(e, p.PName);
      return;
    case TPointField::CodeName:
      SetText(e, p.CodeName);
      return;
    case TPointField::CodeNumber:
      SetInteger(e, p.CodeNumber);
      return;
    case TPointField::PType:
      SetText(e, p.PType);
      return;
    case TPointField::East:
      SetFloat(e, p.East, 3);
      return;
    case TPointField::North:
      SetFloat(e, p.North, 3);
      return;
    case TPointField::Elev:
      // A database point may have no height; a measured point always prints its height.
      if (p.DatabaseOnly && !p.HasElev)
        SetText(e, {});
      else
        SetFloat(e, p.Elev, 3);
      return;
    case TPointField::PoleHeight:
      SetFloat(e, p.PoleHeight, 3);
      return;
    case TPointField::Lat:
      SetFloat(e, p.Lat, 8);
      return;
    case TPointField::Lon:
      SetFloat(e, p.Lon, 8);
      return;
    case TPointField::Alt:
      SetFloat(e, p.Alt, 3);
      return;
    case TPointField::LocalDate:
      SetText(e, FormatDate(p.LocalDateTime));
      return;
    case TPointField::LocalTime:
      SetText(e, FormatTime(p.LocalDateTime));
      return;
    case TPointField::UtcDate:
      SetText(e, FormatDate(p.UtcDateTime));
      return;
    case TPointField::UtcTime:
      SetText(e, FormatTime(p.UtcDateTime));
      return;
    case TPointField::Epoch:
      SetInteger(e, p.Epoch);
      return;
    case TPointField::Solution:
      SetText(e, p.Solution);
      return;
    case TPointField::HRMS:
      SetFloat(e, p.HRMS, 3);
      return;
    case TPointField::VRMS:
      SetFloat(e, p.VRMS, 3);
      return;
    case TPointField::PDOP:
      SetFloat(e, p.PDOP, 3);
      return;
    case TPointField::SatUsed:
      SetInteger(e, p.SatUsed);
      return;
    case TPointField::SatTracked:
      SetInteger(e, p.SatTracked);
      return;
    case TPointField::CutoffAngle:
      SetInteger(e, p.CutoffAngle);
      return;
    case TPointField::TiltCompensation:
      SetText(e, p.TiltCompensation);
      return;
    case TPointField::CorrectionAge:
      // A missing correction age prints "-" rather than empty text, unlike most absent values in
      // this catalogue.
      if (p.HasCorrectionAge) {
        SetText(e, IntToStr(p.CorrectionAge));
        e.Text.append(" mp");
      } else {
        SetText(e, "-");
      }
      return;
    case TPointField::BaseName:
      SetText(e, p.BaseName);
      return;
    case TPointField::BaseMountPoint:
      SetText(e, p.BaseMountPoint);
      return;
    case TPointField::BaseLat:
      SetFloat(e, p.BaseLat, 8);
      return;
    case TPointField::BaseLon:
      SetFloat(e, p.BaseLon, 8);
      return;
    case TPointField::BaseAlt:
      SetFloat(e, p.BaseAlt, 3);
      return;
    case TPointField::StakeoutRefSeq:
      SetInteger(e, p.StakeoutRefSeq);
      return;
    case TPointField::StakeoutRefName:
      SetText(e, p.StakeoutRefName);
      return;
    case TPointField::dEast:
      SetFloat(e, p.dEast, 3);
      return;
    case TPointField::dNorth:
      SetFloat(e, p.dNorth, 3);
      return;
    case TPointField::dElev:
      SetFloat(e, p.dElev, 3);
      return;
    case TPointField::QualityVerdict:
      SetText(e, p.QualityVerdict());
      return;
    case TPointField::QualityBreach:
      // A database point is never reported as a breach, which matches the breach condition
      // RenderBlock uses for the point rows.
      SetYesNo(e, p.QualityBreach && !p.DatabaseOnly);
      return;
    default:
      break;
  }
  // The replaced measurement is fetched once for all the Prev fields; fields handled by the first
  // switch have already returned before this point.
  const TReplacedMeasurement& r = p.Replaced();
  const bool replaced = r.Present;
  switch (field) {
    case TPointField::PrevEast:
      SetOptionalFloat(e, replaced, r.East, 3);
      return;
    case TPointField::PrevNorth:
      SetOptionalFloat(e, replaced, r.North, 3);
      return;
    case TPointField::PrevElev:
      SetOptionalFloat(e, replaced, r.Elev, 3);
      return;
    case TPointField::PrevLocalDate:
      SetText(e, replaced ? FormatDate(r.LocalDateTime) : std::string());
      return;
    case TPointField::PrevLocalTime:
      SetText(e, replaced ? FormatTime(r.LocalDateTime) : std::string());
      return;
    case TPointField::PrevSolution:
      SetText(e, replaced ? std::string_view(r.Solution) : std::string_view());
      return;
    case TPointField::PrevHRMS:
      SetOptionalFloat(e, replaced, r.HRMS, 3);
      return;
    case TPointField::PrevVRMS:
      SetOptionalFloat(e, replaced, r.VRMS, 3);
      return;
    case TPointField::PrevPDOP:
      SetOptionalFloat(e, replaced, r.PDOP, 3);
      return;
    case TPointField::PrevSatUsed:
      if (replaced)
        SetInteger(e, r.SatUsed);
      else
        SetText(e, {});
      return;
    case TPointField::PrevEpoch:
      if (replaced)
        SetInteger(e, r.Epoch);
      else
        SetText(e, {});
      return;
    case TPointField::RepeatdEast:
      SetOptionalFloat(e, p.Repeat().Present, p.Repeat().dEast, 3);
      return;
    case TPointField::RepeatdNorth:
      SetOptionalFloat(e, p.Repeat().Present, p.Repeat().dNorth, 3);
      return;
    case TPointField::RepeatdElev:
      // The height difference also needs the repeat's HasElev; without it the field is empty even
      // when the point was repeated.
      SetOptionalFloat(e, p.Repeat().Present && p.Repeat().HasElev, p.Repeat().dElev, 3);
      return;
    case TPointField::RepeatDist:
      SetOptionalFloat(e, p.Repeat().Present, p.Repeat().Distance, 3);
      return;
    case TPointField::RepeatInterval:
      SetInterval(e, p.Repeat());
      return;
    case TPointField::RepeatVerdict:
      SetText(e, p.Repeat().Present ? std::string_view(p.Repeat().Verdict) : std::string_view());
      return;
    case TPointField::CheckDist:
      SetOptionalFloat(e, p.Check().Present, p.Check().Distance, 3);
      return;
    case TPointField::CheckInterval:
      SetInterval(e, p.Check());
      return;
    case TPointField::CheckVerdict:
      SetText(e, p.Check().Present ? std::string_view(p.Check().Verdict) : std::string_view());
      return;
    case TPointField::Horizontal95:
    case TPointField::Vertical95: {
      double metres = 0;
      // The Try functions report whether the point has the figure. Without it the field is empty,
      // whatever metres holds.
      const bool has = field == TPointField::Horizontal95 ? TryHorizontal95(p, metres) : TryVertical95(p, metres);
      SetOptionalFloat(e, has, metres, 3);
      return;
    }
    // Reached only for Count, which no name maps to.
    default:
      SetText(e, {});
      return;
  }
}

// ---------------------------------------------------------------- point block

bool SameReferenceStation(const TSurveyPoint& a, const TSurveyPoint& b) {
  // Two rows share a reference station when the names match and both base coordinates agree within
  // this tolerance, so tiny numeric differences between points do not start a new IF_NEW_BASE
  // group.
  constexpr double kTolerance = 1e-7;
  return a.BaseName == b.BaseName && std::fabs(a.BaseLat - b.BaseLat) <= kTolerance &&
         std::fabs(a.BaseLon - b.BaseLon) <= kTolerance;
}

// One variant of the point block, parsed once into literal runs and field
// references. Filling it for a point prints exactly what expanding the row text
// with that point's full field map prints, while computing only the fields the
// row uses.
class TCompiledRow {
 public:
  // slotOfField maps a catalogue field to its slot. A field that the row prints several times,
  // perhaps in different formats, is therefore computed only once per point.
  explicit TCompiledRow(std::string rowText) : text_(std::move(rowText)) {
    std::array<int, kPointFieldCount> slotOfField;
    slotOfField.fill(-1);
    ScanTemplate(
        std::string_view(text_), [&](std::string_view literal) { AddLiteral(literal); },
        [&](std::string_view tag, std::string_view name, std::string_view format) {
          const int field = PointFieldIndex(name);
          if (field < 0) {
            // Unknown names print their tag, which is a piece of the row text.
            AddLiteral(std::string_view(tag.data() - 2, tag.size() + 4));
            return;
          }
          if (slotOfField[field] < 0) {
            slotOfField[field] = static_cast<int>(slots_.size());
            // Slots are kept in order of first use, and segments refer to them by index.
            slots_.push_back(TSlot{static_cast<TPointField>(field), {}});
          }
          TSegment s;
          s.Slot = slotOfField[field];
          s.Format = ParseFieldFormat(format);
          segments_.push_back(s);
        });
  }

  // All slots are filled before any segment is written, so each field is computed exactly once per
  // point, however often it appears in the row.
  void Append(std::string& out, const TSurveyPoint& point, TOutputFormat output) {
    for (TSlot& slot : slots_) FillPointField(point, slot.Field, slot.Entry);
    const std::string_view text(text_);
    for (const TSegment& s : segments_) {
      if (s.Slot < 0)
        out.append(text.substr(s.Offset, s.Length));
      else
        AppendFieldValue(out, slots_[static_cast<size_t>(s.Slot)].Entry, s.Format, output);
    }
  }

 private:
  struct TSlot {
    TPointField Field;
    TFieldEntry Entry;  // reused from point to point
  };
  struct TSegment {
    int Slot = -1;  // -1: literal text_[Offset, Offset + Length)
    size_t Offset = 0, Length = 0;
    TFieldFormat Format;
  };

  // Literals are stored as offsets into text_ rather than as views, so they stay correct when the
  // row is moved into its optional. A piece that starts where the previous literal ends is merged
  // into it, so an unknown tag and the text around it become a single append.
  void AddLiteral(std::string_view piece) {
    const size_t offset = static_cast<size_t>(piece.data() - text_.data());
    if (!segments_.empty() && segments_.back().Slot < 0 &&
        segments_.back().Offset + segments_.back().Length == offset) {
      segments_.back().Length += piece.size();
      return;
    }
    TSegment s;
    s.Offset = offset;
    s.Length = piece.size();
    segments_.push_back(s);
  }

  std::string text_;
  std::vector<TSlot> slots_;
  std::vector<TSegment> segments_;
};

// ---------------------------------------------------------------- comparisons

bool IsMatchedCheck(const TSurveyPoint& p) { return p.IsCheckPoint && p.StakeoutRefSeq > 0 && p.Check().Present; }

// The comparison table: one copy of the section per repeated or check pair,
// in point order (a point that is both gives its repeat first). Every check
// point has its row: one that found nothing to check says so.
std::string ExpandComparisons(std::string_view inner, std::span<const TSurveyPoint> points, TOutputFormat output) {
  std::string out;
  // The IF_FAIL part of the row is kept only for a failed comparison. An unmatched check never
  // counts as failed.
  const auto append = [&](const TSurveyPoint& p, bool repeat) {
    const bool fail = repeat ? p.Repeat().Fail : IsMatchedCheck(p) && p.Check().Fail;
    const std::string row = ApplyConditionalSection(inner, "IF_FAIL", fail);
    out += ExpandFields(row, BuildComparisonFields(p, repeat), output);
  };
  for (const TSurveyPoint& p : points) {
    if (p.Repeat().Present) append(p, true);
    // Every check point gets a row, matched or not. BuildComparisonFields fills the row of an
    // unmatched check with empty values and kNoReferenceVerdict.
    if (p.IsCheckPoint) append(p, false);
  }
  return out;
}

// The input-file table of the provenance: one copy of the section per file.
std::string ExpandInputFiles(std::string_view inner, const TDocumentProvenance& provenance, TOutputFormat output) {
  std::string out;
  // Without a project there are no rows at all, even if Files holds records.
  if (!provenance.Present) return out;
  for (const TInputFileRecord& file : provenance.Files) out += ExpandFields(inner, BuildInputFileFields(file), output);
  return out;
}

// Text with the comparison table and then the input-file table expanded, the
// rest filled with the header fields.
std::string ExpandTables(std::string_view text, std::span<const TSurveyPoint> points, const TFieldMap& headerFields,
                         const TDocumentProvenance& provenance, TOutputFormat output) {
  // The input-file section is split off first, and the parts before and after it are expanded
  // recursively. This finds each INPUT_FILES section in the text, and a COMPARISONS section on
  // either side of one still becomes a table.
  const TSectionSplit files = SplitSection(text, kInputFilesSection);
  if (files.Found) {
    std::string out = ExpandTables(files.Before, points, headerFields, provenance, output);
    out += ExpandInputFiles(files.Inner, provenance, output);
    out += ExpandTables(files.After, points, headerFields, provenance, output);
    return out;
  }
  const TSectionSplit table = SplitSection(text, "COMPARISONS");
  // When there is neither table, the text is only filled with the header fields.
  if (!table.Found) return ExpandFields(text, headerFields, output);
  std::string out = ExpandFields(table.Before, headerFields, output);
  out += ExpandComparisons(table.Inner, points, output);
  out += ExpandFields(table.After, headerFields, output);
  return out;
}

// Text outside the point block: its document-level conditions, then its
// comparison and input-file tables, then the header and summary fields.
std::string ExpandDocumentText(std::string_view text, std::span<const TSurveyPoint> points,
                               const TQualitySummary& summary, const TFieldMap& headerFields,
                               const TDocumentProvenance& provenance, TOutputFormat output,
                               const TPhotoAppendix* photos = nullptr) {
  // With an appendix, ExpandPhotoSections handles the photo sections and passes every other piece
  // back here without photos. The photo step therefore runs only once, and the rest of the text
  // takes the path below.
  if (photos != nullptr)
    return ExpandPhotoSections(text, *photos, output, [&](std::string_view rest) {
      return ExpandDocumentText(rest, points, summary, headerFields, provenance, output);
    });
  // Templates without these sections print exactly what they printed before.
  if (text.find("{{#") == std::string_view::npos) return ExpandFields(text, headerFields, output);
  // Document-level conditions are applied before the tables are expanded, so a table inside
  // IF_COMPARISONS or IF_PROVENANCE disappears together with its condition. The comparison
  // condition also counts unmatched checks, because those get rows too.
  std::string conditioned = ApplyConditionalSection(text, "IF_BREACHES", summary.BreachCount > 0);
  conditioned = ApplyConditionalSection(conditioned, "IF_COMPARISONS",
                                        summary.RepeatCount + summary.CheckCount + summary.CheckUnmatchedCount > 0);
  // The evidence sections cost a pass over the points only where a template has them.
  if (conditioned.find("{{#IF_PROVENANCE}}") != std::string::npos)
    conditioned = ApplyConditionalSection(conditioned, "IF_PROVENANCE", provenance.Present);
  if (conditioned.find("{{#IF_TIMELINE}}") != std::string::npos)
    conditioned = ApplyConditionalSection(conditioned, "IF_TIMELINE", HasTimelineData(points));
  if (conditioned.find("{{#IF_DIFFERENCES}}") != std::string::npos)
    conditioned = ApplyConditionalSection(conditioned, "IF_DIFFERENCES", HasDifferenceData(points));
  return ExpandTables(conditioned, points, headerFields, provenance, output);
}

// ---------------------------------------------------------------- files

// Lines split at CR, LF or CR LF, each followed by CR LF.
std::string JoinLinesCrLf(std::string_view text) {
  std::string out;
  // The reserve allows one added CR for every 32 bytes of text, plus one final line end.
  out.reserve(text.size() + text.size() / 32 + 2);
  ForEachLine(text, [&](std::string_view line) {
    out.append(line);
    out.append("\r\n");
  });
  return out;
}

std::string_view FileNameOf(std::string_view path) {
  // Both separators are accepted, so Windows and POSIX paths give the same file name.
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether a piece of template text prints the field `name`.
bool UsesField(std::string_view text, std::string_view name) {
  bool used = false;
  ScanTemplate(
      text, [](std::string_view) {},
      [&](std::string_view, std::string_view tagName, std::string_view) {
        // Tag names are compared without regard to case, as in the field lookup.
        used = used || EqualsNoCase(tagName, name);
      });
  return used;
}

// Whether the parts of a template outside its point block print the plan.
bool PrintsPlanSketch(const TSectionSplit& block) {
  return UsesField(block.Before, kPlanSketchField) || UsesField(block.After, kPlanSketchField);
}

bool PrintsOutside(const TSectionSplit& block, std::string_view field) {
  return UsesField(block.Before, field) || UsesField(block.After, field);
}

// Whether a template prints anything of the provenance, whose file digests
// are read only for such a template.
bool PrintsProvenance(std::string_view text) {
  // The section opener is searched for as literal, case-sensitive text before the scan for field
  // names starts.
  if (text.find(std::string("{{#") + std::string(kInputFilesSection) + "}}") != std::string_view::npos) return true;
  bool used = false;
  ScanTemplate(
      text, [](std::string_view) {},
      [&](std::string_view, std::string_view name, std::string_view) { used = used || IsProvenanceField(name); });
  return used;
}

// The evidence fields of the document: accuracy and provenance always (they
// are cheap), the two pictures only when the template prints them.
void AddEvidenceFields(TFieldMap& fields, const TSectionSplit& block, std::span<const TSurveyPoint> points,
                       const TDocumentProvenance& provenance) {
  AddAccuracyFields(fields, SummariseAccuracy(points));
  AddProvenanceFields(fields, provenance);
  // Without provenance, the two pictures are drawn with the default limits.
  const TQualityLimits limits = provenance.Present ? provenance.Limits : TQualityLimits{};
  if (PrintsOutside(block, kOccupationTimelineField))
    fields.AddMarkup(kOccupationTimelineField, BuildOccupationTimelineSvg(points, limits.MinRepeatMinutes));
  if (PrintsOutside(block, kDifferenceScatterField))
    fields.AddMarkup(kDifferenceScatterField, BuildDifferenceScatterSvg(points, limits.MaxDiffHorizontal));
}

std::optional<TPreparedTemplate> PrepareDocumentTemplate(const std::string& configuredTemplate,
                                                         const fs::path& programDir, std::string_view documentName,
                                                         std::string_view defaultFileName, std::string& error) {
  // A configured path that does not exist falls back to the default template in the program
  // folder. This fails only when that file is missing too, and the error names the resolved path.
  const std::string path = ResolveTemplatePath(configuredTemplate, defaultFileName, programDir);
  if (!FileExists(PathFromUtf8(path))) {
    error = "Nem található a " + std::string(documentName) + " sablonfájl: " + path;
    return std::nullopt;
  }

  TPreparedTemplate prepared;
  try {
    std::string bytes = ReadFileBytes(PathFromUtf8(path));
    // An editor's UTF-8 signature is an encoding mark, not template text.
    std::string_view content(bytes);
    if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    // Line ends are unified to CR LF before any other step looks at the text.
    prepared.Text = JoinLinesCrLf(content);
  } catch (const std::exception& e) {
    error = "Nem sikerült betölteni a sablonfájlt (" + path + "): " + e.what();
    return std::nullopt;
  }

  // Markers are searched for after the comments are stripped. Each marker that is found sets its
  // flag and is then removed from the text.
  prepared.Text = StripTemplateComments(prepared.Text);
  if (prepared.Text.find(kMakePdfMarker) != std::string::npos) {
    prepared.MakePdf = true;
    prepared.Text = ReplaceAll(prepared.Text, kMakePdfMarker, "");
  }
  if (prepared.Text.find(kByteOrderMarkMarker) != std::string::npos) {
    prepared.ByteOrderMark = true;
    // The marker is first removed together with its line end, so a marker on a line of its own
    // leaves no empty line. Any marker left elsewhere is then removed on its own.
    prepared.Text = ReplaceAll(prepared.Text, std::string(kByteOrderMarkMarker) + "\r\n", "");
    prepared.Text = ReplaceAll(prepared.Text, kByteOrderMarkMarker, "");
  }
  const std::string extension = TemplateOutputExtension(path);
  // Example: "fieldbook.html.tpl" gives "html", so the document is HTML. A name with only one dot
  // gives no extension.
  prepared.Html = IsHtmlExtension(extension);
  // Values are escaped for the document as it is saved, under the default
  // extension when the template names none.
  prepared.Format = OutputFormatOfExtension(extension.empty() ? TemplateOutputExtension(defaultFileName) : extension);
  const TSectionSplit block = SplitSection(prepared.Text, "POINTS");
  // A template without a POINTS section is refused, so every prepared template has one.
  if (!block.Found) {
    error = std::string(kNoPointBlockError);
    return std::nullopt;
  }
  // These flags are computed once here, so writing each document does not scan the template again.
  prepared.PrintsPlanSketch = PrintsPlanSketch(block);
  prepared.PrintsPhotos = PrintsPhotos(block.Before) || PrintsPhotos(block.After);
  prepared.PrintsProvenance = PrintsProvenance(block.Before) || PrintsProvenance(block.After);
  return prepared;
}

TRenderResult RenderDocument(const TSurveyPointArray& points, const TFieldbookHeader& header,
                             const std::string& configuredTemplate, const fs::path& programDir, TDateTime now,
                             const TPlanSketchDrawingSource& drawing, std::string_view documentName,
                             std::string_view defaultFileName) {
  TRenderResult result;
  const std::optional<TPreparedTemplate> prepared =
      PrepareDocumentTemplate(configuredTemplate, programDir, documentName, defaultFileName, result.Error);
  if (!prepared) return result;
  result.MakePdf = prepared->MakePdf;
  // The prepared template is const, so it is copied and the plan is drawn into the copy.
  TPreparedTemplate document = *prepared;
  DrawPlanSketch(document, points, drawing);
  TStringSink sink(result.Text);
  WriteDocument(document, points, header, now, sink);
  return result;
}

}  // namespace

// ---------------------------------------------------------------- fields

TFieldMap BuildHeaderFields(const TFieldbookHeader& header, TDateTime now) {
  TFieldMap map;
  map.AddText("ProjectName", header.ProjectName);
  map.AddText("OperatorName", header.OperatorName);
  map.AddText("VitelLicense", header.VitelLicense);
  map.AddText("InstrumentType", header.InstrumentType);
  map.AddText("InstrumentSerial", header.InstrumentSerial);
  // The generation time comes from the caller, so a document can be rendered for a fixed time.
  map.AddText("GeneratedAt", FormatDateTime(now));
  return map;
}

TFieldMap BuildHeaderFields(const TFieldbookHeader& header) { return BuildHeaderFields(header, NowLocal()); }

// Fills every catalogue field through FillPointField, the same path TCompiledRow uses, so a full
// field map and the compiled rows print the same values.
TFieldMap BuildPointFields(const TSurveyPoint& point) {
  TFieldMap map;
  for (int field = 0; field < kPointFieldCount; ++field) {
    TFieldEntry e;
    FillPointField(point, static_cast<TPointField>(field), e);
    map.Add(kPointFieldNames[field], std::move(e));
  }
  return map;
}

TQualitySummary SummariseQuality(std::span<const TSurveyPoint> points) {
  TQualitySummary s;
  s.PointCount = static_cast<int64_t>(points.size());
  // Keeps the largest finite figure and the name of its point. NaN and infinities are skipped. On
  // a tie the first point stays, because a new figure must be strictly greater.
  const auto worst = [](bool& has, double& value, std::string& name, const TSurveyPoint& p, double figure) {
    if (!std::isfinite(figure) || (has && !(figure > value))) return;
    has = true;
    value = figure;
    name = p.PName;
  };
  for (const TSurveyPoint& p : points) {
    if (p.Repeat().Present) {
      ++s.RepeatCount;
      if (p.Repeat().Fail) ++s.RepeatFailCount;
    }
    // Each check point is counted either as matched or as unmatched, never as both.
    if (IsMatchedCheck(p)) {
      ++s.CheckCount;
      if (p.Check().Fail) ++s.CheckFailCount;
    } else if (p.IsCheckPoint) {
      ++s.CheckUnmatchedCount;
    }
    // Repeats and checks are counted for every point, but a database-only point is left out of the
    // measured, solution, breach and worst figures.
    if (p.DatabaseOnly) continue;
    ++s.MeasuredCount;
    // Solutions are compared exactly, so only "FIX" and "FLOAT" have counts of their own; anything
    // else, including other letter cases, is counted as another solution.
    if (p.Solution == "FIX")
      ++s.FixCount;
    else if (p.Solution == "FLOAT")
      ++s.FloatCount;
    else
      ++s.OtherSolutionCount;
    if (p.QualityBreach) ++s.BreachCount;
    worst(s.HasWorstHRMS, s.WorstHRMS, s.WorstHRMSPoint, p, p.HRMS);
    worst(s.HasWorstVRMS, s.WorstVRMS, s.WorstVRMSPoint, p, p.VRMS);
    worst(s.HasWorstPDOP, s.WorstPDOP, s.WorstPDOPPoint, p, p.PDOP);
  }
  return s;
}

void AddSummaryFields(TFieldMap& map, const TQualitySummary& s) {
  const auto addWorst = [&](std::string_view name, std::string_view pointName, bool has, double value,
                            const std::string& point) {
    // A worst figure that no point had prints as empty text, with an empty point name.
    if (has)
      map.AddFloat(name, value, 3, FormatFixed(value, 3));
    else
      map.AddText(name, "");
    map.AddText(pointName, has ? point : std::string());
  };
  map.AddInteger("PointCount", s.PointCount);
  map.AddInteger("MeasuredCount", s.MeasuredCount);
  map.AddInteger("FixCount", s.FixCount);
  map.AddInteger("FloatCount", s.FloatCount);
  map.AddInteger("OtherSolutionCount", s.OtherSolutionCount);
  addWorst("WorstHRMS", "WorstHRMSPoint", s.HasWorstHRMS, s.WorstHRMS, s.WorstHRMSPoint);
  addWorst("WorstVRMS", "WorstVRMSPoint", s.HasWorstVRMS, s.WorstVRMS, s.WorstVRMSPoint);
  addWorst("WorstPDOP", "WorstPDOPPoint", s.HasWorstPDOP, s.WorstPDOP, s.WorstPDOPPoint);
  map.AddInteger("BreachCount", s.BreachCount);
  map.AddInteger("RepeatCount", s.RepeatCount);
  map.AddInteger("RepeatFailCount", s.RepeatFailCount);
  map.AddInteger("CheckCount", s.CheckCount);
  map.AddInteger("CheckFailCount", s.CheckFailCount);
  map.AddInteger("CheckUnmatchedCount", s.CheckUnmatchedCount);
  // The comparison totals leave out unmatched checks, which have rows but no comparison.
  map.AddInteger("ComparisonCount", s.RepeatCount + s.CheckCount);
  map.AddInteger("ComparisonFailCount", s.RepeatFailCount + s.CheckFailCount);
}

TFieldMap BuildComparisonFields(const TSurveyPoint& p, bool repeat) {
  const TMeasurementComparison& c = repeat ? p.Repeat() : p.Check();
  TFieldMap map;
  map.AddText("CmpKind", repeat ? "ismételt" : "ellenőrző");
  map.AddInteger("CmpSeqNo", p.SeqNo);
  map.AddText("CmpPName", p.PName);
  // An unmatched check still defines every Cmp field, left empty, so its row has the same names as
  // the row of a matched check.
  if (!repeat && !IsMatchedCheck(p)) {
    for (std::string_view empty :
         {"CmpRef", "CmpRefSeq", "CmpRefName", "CmpdEast", "CmpdNorth", "CmpdElev", "CmpDist", "CmpInterval"})
      map.AddText(empty, "");
    map.AddText("CmpVerdict", kNoReferenceVerdict);
    map.AddText("CmpFail", "Nem");
    return map;
  }
  // A repeat is compared with the point's own earlier measurement, so its reference is the point
  // itself. A check refers to its stakeout point, which gives CmpRef text such as "12. P12".
  const int32_t refSeq = repeat ? p.SeqNo : p.StakeoutRefSeq;
  const std::string& refName = repeat ? p.PName : p.StakeoutRefName;
  map.AddText("CmpRef", IntToStr(refSeq) + ". " + refName);
  map.AddInteger("CmpRefSeq", refSeq);
  map.AddText("CmpRefName", refName);
  map.AddFloat("CmpdEast", c.dEast, 3, FormatFixed(c.dEast, 3));
  map.AddFloat("CmpdNorth", c.dNorth, 3, FormatFixed(c.dNorth, 3));
  if (c.HasElev)
    map.AddFloat("CmpdElev", c.dElev, 3, FormatFixed(c.dElev, 3));
  else
    map.AddText("CmpdElev", "");
  map.AddFloat("CmpDist", c.Distance, 3, FormatFixed(c.Distance, 3));
  map.AddText("CmpInterval", c.HasInterval ? FormatInterval(c.IntervalDays) : std::string());
  map.AddText("CmpVerdict", c.Verdict);
  map.AddText("CmpFail", c.Fail ? "Igen" : "Nem");
  return map;
}

// ---------------------------------------------------------------- rendering

namespace {

// Empty drawing and appendix, used when a template prints the plan or the photos but no source
// supplies one.
const TPlanSketchDrawing kNoDrawing;
const TPhotoAppendix kNoPhotos;

// The header part, the point rows and the closing part of a split template,
// into `sink` in pieces; stops after a whole row once the sink is full. The
// quality summary of `points` joins the header fields.
// `photos` is the appendix of a template that prints one, else nullptr.
void RenderBlock(const TSectionSplit& block, std::span<const TSurveyPoint> points, TFieldMap& headerFields,
                 const TDocumentProvenance& provenance, TOutputFormat output, ITextSink& sink,
                 const TPhotoAppendix* photos = nullptr) {
  // The summary is computed once and used for the summary fields and for the document-level
  // conditions of both outer parts.
  const TQualitySummary summary = SummariseQuality(points);
  AddSummaryFields(headerFields, summary);
  AddEvidenceFields(headerFields, block, points, provenance);
  if (photos != nullptr) AddPhotoSummaryFields(headerFields, *photos);
  std::string out = ExpandDocumentText(block.Before, points, summary, headerFields, provenance, output, photos);

  // The rows go to the sink in pieces of about this size, so that memory stays
  // flat however many points there are.
  constexpr size_t kPieceBytes = size_t{1} << 18;
  // The four conditions give at most sixteen distinct rows; each is parsed
  // once, when first needed.
  std::array<std::optional<TCompiledRow>, 16> rows;
  for (size_t i = 0; i < points.size(); ++i) {
    // The piece is flushed before a row, never in the middle of one. Once the sink reports that it
    // is full, nothing more is rendered, including the closing part.
    if (out.size() >= kPieceBytes) {
      sink.Write(out);
      out.clear();
      if (sink.Full()) return;
    }
    const TSurveyPoint& p = points[i];
    // The first point always starts a base group. A later point starts one when its reference
    // station differs from the station of the row above it.
    const bool newBase = i == 0 || !SameReferenceStation(p, points[i - 1]);
    const bool stakeout = p.IsCheckPoint && p.StakeoutRefSeq > 0;
    const bool breach = p.QualityBreach && !p.DatabaseOnly;
    const bool repeated = p.Replaced().Present;
    // The four flags form a 4-bit index: newBase is 8, stakeout 4, breach 2 and repeated 1. For
    // example, a first point with a breach uses rows[10].
    auto& row = rows[(newBase ? 8u : 0u) + (stakeout ? 4u : 0u) + (breach ? 2u : 0u) + (repeated ? 1u : 0u)];
    if (!row) {
      // The conditional sections are applied to the block text in a fixed order, and the result is
      // compiled. Later points with the same flags reuse that compiled row.
      std::string text = ApplyConditionalSection(block.Inner, "IF_NEW_BASE", newBase);
      text = ApplyConditionalSection(text, "IF_STAKEOUT", stakeout);
      text = ApplyConditionalSection(text, "IF_BREACH", breach);
      row.emplace(ApplyConditionalSection(text, "IF_REPEATED", repeated));
    }
    row->Append(out, p, output);
  }

  // The closing part goes out with the last rows in one final Write.
  out.append(ExpandDocumentText(block.After, points, summary, headerFields, provenance, output, photos));
  sink.Write(out);
}

}  // namespace

bool RenderTemplateTo(std::string_view templateText, std::span<const TSurveyPoint> points,
                      const TFieldbookHeader& header, TOutputFormat output, TDateTime now, ITextSink& sink,
                      const TPlanSketchDrawingSource& drawing) {
  const TSectionSplit block = SplitSection(templateText, "POINTS");
  // Returns false when the template has no POINTS section, and nothing is written then.
  if (!block.Found) return false;
  TFieldMap headerFields = BuildHeaderFields(header, now);
  // The plan is drawn only for a template that prints it: it costs a pass
  // over the points and, through `drawing`, a read of the project database.
  if (PrintsPlanSketch(block))
    headerFields.AddMarkup(kPlanSketchField, BuildPlanSketchSvg(points, drawing ? drawing() : kNoDrawing));
  // Rendering from text has no appendix source and no provenance, so a template that prints photos
  // gets the empty appendix.
  const bool printsPhotos = PrintsPhotos(block.Before) || PrintsPhotos(block.After);
  RenderBlock(block, points, headerFields, TDocumentProvenance{}, output, sink, printsPhotos ? &kNoPhotos : nullptr);
  return true;
}

TTemplateOutput RenderTemplate(std::string_view templateText, const TSurveyPointArray& points,
                               const TFieldbookHeader& header, TOutputFormat output, TDateTime now,
                               const TPlanSketchDrawingSource& drawing) {
  TTemplateOutput result;
  TStringSink sink(result.Text);
  if (!RenderTemplateTo(templateText, points, header, output, now, sink, drawing)) {
    // On failure the result holds only the error and no partial text.
    result.Text.clear();
    result.Error = std::string(kNoPointBlockError);
  }
  return result;
}

TTemplateOutput RenderTemplate(std::string_view templateText, const TSurveyPointArray& points,
                               const TFieldbookHeader& header, bool html, TDateTime now,
                               const TPlanSketchDrawingSource& drawing) {
  return RenderTemplate(templateText, points, header, OutputFormatOf(html), now, drawing);
}

TTemplateOutput RenderTemplate(std::string_view templateText, const TSurveyPointArray& points,
                               const TFieldbookHeader& header, bool html, TDateTime now) {
  // Passes an empty drawing source, so a template that prints the plan gets one that shows only
  // the points.
  return RenderTemplate(templateText, points, header, html, now, TPlanSketchDrawingSource());
}

void DrawPlanSketch(TPreparedTemplate& prepared, std::span<const TSurveyPoint> points,
                    const TPlanSketchDrawingSource& drawing) {
  // An empty source gives kNoDrawing, so the plan still shows the points.
  if (prepared.PrintsPlanSketch) prepared.PlanSketch = BuildPlanSketchSvg(points, drawing ? drawing() : kNoDrawing);
}

void AttachPhotoAppendix(TPreparedTemplate& prepared, const TPhotoAppendixSource& photos) {
  // The photos are read only when the template prints them and a source is given.
  if (prepared.PrintsPhotos && photos) prepared.Photos = photos();
}

void WriteDocument(const TPreparedTemplate& prepared, std::span<const TSurveyPoint> points,
                   const TFieldbookHeader& header, TDateTime now, ITextSink& sink) {
  // Writes without provenance, so its fields come out empty and the input-file table has no rows.
  WriteDocument(prepared, points, header, now, TDocumentProvenance{}, sink);
}

void WriteDocument(const TPreparedTemplate& prepared, std::span<const TSurveyPoint> points,
                   const TFieldbookHeader& header, TDateTime now, const TDocumentProvenance& provenance,
                   ITextSink& sink) {
  // The byte-order mark is written straight to the sink, ahead of the line-end wrapper.
  if (prepared.ByteOrderMark) sink.Write(kUtf8ByteOrderMark);
  const TSectionSplit block = SplitSection(prepared.Text, "POINTS");
  if (!block.Found) return;  // a prepared template always has its block
  TFieldMap headerFields = BuildHeaderFields(header, now);
  if (prepared.PrintsPlanSketch) headerFields.AddMarkup(kPlanSketchField, prepared.PlanSketch);
  // Every rendered piece goes through the CR LF line sink, and Finish is called once RenderBlock
  // has returned.
  TCrLfLineSink lines(sink);
  RenderBlock(block, points, headerFields, provenance, prepared.Format, lines,
              prepared.PrintsPhotos ? &prepared.Photos : nullptr);
  lines.Finish();
}

std::optional<TPreparedTemplate> PrepareFieldbookTemplate(const std::string& configuredTemplate,
                                                          const fs::path& programDir, std::string& error) {
  return PrepareDocumentTemplate(configuredTemplate, programDir, "jegyzőkönyv", kFieldbookDefaultTemplate, error);
}

std::optional<TPreparedTemplate> PreparePointsListTemplate(const std::string& configuredTemplate,
                                                           const fs::path& programDir, std::string& error) {
  return PrepareDocumentTemplate(configuredTemplate, programDir, "koordináta jegyzék", kPointsListDefaultTemplate,
                                 error);
}

TTemplateOutput RenderTemplate(std::string_view templateText, const TSurveyPointArray& points,
                               const TFieldbookHeader& header, bool html) {
  return RenderTemplate(templateText, points, header, html, NowLocal());
}

// ---------------------------------------------------------------- templates

std::string ResolveTemplatePath(const std::string& configuredPath, std::string_view defaultFileName,
                                const fs::path& programDir) {
  // A configured path is used only when the file exists. Otherwise the default name under
  // Templates in the program folder is returned, whether or not that file exists.
  if (!configuredPath.empty() && FileExists(PathFromUtf8(configuredPath))) return configuredPath;
  return PathToUtf8(programDir / "Templates" / PathFromUtf8(defaultFileName));
}

std::string TemplateFileProblem(const std::string& path, std::string_view documentName) {
  // No configured path is not a problem, because the default template is used.
  if (path.empty()) return {};
  const std::string what = "A megadott " + std::string(documentName) + " sablon ";
  std::error_code ec;
  const fs::file_status status = fs::status(PathFromUtf8(path), ec);
  // fs::status reports a missing path both through ec and as not_found, so not_found is tested
  // first to give it a message of its own.
  if (status.type() == fs::file_type::not_found) return what + "nem található: " + path;
  if (ec) return what + "nem érhető el: " + path + " (" + ec.message() + ")";
  if (fs::is_directory(status)) return what + "egy mappa, nem sablonfájl: " + path;
  if (!fs::is_regular_file(status)) return what + "nem közönséges fájl: " + path;
  try {
    TFileReader reader(PathFromUtf8(path));
    // Reading one byte shows that the file can be opened and read.
    char first = 0;
    reader.Read(&first, 1);
  } catch (const std::exception& e) {
    return what + "nem olvasható: " + e.what();
  }
  return {};
}

// Returns the extension before the last one. For example, "fieldbook.html.tpl" gives "html", while
// "fieldbook.tpl" and a name without dots give empty text.
std::string TemplateOutputExtension(std::string_view templatePath) {
  std::string_view name = FileNameOf(templatePath);
  const size_t lastDot = name.rfind('.');
  if (lastDot == std::string_view::npos) return {};
  name = name.substr(0, lastDot);
  const size_t innerDot = name.rfind('.');
  if (innerDot == std::string_view::npos) return {};
  return std::string(name.substr(innerDot + 1));
}

bool IsHtmlExtension(std::string_view extension) {
  return EqualsNoCase(extension, "html") || EqualsNoCase(extension, "htm");
}

std::string OutputExtension(const std::string& configuredPath, std::string_view defaultExtension) {
  // The built-in templates produce their document's default extension.
  if (configuredPath.empty() || !FileExists(PathFromUtf8(configuredPath))) return std::string(defaultExtension);
  std::string ext = TemplateOutputExtension(configuredPath);
  // A configured template whose name has no inner extension also produces the default extension.
  return ext.empty() ? std::string(defaultExtension) : ext;
}

TRenderResult RenderFieldbook(const TSurveyPointArray& points, const TFieldbookHeader& header,
                              const std::string& configuredTemplate, const fs::path& programDir, TDateTime now,
                              const TPlanSketchDrawingSource& drawing) {
  return RenderDocument(points, header, configuredTemplate, programDir, now, drawing, "jegyzőkönyv",
                        kFieldbookDefaultTemplate);
}

TRenderResult RenderFieldbook(const TSurveyPointArray& points, const TFieldbookHeader& header,
                              const std::string& configuredTemplate) {
  // The program folder comes from DataFolder and the time is the current local time; no drawing
  // source is passed.
  return RenderFieldbook(points, header, configuredTemplate, DataFolder(), NowLocal());
}

TRenderResult RenderPointsList(const TSurveyPointArray& points, const TFieldbookHeader& header,
                               const std::string& configuredTemplate, const fs::path& programDir, TDateTime now,
                               const TPlanSketchDrawingSource& drawing) {
  return RenderDocument(points, header, configuredTemplate, programDir, now, drawing, "koordináta jegyzék",
                        kPointsListDefaultTemplate);
}

TRenderResult RenderPointsList(const TSurveyPointArray& points, const TFieldbookHeader& header,
                               const std::string& configuredTemplate) {
  return RenderPointsList(points, header, configuredTemplate, DataFolder(), NowLocal());
}

}  // namespace velmaro
