// The two A4 HTML templates shipped for PDF copies: each must ask for a PDF,
// carry exactly one point block, print only fields that exist where they
// stand (header fields outside the block, point fields inside it), and keep
// the print layout that makes the PDF usable (A4 page, repeated table head).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "common/file_io.hpp"

namespace velmaro {
namespace {

// The std::less<> comparator lets count take the string_view names cut out of a template without
// building a std::string. Each header field must also appear before the point block as a plain
// tag.
const std::set<std::string, std::less<>> kHeaderFields{
    "ProjectName", "OperatorName", "VitelLicense", "InstrumentType", "InstrumentSerial", "GeneratedAt", "PlanSketch"};
// These names are allowed only between {{#POINTS}} and {{/POINTS}}. No other set is merged with
// this one, so a document field inside the block fails the check, and a point field outside the
// block fails it too.
const std::set<std::string, std::less<>> kPointFields{"SeqNo",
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
// The quality summary: known wherever the header fields are.
const std::set<std::string, std::less<>> kSummaryFields{
    "PointCount",         "MeasuredCount",       "FixCount",           "FloatCount",
    "OtherSolutionCount", "WorstHRMS",           "WorstHRMSPoint",     "WorstVRMS",
    "WorstVRMSPoint",     "WorstPDOP",           "WorstPDOPPoint",     "BreachCount",
    "RepeatCount",        "RepeatFailCount",     "CheckCount",         "CheckFailCount",
    "ComparisonCount",    "ComparisonFailCount", "CheckUnmatchedCount"};
// The rows of the comparison table.
const std::set<std::string, std::less<>> kComparisonFields{
    "CmpKind",   "CmpSeqNo", "CmpPName", "CmpRef",      "CmpRefSeq",  "CmpRefName", "CmpdEast",
    "CmpdNorth", "CmpdElev", "CmpDist",  "CmpInterval", "CmpVerdict", "CmpFail"};

// The photo appendix: its counts, and the fields of its rows (the appendix
// stands after the point block, so both are allowed there).
const std::set<std::string, std::less<>> kPhotoFields{
    "PhotoCount",           "PhotoListedCount",    "PhotoThumbnailCount",
    "PhotoUnreadableCount", "PhotoOverLimitCount", "PhotoUnlistedCount",
    "PhotoThumbnailLimit",  "PhotoThumbnailSide",  "PhotoPointMaxMinutes",
    "PhotoSeqNo",           "PhotoName",           "PhotoTime",
    "PhotoThumbnail",       "PhotoNote",           "PhotoPoint",
    "PhotoPointName",       "PhotoPointSeqNo",     "PhotoPointDistanceTime"};
// The record of the survey: accuracy, sources and settings, pictures.
const std::set<std::string, std::less<>> kEvidenceFields{"MaxH95",
                                                         "MaxH95Point",
                                                         "MaxV95",
                                                         "MaxV95Point",
                                                         "H95Factor",
                                                         "V95Factor",
                                                         "AccuracyPointCount",
                                                         "MaxRepeatDist",
                                                         "MaxRepeatDistPoint",
                                                         "MaxRepeatdElev",
                                                         "MaxRepeatdElevPoint",
                                                         "MaxCheckDist",
                                                         "MaxCheckDistPoint",
                                                         "MaxCheckdElev",
                                                         "MaxCheckdElevPoint",
                                                         "AccuracyStatement",
                                                         "ProgramName",
                                                         "ProgramVersion",
                                                         "InputFileCount",
                                                         "SettingCutoffAngle",
                                                         "SettingTiltCompensation",
                                                         "LimitFloatIsBreach",
                                                         "SettingsSummary",
                                                         "OccupationTimeline",
                                                         "DifferenceScatter"};
// The rows of the input-file table.
const std::set<std::string, std::less<>> kInputFileFields{"InputKind", "InputName", "InputSize", "InputModified",
                                                          "InputSha256"};

// Builds the names allowed outside the point block, comparison table and input-file table: header,
// summary, photo and evidence fields. Comparison and input-file fields are left out, so they pass
// only inside their own tables.
std::set<std::string, std::less<>> DocumentFields() {
  std::set<std::string, std::less<>> known = kHeaderFields;
  known.insert(kSummaryFields.begin(), kSummaryFields.end());
  known.insert(kPhotoFields.begin(), kPhotoFields.end());
  known.insert(kEvidenceFields.begin(), kEvidenceFields.end());
  return known;
}

// Counts non-overlapping matches, since each search starts after the end of the last match. For
// example, "aaaa" contains "aa" twice.
size_t CountOf(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string_view::npos; pos = text.find(what, pos + what.size())) ++n;
  return n;
}

// Accepts a format after the colon of a tag: an optional minus, digits, then an optional dot
// followed by digits. For example, "3", "-2" and "0.5" pass, while "1." and "1.2.3" fail; in the
// last case the scan stops at the second dot, short of the end.
bool ValidFormat(std::string_view f) {
  size_t i = 0;
  if (i < f.size() && f[i] == '-') ++i;
  while (i < f.size() && f[i] >= '0' && f[i] <= '9') ++i;
  if (i < f.size() && f[i] == '.') {
    const size_t start = ++i;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') ++i;
    // A dot with no digits after it is not a valid format.
    if (i == start) return false;
  }
  return i == f.size();
}

// Every tag of `part` that is not a section tag must name one of `known`
// with a valid format.
void ExpectOnlyKnownFields(std::string_view part, const std::set<std::string, std::less<>>& known) {
  size_t pos = 0;
  // Each pass handles one {{...}} tag; pos moves past its }} so that the next search begins after
  // it.
  while ((pos = part.find("{{", pos)) != std::string_view::npos) {
    const size_t end = part.find("}}", pos + 2);
    // The ASSERT returns from this helper, so nothing after an unclosed tag in this part is
    // checked.
    ASSERT_NE(end, std::string_view::npos) << "unclosed tag at " << pos;
    const std::string_view tag = part.substr(pos + 2, end - pos - 2);
    pos = end + 2;
    // Section openers (#), closers (/) and comments (!) name sections, not fields, so they are
    // skipped. This is why the slices below may start on a section tag.
    if (tag.starts_with("#") || tag.starts_with("/") || tag.starts_with("!")) continue;
    const size_t colon = tag.find(':');
    // The name is everything before the first colon; with no colon, substr(0, npos) takes the
    // whole tag. For example, "East:3" gives the name "East" and the format "3".
    const std::string_view name = tag.substr(0, colon);
    EXPECT_TRUE(known.count(name)) << "unknown field here: " << tag;
    if (colon != std::string_view::npos) {
      EXPECT_TRUE(ValidFormat(tag.substr(colon + 1))) << tag;
    }
  }
}

TEST(PdfTemplates, ShippedA4TemplatesAreWellFormed) {
  const struct {
    const char* file;
    const char* title;
    bool hasSections;
  } cases[] = {
      {"fieldbook_a4.html.tpl", "Mérési jegyzőkönyv", true},
      {"points_a4.html.tpl", "Koordináta jegyzék", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The templates are read from the Templates folder beside the test executable, so the build
    // must copy them there.
    const std::string text = ReadFileBytes(ExecutableDir() / "Templates" / c.file);
    EXPECT_EQ(CountOf(text, "{{#MAKEPDF}}"), 1u);
    EXPECT_NE(text.find(c.title), std::string::npos);
    // These markers are the UTF-8 charset, the A4 @page rule, a table head that repeats on each
    // printed page, and the font names.
    for (const char* layout : {"<meta charset=\"utf-8\">", "@page", "size: A4", "<thead>", "DejaVu Sans", "Arial"})
      EXPECT_NE(text.find(layout), std::string::npos) << layout;

    // These are ASSERTs because the slicing below needs exactly one opening tag and one closing
    // tag.
    ASSERT_EQ(CountOf(text, "{{#POINTS}}"), 1u);
    ASSERT_EQ(CountOf(text, "{{/POINTS}}"), 1u);
    const size_t open = text.find("{{#POINTS}}");
    const size_t close = text.find("{{/POINTS}}");
    ASSERT_LT(open, close);
    const std::string_view all(text);
    const std::string_view before = all.substr(0, open);
    // 11 is the length of both "{{#POINTS}}" and "{{/POINTS}}", so inner holds neither tag. For
    // example, with open at 100, inner starts at 111.
    const std::string_view inner = all.substr(open + 11, close - open - 11);
    const std::string_view after = all.substr(close + 11);
    ExpectOnlyKnownFields(before, DocumentFields());
    ExpectOnlyKnownFields(inner, kPointFields);
    // The comparison table after the block prints its own fields.
    const size_t tableOpen = after.find("{{#COMPARISONS}}");
    const size_t tableClose = after.find("{{/COMPARISONS}}");
    // The table is checked on its own only when both tags are present and in order. Otherwise the
    // whole part after the block is checked as document text, where any Cmp field would be
    // flagged.
    if (tableOpen != std::string_view::npos && tableClose != std::string_view::npos && tableOpen < tableClose) {
      ExpectOnlyKnownFields(after.substr(0, tableOpen), DocumentFields());
      // This slice begins at {{#COMPARISONS}} itself, which is skipped as a section tag.
      ExpectOnlyKnownFields(after.substr(tableOpen, tableClose - tableOpen), kComparisonFields);
      // The input-file table after it prints its own fields.
      const std::string_view rest = after.substr(tableClose);
      const size_t filesOpen = rest.find("{{#INPUT_FILES}}");
      const size_t filesClose = rest.find("{{/INPUT_FILES}}");
      if (filesOpen != std::string_view::npos && filesClose != std::string_view::npos && filesOpen < filesClose) {
        ExpectOnlyKnownFields(rest.substr(0, filesOpen), DocumentFields());
        ExpectOnlyKnownFields(rest.substr(filesOpen, filesClose - filesOpen), kInputFileFields);
        ExpectOnlyKnownFields(rest.substr(filesClose), DocumentFields());
      } else {
        ExpectOnlyKnownFields(rest, DocumentFields());
      }
    } else {
      ExpectOnlyKnownFields(after, DocumentFields());
    }
    // The summary must print BreachCount as a plain tag above the point block.
    EXPECT_NE(before.find("{{BreachCount}}"), std::string_view::npos) << "the quality summary at the top";
    EXPECT_NE(inner.find("{{#IF_BREACH}}"), std::string_view::npos) << "breaching points are marked";
    EXPECT_NE(inner.find("{{PName}}"), std::string_view::npos);
    // The tag is left open after the name, so East with a format, such as {{East:3}}, also
    // matches.
    EXPECT_NE(inner.find("{{East"), std::string_view::npos);
    EXPECT_NE(inner.find("{{North"), std::string_view::npos);
    // Every header field must appear before the block as a plain tag without a format.
    for (const auto& field : kHeaderFields)
      EXPECT_NE(before.find("{{" + field + "}}"), std::string_view::npos) << field;
    // The plan stands on the first page, before the point table begins.
    EXPECT_EQ(CountOf(text, "{{PlanSketch}}"), 1u);
    // The first <thead> starts the point table, so PlanSketch must come before it.
    EXPECT_LT(text.find("{{PlanSketch}}"), text.find("<thead>"));

    for (const char* section : {"IF_NEW_BASE", "IF_STAKEOUT"}) {
      const std::string o = std::string("{{#") + section + "}}";
      const std::string e = std::string("{{/") + section + "}}";
      // The fieldbook template carries each conditional section exactly once, and the points
      // template carries none.
      EXPECT_EQ(CountOf(text, o), c.hasSections ? 1u : 0u) << section;
      EXPECT_EQ(CountOf(text, e), c.hasSections ? 1u : 0u) << section;
      if (c.hasSections) {
        // Both tags must lie inside the point block, opener first. An opener missing from the
        // block gives npos and fails this comparison.
        EXPECT_LT(inner.find(o), inner.find(e)) << section;
      }
    }
  }
}

}  // namespace
}  // namespace velmaro
