// The field book as a record of the survey: the 95 % accuracy statement, the
// provenance of the documents, and the pictures of how the survey was made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_io.hpp"
#include "common/text_sink.hpp"
#include "platform/file_digest.hpp"
#include "reference/quality_control.hpp"
#include "report/accuracy_statement.hpp"
#include "report/provenance.hpp"
#include "report/report_template.hpp"
#include "report/report_test_support.hpp"
#include "report/survey_pictures.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

using test::At;
using test::DatabaseOnlyPoint;
using test::MeasuredPoint;

// Used as a reported RMS figure to check that a figure that is not a number yields no 95 % value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A fixed generation time is passed to WriteDocument, so the written documents are the same on
// every run.
const TDateTime kNow = At(2024, 3, 5, 14, 7, 9);

// Counts matches that may overlap, because each search starts one character after the previous hit
// rather than after its end. For example, "aa" is found twice in "aaa".
size_t CountOf(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string_view::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

// Replaces only the receiver's HRMS and VRMS on an otherwise fully measured point.
TSurveyPoint WithFigures(const std::string& name, int seqNo, double hrms, double vrms) {
  TSurveyPoint p = MeasuredPoint(name, seqNo);
  p.HRMS = hrms;
  p.VRMS = vrms;
  return p;
}

// The replaced measurement is minutesLater before 11:00, converted to days by dividing by the 1440
// minutes in a day. Distance is the horizontal length of the offsets. For example, 40 minutes
// gives IntervalDays ≈ 0.0278, and offsets (0.003, −0.004) give Distance 0.005.
TSurveyPoint Repeated(const std::string& name, int seqNo, double minutesLater, double dEast, double dNorth,
                      double dElev) {
  TSurveyPoint p = MeasuredPoint(name, seqNo);
  p.LocalDateTime = At(2023, 6, 26, 11, 0, 0);
  p.EditReplaced().Present = true;
  p.EditReplaced().LocalDateTime = p.LocalDateTime - minutesLater / 1440.0;
  TMeasurementComparison& c = p.EditRepeat();
  c.Present = true;
  c.dEast = dEast;
  c.dNorth = dNorth;
  c.dElev = dElev;
  c.Distance = std::hypot(dEast, dNorth);
  c.HasInterval = true;
  c.IntervalDays = minutesLater / 1440.0;
  // The verdict starts as passing, and ApplyQualityLimits rewrites it when limits are applied.
  c.Verdict = "megfelel";
  return p;
}

// ---------------------------------------------------------------- accuracy

TEST(Accuracy, PerPointFiguresFromHrmsAndVrms) {
  // Each case sets the HRMS and VRMS on a point and gives the H95 and V95 text that
  // BuildPointFields must produce for it.
  struct TCase {
    const char* What;
    double Hrms, Vrms;
    bool DatabaseOnly;
    const char* H95;  // "" when there is none
    const char* V95;
  };
  // Expected values are the RMS figure times its factor, rounded up to whole millimetres. For
  // example, 0.250 × 1.7308 = 0.4327 gives 0.433. Zero, negative and NaN figures and database-only
  // points give empty text, and each axis is judged on its own.
  const TCase cases[] = {
      {"typical RTK fix", 0.0124, 0.0216, false, "0.022", "0.043"},       // 0.02146, 0.04234 rounded up
      {"exact millimetres stay", 0.010, 0.010, false, "0.018", "0.020"},  // 0.017308, 0.0196
      {"float solution", 0.250, 0.400, false, "0.433", "0.784"},
      {"not reported", 0, 0, false, "", ""},
      {"negative", -0.01, -0.01, false, "", ""},
      {"not a number", kNaN, kNaN, false, "", ""},
      {"only the vertical", 0, 0.02, false, "", "0.040"},  // 0.0392
      {"database point", 0.01, 0.01, true, "", ""},
  };
  // SCOPED_TRACE labels any failure with the name of its case.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TSurveyPoint p = WithFigures("P", 1, c.Hrms, c.Vrms);
    p.DatabaseOnly = c.DatabaseOnly;
    const TFieldMap m = BuildPointFields(p);
    EXPECT_EQ(m.Find("H95")->Text, c.H95);
    EXPECT_EQ(m.Find("V95")->Text, c.V95);
  }
}

// The two factors are checked against the probability each one must reach, not against fixed
// digits.
TEST(Accuracy, FactorsAreTheNinetyFivePercentQuantiles) {
  // Circular normal error with HRMS² = σN² + σE²: P(r ≤ k·HRMS) = 1 − exp(−k²).
  EXPECT_NEAR(1 - std::exp(-kHorizontal95Factor * kHorizontal95Factor), 0.95, 1e-4);
  // Two-sided normal: P(|z| ≤ 1.96) = 0.95.
  EXPECT_NEAR(std::erf(kVertical95Factor / std::sqrt(2.0)), 0.95, 1e-4);
}

TEST(Accuracy, ProjectFiguresAndTheSentenceForTheClient) {
  // Six points count as measured: A, B, C, N, R and K. DB is left out because it is database-only.
  // N is counted as measured but contributes no figures, so 5 points remain for the 95 % figures.
  TSurveyPointArray points = {WithFigures("A", 1, 0.010, 0.020), WithFigures("B", 2, 0.020, 0.015),
                              WithFigures("C", 3, 0.020, 0.030), WithFigures("N", 4, 0, 0),
                              DatabaseOnlyPoint("DB", 5, true),  Repeated("R", 6, 40, 0.003, -0.004, 0.012)};
  // K is a check point whose comparison supplies the largest check offsets. Its height offset of
  // −0.033 is reported by magnitude as 0.033.
  TSurveyPoint check = MeasuredPoint("K", 7);
  check.IsCheckPoint = true;
  check.StakeoutRefSeq = 1;
  check.EditCheck().Present = true;
  check.EditCheck().Distance = 0.021;
  check.EditCheck().dElev = -0.033;
  points.push_back(check);
  const TAccuracySummary s = SummariseAccuracy(points);
  EXPECT_EQ(s.MeasuredCount, 6);
  EXPECT_EQ(s.HorizontalCount, 5);          // N reported nothing
  EXPECT_DOUBLE_EQ(s.Horizontal95, 0.035);  // 0.020 × 1.7308 = 0.034616
  // B and C both have HRMS 0.020, so the earlier point in the array wins the tie.
  EXPECT_EQ(s.Horizontal95Point, "B");      // the first with the largest
  EXPECT_DOUBLE_EQ(s.Vertical95, 0.059);    // 0.030 × 1.96 = 0.0588
  EXPECT_EQ(s.Vertical95Point, "C");
  // R's offsets (0.003, −0.004) give a horizontal distance of 0.005 and a height difference of
  // 0.012.
  EXPECT_DOUBLE_EQ(s.MaxRepeatDist, 0.005);
  EXPECT_DOUBLE_EQ(s.MaxRepeatdElev, 0.012);
  EXPECT_DOUBLE_EQ(s.MaxCheckDist, 0.021);
  EXPECT_DOUBLE_EQ(s.MaxCheckdElev, 0.033);
  // The sentence states the two maxima with their factors, counts the 5 points with figures and
  // the 1 measured point without, and then adds the repeat and check maxima.
  EXPECT_EQ(AccuracySentence(s),
            "A pontok vízszintes hibája 95%-os valószínűséggel legfeljebb 0.035 m, magassági hibája legfeljebb "
            "0.059 m (HRMS × 1.7308, VRMS × 1.96; 5 pont alapján). 1 mért pontnál a vevő nem adott teljes "
            "pontossági adatot. Az ismételt mérések legnagyobb eltérése vízszintesen 0.005 m, magasságban 0.012 m. "
            "Az ellenőrző mérések legnagyobb eltérése vízszintesen 0.021 m, magasságban 0.033 m.");

  TFieldMap fields;
  AddAccuracyFields(fields, s);
  // {{MaxV95:.2}} formats 0.059 to two decimals as 0.06. MaxCheckdElevPoint names K, the point
  // with the largest check height offset.
  EXPECT_EQ(ExpandFields("{{MaxH95}} ({{MaxH95Point}}) {{MaxV95:.2}} {{H95Factor}} {{V95Factor}} "
                         "{{AccuracyPointCount}} {{MaxRepeatDist}} {{MaxCheckdElevPoint}}",
                         fields, false),
            "0.035 (B) 0.06 1.7308 1.96 5 0.005 K");
}

TEST(Accuracy, SentenceWithoutFigures) {
  // An empty array and points whose figures are all missing produce two different sentences.
  EXPECT_EQ(AccuracySentence(SummariseAccuracy({})),
            "A dokumentumban nincs mért pont, pontossági adat nem adható meg.");
  const TSurveyPointArray unreported = {WithFigures("A", 1, 0, 0)};
  EXPECT_EQ(AccuracySentence(SummariseAccuracy(unreported)),
            "A mért pontokhoz a vevő nem adott HRMS/VRMS értéket, pontossági adat nem adható meg.");
}

// ---------------------------------------------------------------- time between repeats

TEST(RepeatInterval, TooCloseRepeatsFailAndAreCounted) {
  // R3 lies 0.2 m away, beyond the 0.050 m distance limit shown in its verdict. R1 at 10 minutes
  // and R3 at 5 minutes are repeated sooner than 30 minutes, while R2 at 45 minutes is not.
  TSurveyPointArray points = {Repeated("R1", 1, 10, 0.001, 0.001, 0), Repeated("R2", 2, 45, 0.001, 0.001, 0),
                              Repeated("R3", 3, 5, 0.2, 0, 0)};
  TQualityLimits limits;
  ApplyQualityLimits(points, limits);
  EXPECT_EQ(SummariseQuality(points).RepeatFailCount, 1);  // only the distance: time is not checked
  // Applying the limits again with a 30-minute minimum adds the time check to each verdict. R3
  // fails both checks, so its two reasons are joined by a semicolon.
  limits.MinRepeatMinutes = 30;
  ApplyQualityLimits(points, limits);
  EXPECT_EQ(points[0].Repeat().Verdict, "időköz < 30 perc");
  EXPECT_EQ(points[1].Repeat().Verdict, "megfelel");
  EXPECT_EQ(points[2].Repeat().Verdict, "ΔD > 0.050 m; időköz < 30 perc");
  EXPECT_EQ(SummariseQuality(points).RepeatFailCount, 2);
}

// ---------------------------------------------------------------- provenance

std::string WriteWithProvenance(std::string_view templateText, std::string_view extension,
                                const TSurveyPointArray& points, const TDocumentProvenance& provenance,
                                const test::TempDir& dir) {
  // The output extension sits before .tpl in the template's file name. For example, "html" gives
  // fieldbook_test.html.tpl.
  const fs::path path = dir.path() / PathFromUtf8("fieldbook_test." + std::string(extension) + ".tpl");
  WriteFileAtomic(path, templateText);
  std::string error;
  const std::optional<TPreparedTemplate> prepared = PrepareFieldbookTemplate(PathToUtf8(path), dir.path(), error);
  EXPECT_TRUE(prepared.has_value()) << error;
  // If preparation fails, the helper returns empty text after the failed expectation, so the
  // caller's later find checks fail instead of using a missing template.
  if (!prepared) return {};
  std::string text;
  TStringSink sink(text);
  // The header is empty and the time is fixed, so only the points and the provenance vary between
  // calls.
  WriteDocument(*prepared, points, TFieldbookHeader{}, kNow, provenance, sink);
  return text;
}

TEST(Provenance, InputFilesWithSizeTimeAndTheDigestSha256sumGives) {
  const test::TempDir dir;
  // An accented name with a character the document escapes (and every system can hold).
  const fs::path raw = dir.path() / PathFromUtf8("Pécs & 1.raw");
  std::string bytes;
  for (int i = 0; i < 100000; ++i) bytes += "PT," + std::to_string(i) + ",N 1.0,E 2.0\r\n";
  WriteFileAtomic(raw, bytes);
  TDocumentProvenance provenance;
  provenance.Present = true;
  provenance.ProgramName = std::string(kProgramName);
  provenance.ProgramVersion = "1.0.0.0";
  provenance.Files.push_back(DescribeInputFile("nyers mérési fájl (.raw)", raw));
  // This database file is never created, so its record must come back unreadable.
  provenance.Files.push_back(DescribeInputFile("projekt adatbázis", dir.path() / "surveydata.db"));  // gone
  provenance.CutoffAngle = 15;
  provenance.TiltCompensation = "Nem";
  provenance.Limits.MinRepeatMinutes = 30;

  const TInputFileRecord& file = provenance.Files[0];
  ASSERT_TRUE(file.Readable);
  // Only the file name is kept, without the directory.
  EXPECT_EQ(file.Name, "Pécs & 1.raw");
  EXPECT_EQ(file.Size, bytes.size());
  EXPECT_EQ(std::optional<std::string>(file.Sha256), FileSha256Hex(raw));
  EXPECT_FALSE(provenance.Files[1].Readable);
#ifndef _WIN32
  // The digest the document prints is the one coreutils computes.
  FILE* pipe = ::popen(("sha256sum '" + raw.string() + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
  ::pclose(pipe);
  // sha256sum prints the 64 hex digits before the file name, so only that prefix is compared.
  EXPECT_EQ(file.Sha256, std::string(line).substr(0, 64));
#endif

  // Output lines end in CRLF. With the html extension, the ampersand in the file name is written
  // as &amp;.
  const std::string html = WriteWithProvenance(
      "{{#POINTS}}{{/POINTS}}{{ProgramName}} {{ProgramVersion}} {{InputFileCount}}\n"
      "{{#INPUT_FILES}}<tr><td>{{InputKind}}</td><td>{{InputName}}</td><td>{{InputSize}}</td>"
      "<td>{{InputModified}}</td><td>{{InputSha256}}</td></tr>\n{{/INPUT_FILES}}"
      "{{SettingCutoffAngle}} {{SettingTiltCompensation}} {{LimitMaxHRMS}} {{LimitMinRepeatMinutes}} "
      "{{LimitFloatIsBreach}}\n{{SettingsSummary}}\n",
      "html", {MeasuredPoint("A", 1)}, provenance, dir);
  // The input file count is 2 because the unreadable database file is counted too.
  EXPECT_NE(html.find("Velmaro Survey Report 1.0.0.0 2\r\n"), std::string::npos) << html;
  EXPECT_NE(
      html.find("<tr><td>nyers mérési fájl (.raw)</td><td>Pécs &amp; 1.raw</td><td>" + std::to_string(bytes.size()) +
                "</td><td>" + FormatUtcTime(file.ModifiedUnixSeconds) + "</td><td>" + file.Sha256 + "</td></tr>\r\n"),
      std::string::npos)
      << html;
  // An unreadable file keeps its kind and name, but its size and time are empty and "nem
  // olvasható" appears in place of the digest.
  EXPECT_NE(html.find("<tr><td>projekt adatbázis</td><td>surveydata.db</td><td></td><td></td><td>nem olvasható</td>"),
            std::string::npos);
  // LimitMaxHRMS prints 0.030 and LimitFloatIsBreach prints Igen, both from limits this test does
  // not set.
  EXPECT_NE(html.find("15 Nem 0.030 30 Igen\r\n"), std::string::npos);
  EXPECT_NE(html.find("elevációs maszk 15°, dőléskompenzáció Nem"), std::string::npos);
  EXPECT_NE(html.find("Max. HRMS 0.030 m"), std::string::npos);
  EXPECT_NE(html.find("Min. ismétlési idő 30 perc"), std::string::npos);
  // A minimum interval of zero appears in the settings summary as not checked.
  provenance.Limits.MinRepeatMinutes = 0;
  EXPECT_NE(WriteWithProvenance("{{#POINTS}}{{/POINTS}}{{SettingsSummary}}", "txt", {}, provenance, dir)
                .find("Min. ismétlési idő nincs ellenőrizve;"),
            std::string::npos);
}

TEST(Provenance, FormatUtcTime) {
  EXPECT_EQ(FormatUtcTime(0), "1970-01-01 00:00:00 UTC");
  // Seconds since the Unix epoch are printed as date and time in UTC, with 0 at the start of 1970.
  EXPECT_EQ(FormatUtcTime(1700000000), "2023-11-14 22:13:20 UTC");
}

// With no provenance and no points, the three IF sections and the file list all drop out. A
// measured point brings in the timeline, and only a repeated point adds the differences section.
TEST(Provenance, SectionsKeptOnlyWithSomethingToShow) {
  const test::TempDir dir;
  constexpr std::string_view kTemplate =
      "{{#POINTS}}{{/POINTS}}"
      "{{#IF_PROVENANCE}}P{{/IF_PROVENANCE}}{{#IF_TIMELINE}}T{{/IF_TIMELINE}}"
      "{{#IF_DIFFERENCES}}D{{/IF_DIFFERENCES}}[{{#INPUT_FILES}}{{InputName}};{{/INPUT_FILES}}]{{ProgramName}}|\n";
  TDocumentProvenance provenance;
  provenance.Present = true;
  provenance.ProgramName = "Prg";
  // The record is unreadable with zero size and time, yet its name is still listed.
  provenance.Files.push_back(TInputFileRecord{"k", "a.raw", false, 0, 0, ""});
  EXPECT_EQ(WriteWithProvenance(kTemplate, "txt", {}, TDocumentProvenance{}, dir), "[]|\r\n");
  EXPECT_EQ(WriteWithProvenance(kTemplate, "txt", {MeasuredPoint("A", 1)}, provenance, dir), "PT[a.raw;]Prg|\r\n");
  EXPECT_EQ(WriteWithProvenance(kTemplate, "txt", {Repeated("R", 1, 40, 0.01, 0.01, 0)}, provenance, dir),
            "PTD[a.raw;]Prg|\r\n");
}

TEST(Provenance, KnowsItsFields) {
  // Names match regardless of letter case, as "programversion" shows, but only whole known names
  // match. The bare prefix "Limit" and the unknown "LimitNothing" are rejected.
  for (const char* name : {"ProgramName", "programversion", "InputSha256", "SettingsSummary", "LimitMaxHRMS",
                           "LimitMinRepeatMinutes", "LimitFloatIsBreach"})
    EXPECT_TRUE(IsProvenanceField(name)) << name;
  for (const char* name : {"ProjectName", "Limit", "LimitNothing", "PlanSketch", "MaxH95"})
    EXPECT_FALSE(IsProvenanceField(name)) << name;
}

// The shipped templates print the record: the A4 field book all of it, the
// text documents the accuracy sentence and the sources.
TEST(ShippedTemplates, CarryTheRecordOfTheSurvey) {
  struct TCase {
    const char* File;
    std::vector<const char*> Tags;
  };
  const TCase cases[] = {
      {"fieldbook_a4.html.tpl",
       {"{{AccuracyStatement}}", "{{H95}}", "{{V95}}", "{{#INPUT_FILES}}", "{{InputSha256}}", "{{SettingsSummary}}",
        "{{ProgramVersion}}", "{{OccupationTimeline}}", "{{DifferenceScatter}}", "{{#IF_PROVENANCE}}"}},
      {"fieldbook_default.md.tpl",
       {"{{AccuracyStatement}}", "{{H95}}", "{{#INPUT_FILES}}", "{{InputSha256}}", "{{SettingsSummary}}"}},
      {"points_default.txt.tpl", {"{{AccuracyStatement}}", "{{#INPUT_FILES}}", "{{InputSha256}}"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    // The templates are read from a Templates folder beside the test executable, so they must be
    // present there when the test runs.
    const std::string text = ReadFileBytes(ExecutableDir() / "Templates" / c.File);
    for (const char* tag : c.Tags) EXPECT_NE(text.find(tag), std::string::npos) << tag;
  }
}

// ---------------------------------------------------------------- pictures

#ifndef _WIN32
// xmllint, which nobody here wrote, reads the element as well-formed XML.
bool WellFormed(const std::string& svg, const test::TempDir& dir) {
  // Each call overwrites the same picture.svg in the given directory.
  const fs::path path = dir.path() / "picture.svg";
  WriteFileAtomic(path, svg);
  // Exit status zero from xmllint means the file parsed, and its messages are discarded.
  return std::system(("xmllint --noout '" + path.string() + "' 2>/dev/null").c_str()) == 0;
}
#endif

TEST(SurveyPictures, TimelineJoinsRepeatsAndMarksTheTooCloseOnes) {
  // The first name mixes markup characters, both quote kinds and a control character, so the test
  // can check that each is escaped or replaced in the picture.
  TSurveyPointArray points = {MeasuredPoint("A<&>\x01\"'", 1), Repeated("R1", 2, 10, 0.01, 0, 0),
                              Repeated("R2", 3, 45, 0.01, 0, 0), DatabaseOnlyPoint("DB", 4, true)};
  // A is set to 10:00, which makes ">10:00<" appear among the time labels.
  points[0].LocalDateTime = At(2023, 6, 26, 10, 0, 0);
  const std::string plain = BuildOccupationTimelineSvg(points, 0);
  const std::string checked = BuildOccupationTimelineSvg(points, 30);
  EXPECT_EQ(plain, BuildOccupationTimelineSvg(points, 0));  // deterministic
  // The red colour marks too-close repeats only when a minimum interval is given, and zero draws
  // none.
  EXPECT_EQ(CountOf(plain, "#c01c28"), 0u);
  // In the checked picture, the two thick red paths are the join for R1 (10 minutes, under 30) and
  // the legend swatch. R2 at 45 minutes is not marked.
  EXPECT_EQ(CountOf(checked, "stroke=\"#c01c28\" stroke-width=\"6\" d=\"M"), 2u);  // the close join and the legend
  EXPECT_NE(checked.find("a tűrésnél (30 perc) hamarabb ismételt pont: 1"), std::string::npos);
  EXPECT_NE(plain.find("A&lt;&amp;&gt;\xEF\xBF\xBD&quot;&#39;"), std::string::npos);
  // A, R1 and R2 are the 3 measured points with 3 names, and the database point is not counted.
  EXPECT_NE(plain.find("3 mért pont, 3 pontnév"), std::string::npos);
  EXPECT_NE(plain.find(">10:00<"), std::string::npos);
  EXPECT_EQ(plain.substr(plain.size() - 6), "</svg>");
#ifndef _WIN32
  const test::TempDir dir;
  EXPECT_TRUE(WellFormed(plain, dir));
  EXPECT_TRUE(WellFormed(checked, dir));
#endif
}

TEST(SurveyPictures, ScatterWithToleranceCircleAndOutliers) {
  const TSurveyPointArray points = {Repeated("R1", 1, 40, 0.01, -0.02, 0), Repeated("R2", 2, 40, 0.5, 0.0, 0),
                                    Repeated("R3", 3, 40, -0.03, 0.01, 0)};
  TSurveyPointArray failing = points;
  // Only R2 is marked as failing, so only its label carries a verdict.
  failing[1].EditRepeat().Fail = true;
  failing[1].EditRepeat().Verdict = "ΔD > 0.050 m";
  const std::string svg = BuildDifferenceScatterSvg(failing, 0.05);
  EXPECT_EQ(svg, BuildDifferenceScatterSvg(failing, 0.05));
  // The view spans 0.2 m, four times the 0.05 m limit, over 500 units. The tolerance circle's
  // radius is therefore 0.05 / 0.2 × 500 = 125, centred at (580, 550).
  EXPECT_NE(svg.find("<circle cx=\"580\" cy=\"550\" r=\"125\""),
            std::string::npos);  // 0.05 m of 0.2 m (4 × the limit) on 500
  // R2's 0.5 m offset lies beyond the 0.2 m view, so it is drawn at the edge and counted as
  // outside.
  EXPECT_NE(svg.find("1 eltérés a képen kívül (a szélén)"), std::string::npos);
  // The label gives the name, "(ism.)" for a repeat, and the verdict with ">" escaped.
  EXPECT_NE(svg.find("R2 (ism.) ΔD &gt; 0.050 m"), std::string::npos);
  EXPECT_NE(svg.find("ismételt mérés: 3"), std::string::npos);
#ifndef _WIN32
  const test::TempDir dir;
  EXPECT_TRUE(WellFormed(svg, dir));
#endif
}

TEST(SurveyPictures, NothingToShow) {
  // A database-only point has no timed measurement and no comparison, so both checks report
  // nothing to show and each builder returns its message.
  const TSurveyPointArray none = {DatabaseOnlyPoint("DB", 1, true)};
  EXPECT_FALSE(HasTimelineData(none));
  EXPECT_FALSE(HasDifferenceData(none));
  EXPECT_NE(BuildOccupationTimelineSvg(none, 30).find("Nincs időponttal rögzített mérés."), std::string::npos);
  EXPECT_NE(BuildDifferenceScatterSvg(none, 0.05).find("Nincs ismételt vagy ellenőrző mérés."), std::string::npos);
}

// Thousands of points: the timeline keeps its rows and the scatter its marks
// within bounds, and both stay small enough for a page.
TEST(SurveyPictures, BoundedForLargeProjects) {
  TSurveyPointArray points;
  // Every fourth point is a repeat, which gives 5000 differences among 20000 points.
  for (int i = 0; i < 20000; ++i) {
    TSurveyPoint p = i % 4 == 0
                         ? Repeated("P" + std::to_string(i), i + 1, 40, std::sin(i) * 0.03, std::cos(i * 1.3) * 0.03, 0)
                         : MeasuredPoint("P" + std::to_string(i), i + 1);
    // The points are spaced ten seconds apart, so 20000 of them span about 55.6 hours.
    p.LocalDateTime = At(2023, 6, 26, 7, 0, 0) + i * (10.0 / 86400);  // every ten seconds
    points.push_back(std::move(p));
  }
  const std::string timeline = BuildOccupationTimelineSvg(points, 30);
  // Every row label starts at x = 16, so counting them counts the rows, which stop at
  // kMaxTimelineRows.
  EXPECT_EQ(CountOf(timeline, "<text x=\"16\""), kMaxTimelineRows);
  EXPECT_NE(timeline.find("soronként 500 név"), std::string::npos);
  EXPECT_LT(timeline.size(), 400'000u);
  const std::string scatter = BuildDifferenceScatterSvg(points, 0.05);
  // With this many differences, the marks are merged into 2 mm cells, which keeps the scatter
  // below the size limit.
  EXPECT_NE(scatter.find("2 mm-es cellákba összevonva"), std::string::npos);
  EXPECT_LT(scatter.size(), 200'000u);
#ifndef _WIN32
  const test::TempDir dir;
  EXPECT_TRUE(WellFormed(timeline, dir));
  EXPECT_TRUE(WellFormed(scatter, dir));
#endif
}

}  // namespace
}  // namespace velmaro
