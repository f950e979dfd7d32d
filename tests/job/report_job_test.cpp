// The three report steps on generated sample projects, driven without a window.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/file_io.hpp"
#include "exports/browser_locator.hpp"
#include "exports/pdf_test_support.hpp"
#include "exports/pdf_export.hpp"
#include "job/export.hpp"
#include "job/gather.hpp"
#include "job/generate.hpp"
#include "job/generate_project.hpp"
#include "platform/child_process.hpp"
#include "platform/file_digest.hpp"
#include "sample/sample_workspace.hpp"
#include "sources/file_source.hpp"
#include "support/program_folder.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

// Same counting as in the photo tests: non-overlapping, the search resuming past each match, so
// "abab" occurs once in "ababab".
size_t CountOf(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string_view::npos; pos = text.find(what, pos + what.size())) ++n;
  return n;
}

// The status line a cancelled prompt leaves; GenerationSummary opens with the same words when the
// instrument stays unknown.
constexpr const char* kNotIdentified = "FIGYELEM: nem sikerült azonosítani a műszert a surveydata.db alapján.";

// Records what the steps report, in order: "S:" status lines, "M:" messages.
class RecordingEvents : public IJobEvents {
 public:
  // Status lines prefixed "S:" and messages "M:", in the order shown, so a test can compare the
  // whole sequence with one vector.
  std::vector<std::string> shown;
  // SetBusy(true) adds one and SetBusy(false) takes one away; a finished export must bring this
  // back to 0.
  int busyDepth = 0;
  // Latches once the depth goes below zero, so an extra SetBusy(false) stays visible even if a
  // later SetBusy(true) brings the depth back up.
  bool unbalanced = false;

  void ShowStatus(const std::string& text) override { shown.push_back("S:" + text); }
  void ShowMessage(const std::string& text) override { shown.push_back("M:" + text); }
  void SetBusy(bool on) override {
    busyDepth += on ? 1 : -1;
    if (busyDepth < 0) unbalanced = true;
  }
  void ProcessPendingEvents() override {}
};

// Answers from preset values; saving may fail or refill the templates.
class FakePrompt : public IInstrumentPrompt {
 public:
  // Returned for every prompt, whatever serial was guessed.
  TInstrumentAnswer answer;
  std::optional<std::string> saveError;               // SaveNewInstrument throws this
  std::optional<TReportTemplates> refilledTemplates;  // what the settings hold after saving
  // Each guessed serial passed to the prompt, so a test can check both how often it was asked and
  // what the database suggested.
  std::vector<std::string> guesses;
  int saves = 0;

  TInstrumentAnswer PromptInstrument(const std::string& guessedSerial) override {
    guesses.push_back(guessedSerial);
    return answer;
  }
  void SaveNewInstrument(TReportTemplates& templates) override {
    // Counted before the throw, so a failed save still counts as an attempt; the throw also comes
    // before the refill, so a failed save never changes the templates.
    ++saves;
    if (saveError) throw std::runtime_error(*saveError);
    if (refilledTemplates) templates = *refilledTemplates;
  }
};

class ReportJobTest : public ::testing::Test {
 protected:
  // A workspace of sample projects of several kinds, Full, NoRw5 and DatabaseOnly among them,
  // built with 40 points; the tests pick projects by kind.
  void SetUp() override {
    programDir = dir.path() / "program";
    test::MakeProgramFolder(programDir);
    TSampleOptions options;
    options.OutDir = dir.path() / "ws";
    options.Points = 40;
    ws = GenerateSampleWorkspace(options);
    source = MakeLocalSource(ws.Root.string());
  }

  // The first project of that kind; throws rather than return nothing when the workspace lacks it.
  const TSampleProject& Sample(TSampleProjectKind kind) const {
    for (const TSampleProject& p : ws.Projects)
      if (p.Kind == kind) return p;
    throw std::runtime_error("no such sample project");
  }

  // Finds the listed entry by display name, listing the source anew on each call.
  TProjectInfo Listed(const TSampleProject& sample) const {
    for (const TProjectInfo& p : ListProjects(source))
      if (p.DisplayName == sample.DisplayName) return p;
    throw std::runtime_error("sample project not listed");
  }

  // Throws with the stop message, so a failing test shows why gathering stopped.
  TProjectInputs Gather(const TSampleProject& sample) {
    TGatherResult gathered = GatherProjectInputs(source, Listed(sample), programDir.string(), events);
    if (!gathered.Inputs) throw std::runtime_error("gather stopped: " + gathered.Stop.Message);
    return std::move(*gathered.Inputs);
  }

  // No templates are set, so both documents use the built-in ones found under ProgramDir.
  TGenerateOptions Options() const {
    TGenerateOptions options;
    options.ProgramDir = programDir.string();
    options.Now = 45000.5;
    return options;
  }

  // Both A4 templates, which print the plan, and the polygon points: a
  // generation that needs all of the database's drawing.
  TGenerateOptions WholeDrawingOptions() const {
    TGenerateOptions options = Options();
    options.Templates.Fieldbook = PathToUtf8(programDir / "Templates" / "fieldbook_a4.html.tpl");
    options.Templates.PointsList = PathToUtf8(programDir / "Templates" / "points_a4.html.tpl");
    options.IncludeGisPolygonPoints = true;
    return options;
  }

  // The Full project, generated with its instrument already known.
  TGeneratedReport GenerateKnown(bool withPolygonPoints) {
    const TSampleProject& full = Sample(TSampleProjectKind::Full);
    // Mapping the receiver serial to "V-5" beforehand identifies the instrument from the settings,
    // so the summaries below read "(VITEL V-5)".
    config.SetVitel(full.ReceiverSerial, "V-5");
    TGenerateOptions options = Options();
    options.IncludeGisPolygonPoints = withPolygonPoints;
    TGenerateResult result = GenerateReport(Gather(full), config, prompt, events, options);
    if (!result.Report) throw std::runtime_error("generation stopped: " + result.Stop.Message);
    return std::move(*result.Report);
  }

  test::TempDir dir;
  fs::path programDir;
  TSampleWorkspace ws;
  TFileSource source;
  TReportConfig config;
  RecordingEvents events;
  FakePrompt prompt;
};

TEST_F(ReportJobTest, GatherReadsWhatEachKindOfProjectHolds) {
  struct Case {
    TSampleProjectKind kind;
    bool rawFile;
    bool statistics;
  } cases[] = {
      {TSampleProjectKind::Full, true, true},
      {TSampleProjectKind::NoRw5, true, false},
      {TSampleProjectKind::DatabaseOnly, false, false},
  };
  for (const Case& c : cases) {
    const TSampleProject& sample = Sample(c.kind);
    SCOPED_TRACE(sample.DisplayName);
    events.shown.clear();
    TGatherResult gathered = GatherProjectInputs(source, Listed(sample), programDir.string(), events);
    // A project without a .raw/.rw5 file stops gathering with NoRawFile and a message, but with no
    // status line.
    if (!c.rawFile) {
      ASSERT_FALSE(gathered.Inputs.has_value());
      EXPECT_EQ(gathered.Stop.Reason, TGenerationStop::TReason::NoRawFile);
      EXPECT_EQ(gathered.Stop.Message,
                "Ehhez a projekthez nem található .raw/.rw5 fájl, nem lehet jegyzőkönyvet gyártani.");
      EXPECT_TRUE(gathered.Stop.Status.empty());
      continue;
    }
    ASSERT_TRUE(gathered.Inputs.has_value()) << gathered.Stop.Message;
    const TProjectInputs& in = *gathered.Inputs;
    EXPECT_TRUE(events.shown.empty()) << "a local project with a code table needs no word";
    EXPECT_EQ(in.Project.DbFile, sample.DbFile.string());
    EXPECT_FALSE(in.CodeTablePath.empty());
    EXPECT_FALSE(in.Points.Codes.empty());
    EXPECT_FALSE(in.Points.PointTypeNames.empty()) << "PointTypes.txt of the program folder";
    // One raw point per raw record of the sample.
    EXPECT_EQ(in.Points.RawPoints.size(), static_cast<size_t>(sample.RawRecords));
    // Only the Full project yields statistics; NoRw5 has a raw file yet none.
    EXPECT_EQ(!in.Points.Stats.Empty(), c.statistics);
    EXPECT_FALSE(in.Points.PointTypes.Empty());
    EXPECT_FALSE(in.Points.DatabasePoints.empty());
    EXPECT_TRUE(in.HasDatabase);
    EXPECT_FALSE(in.DatabaseUnreadable);
  }
}

TEST_F(ReportJobTest, GenerateProjectAsksForItsOptionsOnceTheInputsAreIn) {
  config.SetVitel(Sample(TSampleProjectKind::Full).ReceiverSerial, "V-5");
  const struct Case {
    TSampleProjectKind kind;
    bool report;
    int asked;  // times the options were asked for
  } cases[] = {
      {TSampleProjectKind::Full, true, 1},
      {TSampleProjectKind::DatabaseOnly, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Sample(c.kind).DisplayName);
    // The callback runs only after gathering succeeded: DatabaseOnly stops on NoRawFile before it
    // is ever called.
    int asked = 0;
    const TGenerateResult result =
        GenerateProject(source, Listed(Sample(c.kind)), programDir.string(), config, prompt, events, [&] {
          ++asked;
          return Options();
        });
    EXPECT_EQ(asked, c.asked);
    ASSERT_EQ(result.Report.has_value(), c.report) << result.Stop.Message;
    // The report's Now equals the callback's value, which shows the generation used the options
    // returned.
    if (c.report)
      EXPECT_EQ(result.Report->Now, Options().Now);
    else
      EXPECT_EQ(result.Stop.Reason, TGenerationStop::TReason::NoRawFile);
  }
}

TEST(ShowGenerationStop, TheMessageThenTheStatusLineWhenThereIsOne) {
  const struct Case {
    TGenerationStop stop;
    std::vector<std::string> shown;
  } cases[] = {
      {{TGenerationStop::TReason::Error, "baj", "Hiba: baj"}, {"M:baj", "S:Hiba: baj"}},
      {{TGenerationStop::TReason::DocumentFailed, "sablon", ""}, {"M:sablon"}},
  };
  // With a status line the message comes first and the status after it; an empty status line is
  // not shown at all.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop.Message);
    RecordingEvents events;
    ShowGenerationStop(c.stop, events);
    EXPECT_EQ(events.shown, c.shown);
  }
}

TEST_F(ReportJobTest, UnknownInstrumentGoesThroughThePrompt) {
  const TSampleProject& full = Sample(TSampleProjectKind::Full);
  const fs::path marked = dir.path() / "jelolt.md.tpl";
  // The marked template starts with "SABLON" and the serial, so a field book rendered with it is
  // known by its first words; the lines end in CRLF.
  WriteFileAtomic(marked, "SABLON {{InstrumentSerial}}\r\n{{#POINTS}}\r\n{{PName}}\r\n{{/POINTS}}\r\n");
  struct Case {
    const char* name;
    bool confirmed;
    std::optional<std::string> saveError;
    bool refill;  // the settings read back name another template
    std::vector<std::string> shown;
    bool identified;
    const char* serial;
    const char* fieldbookStart;
  } cases[] = {
      {"confirmed and saved",
       true,
       std::nullopt,
       true,
       {"S:Új műszer elmentve: S-1 (VITEL V-1)."},
       true,
       "S-1",
       "SABLON S-1"},
      {"confirmed, saving fails",
       true,
       std::string("a lemez megtelt"),
       true,
       {"M:Nem sikerült elmenteni az új licencet: a lemez megtelt"},
       true,
       "S-1",
       nullptr},
      {"cancelled", false, std::nullopt, true, {std::string("S:") + kNotIdentified}, false, "(ismeretlen)", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh config, prompt and events for each case, so no case sees another's saved instrument
    // or messages.
    TReportConfig caseConfig;
    FakePrompt casePrompt;
    RecordingEvents caseEvents;
    // A cancelled prompt answers with an empty serial and VITEL.
    casePrompt.answer = {c.confirmed, c.confirmed ? "S-1" : "", c.confirmed ? "V-1" : ""};
    casePrompt.saveError = c.saveError;
    // Every case offers the refill, yet only a save that succeeds applies it: the failing save
    // throws first, and a cancelled prompt never saves.
    if (c.refill) casePrompt.refilledTemplates = TReportTemplates{marked.string(), ""};

    const TGenerateResult result = GenerateReport(Gather(full), caseConfig, casePrompt, caseEvents, Options());
    ASSERT_TRUE(result.Report.has_value()) << result.Stop.Message;
    const TGeneratedReport& report = *result.Report;
    ASSERT_EQ(casePrompt.guesses.size(), 1u);
    // The prompt is asked once, its guess being the receiver serial the database names.
    EXPECT_EQ(casePrompt.guesses[0], full.ReceiverSerial) << "guessed from the database";
    EXPECT_EQ(casePrompt.saves, c.confirmed ? 1 : 0);
    EXPECT_EQ(caseEvents.shown, c.shown);
    EXPECT_EQ(report.Identified, c.identified);
    EXPECT_EQ(report.Serial, c.serial);
    // A confirmed instrument stays in the settings in memory, even when saving it failed.
    EXPECT_EQ(caseConfig.VitelBySerial.Find("S-1") != nullptr, c.confirmed);
    if (c.fieldbookStart) {
      // rfind from position 0 only matches at the start, so this checks that the field book begins
      // with the marked template's text.
      EXPECT_EQ(report.FieldbookText.rfind(c.fieldbookStart, 0), 0u) << "rendered with the refilled template";
    } else {
      EXPECT_EQ(report.FieldbookText.find("SABLON"), std::string::npos) << "the templates given stay";
    }
    // The summary follows the prompt's warning only when there is more to say.
    EXPECT_EQ(GenerationSummary(report).empty(), !c.identified && QualityWarning(report).empty());
  }
}

TEST_F(ReportJobTest, PolygonPointsFollowTheReportPointsWithHigherNumbers) {
  const TGeneratedReport plain = GenerateKnown(false);
  const TGeneratedReport withPolygons = GenerateKnown(true);
  EXPECT_EQ(plain.ExportPoints.size(), static_cast<size_t>(plain.ReportPointCount));
  ASSERT_GT(withPolygons.ExportPoints.size(), static_cast<size_t>(withPolygons.ReportPointCount));
  EXPECT_EQ(withPolygons.ReportPointCount, plain.ReportPointCount);
  // The first ReportPointCount export points are the report's own; the polygon points follow them.
  const auto reportEnd = withPolygons.ExportPoints.begin() + withPolygons.ReportPointCount;
  int32_t highest = 0;
  // The highest sequence number among the report points; every polygon point must lie above it.
  for (auto it = withPolygons.ExportPoints.begin(); it != reportEnd; ++it) highest = std::max(highest, it->SeqNo);
  for (auto it = reportEnd; it != withPolygons.ExportPoints.end(); ++it) EXPECT_GT(it->SeqNo, highest) << it->PName;
  // The summary counts the report points only, not the polygon points appended after them.
  EXPECT_EQ(GenerationSummary(withPolygons), Sample(TSampleProjectKind::Full).Name + ": " +
                                                 std::to_string(plain.ReportPointCount) + " pont, műszer " +
                                                 Sample(TSampleProjectKind::Full).ReceiverSerial +
                                                 " (VITEL V-5). FIGYELEM: 1 pont túllépi a tűréshatárokat.");
}

// A portable program folder may be unzipped anywhere: the built-in templates
// beside the program are found under accented folder names too.
// A repeat without a position and a limit of the settings that was not used
// are both named in the status line after the generation.
TEST_F(ReportJobTest, SetAsideRepeatsAndUnusedLimitsAreNamedInTheStatusLine) {
  const TSampleProject& full = Sample(TSampleProjectKind::Full);
  config.SetVitel(full.ReceiverSerial, "V-5");
  // A tolerance value that does not parse, "1.5;comment", which the summary must name along with
  // the default used in its place.
  config.IgnoredTolerances = {{"MaxPDOP", "1.5;comment"}};
  TProjectInputs inputs = Gather(full);
  ASSERT_FALSE(inputs.Points.RawPoints.empty());
  // The last raw point is the one repeated: the copy gets the next sequence number, zero
  // coordinates and the unreadable flag, as a repeat measured without a position would have.
  const TRawPoint first = inputs.Points.RawPoints.back();
  TRawPoint repeat = first;
  repeat.SeqNo = first.SeqNo + 1;
  repeat.North = repeat.East = repeat.Elev = 0;
  repeat.PositionUnreadable = true;
  inputs.Points.RawPoints.push_back(repeat);
  inputs.Points.PointTypes.Put(first.Name, 15, false);

  TGenerateResult result = GenerateReport(std::move(inputs), config, prompt, events, Options());
  ASSERT_TRUE(result.Report) << result.Stop.Message;
  const std::string summary = GenerationSummary(*result.Report);
  EXPECT_NE(summary.find(" FIGYELEM: 1 ismételt mérésnek nincs használható koordinátája, ezért nem váltotta fel az "
                         "előző mérést: " +
                         first.Name + " (" + std::to_string(repeat.SeqNo) + ". mérés)."),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find("[TOLERANCES] részében érvénytelen tűréshatár áll, ezért az alapértelmezett érték érvényes: "
                         "MaxPDOP=\"1.5;comment\" (helyette 4.0)."),
            std::string::npos)
      << summary;
  const auto kept = std::find_if(result.Report->ExportPoints.begin(), result.Report->ExportPoints.end(),
                                 [&](const TSurveyPoint& p) { return p.PName == first.Name; });
  ASSERT_NE(kept, result.Report->ExportPoints.end());
  // The repeat without a position does not replace the earlier measurement: the exported point
  // keeps its coordinates and carries no replacement.
  EXPECT_EQ(kept->North, first.North);
  EXPECT_FALSE(kept->Replaced().Present);
}

TEST_F(ReportJobTest, BuiltInTemplatesFoundInAnAccentedProgramFolder) {
  // An accented folder name, converted from UTF-8, that is passed back as UTF-8 in ProgramDir.
  const fs::path accented = dir.path() / PathFromUtf8("Kicsomagolt ő mappa");
  test::MakeProgramFolder(accented);
  const TSampleProject& full = Sample(TSampleProjectKind::Full);
  config.SetVitel(full.ReceiverSerial, "V-5");
  TGenerateOptions options = Options();
  options.ProgramDir = PathToUtf8(accented);
  const TGenerateResult result = GenerateReport(Gather(full), config, prompt, events, options);
  ASSERT_TRUE(result.Report) << result.Stop.Message;
  // Both documents being rendered shows that both built-in templates were found there.
  EXPECT_FALSE(result.Report->FieldbookText.empty());
  EXPECT_FALSE(result.Report->PointsListText.empty());
}

// The window asks the generation for the beginning of each document only (its
// preview); the export renders the documents again, whole, into their files:
// the same bytes an unlimited generation holds.
TEST_F(ReportJobTest, LimitedGenerationKeepsTheBeginningAndTheExportWritesWholeDocuments) {
  TSampleOptions bigOptions;
  bigOptions.OutDir = dir.path() / "big";
  bigOptions.Projects = 1;
  // 4000 points make the field book larger than 1 MiB (checked below), far above the 1000-byte
  // limit.
  bigOptions.Points = 4000;
  const TSampleWorkspace big = GenerateSampleWorkspace(bigOptions);
  source = MakeLocalSource(big.Root.string());
  const TSampleProject& project = big.Projects.front();
  config.SetVitel(project.ReceiverSerial, "V-5");

  const TGenerateResult whole = GenerateReport(Gather(project), config, prompt, events, Options());
  ASSERT_TRUE(whole.Report) << whole.Stop.Message;
  TGenerateOptions limitedOptions = Options();
  // A limit in bytes on each document's text; the test only requires that the shown text is longer
  // than the limit, shorter than the whole document and a prefix of it.
  limitedOptions.TextLimitBytes = 1000;
  const TGenerateResult limited = GenerateReport(Gather(project), config, prompt, events, limitedOptions);
  ASSERT_TRUE(limited.Report) << limited.Stop.Message;

  const std::string& fieldbook = whole.Report->FieldbookText;
  const std::string& pointsList = whole.Report->PointsListText;
  ASSERT_GT(fieldbook.size(), size_t{1} << 20) << "big enough to be cut";
  for (const auto& [shown, full] : {std::pair(&limited.Report->FieldbookText, &fieldbook),
                                    std::pair(&limited.Report->PointsListText, &pointsList)}) {
    EXPECT_GT(shown->size(), limitedOptions.TextLimitBytes);
    EXPECT_LT(shown->size(), full->size());
    // compare returns 0 when the first shown->size() bytes of the whole document equal the shown
    // text.
    EXPECT_EQ(full->compare(0, shown->size(), *shown), 0) << "a beginning of the whole document";
  }

  const fs::path out = dir.path() / "streamed";
  fs::create_directories(out);
  // The export is given the limited report, yet its files must equal the unlimited texts byte for
  // byte, so the export renders the documents again instead of writing the texts the report holds.
  const TExportOutcome outcome =
      ExportReport(*limited.Report, source, out.string(), TExportChoices{}, TReportConfig(), events);
  ASSERT_TRUE(outcome.DocumentsWritten);
  EXPECT_EQ(ReadFileBytes(out / (project.Name + ".mjk.md")), fieldbook);
  EXPECT_EQ(ReadFileBytes(out / (project.Name + ".pnt.txt")), pointsList);
  // The expected value is ".md" for a .md file and ".txt" for any other, so any other extension, a
  // leftover temporary file's for one, fails.
  for (const auto& entry : fs::directory_iterator(out))
    EXPECT_EQ(entry.path().extension(), entry.path().extension() == ".md" ? ".md" : ".txt")
        << "no temporary file left: " << entry.path();
}

// The A4 templates print the plan with the project database's drawing; the
// built-in ones have no plan and never read the drawing for it.
TEST_F(ReportJobTest, A4TemplatesCarryThePlanWithTheDatabaseDrawing) {
  const TSampleProject& full = Sample(TSampleProjectKind::Full);
  config.SetVitel(full.ReceiverSerial, "V-5");
  const TGenerateOptions options = WholeDrawingOptions();
  const TGenerateResult result = GenerateReport(Gather(full), config, prompt, events, options);
  ASSERT_TRUE(result.Report) << result.Stop.Message;
  for (const std::string* text : {&result.Report->FieldbookText, &result.Report->PointsListText}) {
    // One plan per document, with its scale line and both legend entries, and no placeholder left
    // unreplaced.
    EXPECT_EQ(CountOf(*text, "class=\"helyszinrajz\""), 1u);
    EXPECT_NE(text->find("M = 1:"), std::string::npos);
    EXPECT_NE(text->find(">GIS poligon<"), std::string::npos);
    EXPECT_NE(text->find(">rajzelem<"), std::string::npos);
    EXPECT_EQ(text->find("{{PlanSketch}}"), std::string::npos);
  }
  // Each document's plan shows its own points: only the coordinate list has
  // the polygon points.
  const auto plan = [](const std::string& text) {
    // Takes the text from the first "<svg" to the first "</svg>" of a document, which the
    // comparison below treats as its plan.
    const size_t start = text.find("<svg");
    return text.substr(start, text.find("</svg>") - start);
  };
  EXPECT_NE(plan(result.Report->FieldbookText), plan(result.Report->PointsListText));
  // The field book alone has the pictures of the survey and names its sources.
  const std::string& fieldbook = result.Report->FieldbookText;
  // The field book holds three pictures, the plan and the two marked by the classes idovonal and
  // elteresek; the coordinate list holds only the plan.
  EXPECT_EQ(CountOf(fieldbook, "<svg xmlns="), 3u);
  EXPECT_EQ(CountOf(fieldbook, "class=\"idovonal\""), 1u);
  EXPECT_EQ(CountOf(fieldbook, "class=\"elteresek\""), 1u);
  EXPECT_EQ(CountOf(result.Report->PointsListText, "<svg xmlns="), 1u);
  // The raw file's SHA-256 in hex must appear in the field book's hash cell; a raw file that
  // cannot be read fails the test here.
  const std::optional<std::string> rawDigest = FileSha256Hex(PathFromUtf8(result.Report->Project.RawFile));
  ASSERT_TRUE(rawDigest);
  EXPECT_NE(fieldbook.find("<td class=\"hash\">" + *rawDigest + "</td>"), std::string::npos);
  EXPECT_NE(fieldbook.find(std::string("Program: Velmaro Survey Report ") + VELMARO_VERSION), std::string::npos);
  EXPECT_NE(fieldbook.find("A pontok vízszintes hibája 95%-os valószínűséggel legfeljebb"), std::string::npos);

  // The built-in documents print no plan and no other picture.
  const TGeneratedReport plain = GenerateKnown(false);
  EXPECT_EQ(plain.FieldbookText.find("<svg"), std::string::npos);
  EXPECT_EQ(plain.PointsListText.find("<svg"), std::string::npos);
}

#ifndef _WIN32
// The field book with its plan printed by the real browser: the PDF holds the
// plan's texts (scale, legend, north arrow, point names).
TEST_F(ReportJobTest, PlanSketchPrintsThroughTheBrowser) {
  if (FindPdfBrowser().empty()) GTEST_SKIP() << "no Chromium-based browser installed";
  const std::string pdftotext = "/usr/bin/pdftotext";
  if (!IsExecutableFile(pdftotext)) GTEST_SKIP() << "pdftotext is not installed";
  const TSampleProject& full = Sample(TSampleProjectKind::Full);
  config.SetVitel(full.ReceiverSerial, "V-5");
  TGenerateOptions options = Options();
  options.Templates.Fieldbook = PathToUtf8(programDir / "Templates" / "fieldbook_a4.html.tpl");
  const TGenerateResult result = GenerateReport(Gather(full), config, prompt, events, options);
  ASSERT_TRUE(result.Report) << result.Stop.Message;
  const fs::path out = dir.path() / "pdf";
  fs::create_directories(out);
  const TExportOutcome outcome = ExportReport(*result.Report, source, out.string(), {}, TReportConfig(), events);
  // The PDF copy is an optional output, so zero failures means the browser printed it.
  ASSERT_EQ(outcome.OptionalFailures, 0);
  const fs::path pdf = out / (result.Report->Project.Name + ".mjk.pdf");
  ASSERT_TRUE(FileExists(pdf));

  const std::string txt = PathToUtf8(dir.path() / "pdf.txt");
  TChildProcess p;
  std::string error;
  // Only the first page, in UTF-8, is turned into text in a file of the test folder.
  ASSERT_TRUE(p.Start(pdftotext, {"-enc", "UTF-8", "-l", "1", PathToUtf8(pdf), txt}, error)) << error;
  // Polls every 10 ms, at most 6000 times (about 60 s), before requiring that pdftotext has ended.
  for (int i = 0; i < 6000 && p.Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(p.Running());
  const std::string firstPage = ReadFileBytes(PathFromUtf8(txt));
  // The plan's texts and the document's title must come through as text in the PDF.
  for (const char* expected : {"M = 1:", "FIX megoldás", "É", "EOV, méterben", "Mérési jegyzőkönyv"})
    EXPECT_NE(firstPage.find(expected), std::string::npos) << expected << "\n" << firstPage;
  EXPECT_NE(firstPage.find(result.Report->ExportPoints.front().PName), std::string::npos) << firstPage;
}
#endif

// The two PDF copies are printed at the same time and fail on their own: the
// stand-in browser fails the field book and prints the coordinate list only
// once the field book's browser has started too, so printing one after the
// other would lose the coordinate list's PDF as well.
TEST_F(ReportJobTest, PdfCopiesArePrintedTogetherAndReportedEachOnItsOwn) {
  const TSampleProject& full = Sample(TSampleProjectKind::Full);
  config.SetVitel(full.ReceiverSerial, "V-5");
  const TGenerateResult result = GenerateReport(Gather(full), config, prompt, events, WholeDrawingOptions());
  ASSERT_TRUE(result.Report) << result.Stop.Message;
  ASSERT_TRUE(result.Report->FieldbookMakePdf && result.Report->PointsListMakePdf);
  const fs::path browserDir = dir.path() / "browser";
  fs::create_directories(browserDir);
  const std::string browser = test::WriteDocumentBrowser(browserDir);
  // The field book's page fails; the coordinate list's page prints, but only once the field book's
  // browser has started as well.
  WriteFileAtomic(browserDir / "plan.txt", ".mjk.html fail\n.pnt.html pdf\n");
  const test::TScopedEnv useBrowser(kPdfBrowserEnvVar, browser);
  const test::TScopedEnv temp("TEMP", PathToUtf8(dir.path() / "temp"));

  const fs::path out = dir.path() / "pdf";
  fs::create_directories(out);
  events.shown.clear();
  const TExportOutcome outcome = ExportReport(*result.Report, source, out.string(), {}, TReportConfig(), events);
  // Only the field book's PDF fails and is counted once; the list's PDF is still written.
  EXPECT_EQ(outcome.OptionalFailures, 1);
  const std::string name = result.Report->Project.Name;
  EXPECT_FALSE(FileExists(out / (name + ".mjk.pdf")));
  EXPECT_TRUE(FileExists(out / (name + ".pnt.pdf")));
  std::vector<std::string> messages;
  // Only the messages are compared here; the status lines are checked by their last entry below.
  for (const std::string& line : events.shown)
    if (line.rfind("M:", 0) == 0) messages.push_back(line);
  EXPECT_EQ(messages, (std::vector<std::string>{"M:A jegyzőkönyv elmentve, de a PDF-előállítás nem sikerült: " +
                                                PdfErrNoOutput(PathToUtf8(out / (name + ".mjk.pdf")))}));
  ASSERT_FALSE(events.shown.empty());
  // The last status line names the list's PDF and not the field book's.
  EXPECT_NE(events.shown.back().find(" (+ koordináta jegyzék PDF)"), std::string::npos) << events.shown.back();
  EXPECT_EQ(events.shown.back().find("jegyzőkönyv PDF"), std::string::npos) << events.shown.back();
}

TEST_F(ReportJobTest, ExportWritesTheChosenOutputsAndCountsEachFailure) {
  const TGeneratedReport report = GenerateKnown(false);
  const std::string name = report.Project.Name;
  TExportChoices all;
  // Every optional output except the KMZ; the built-in documents ask for no PDF.
  all.SavePointsToDXF = all.ZipProject = all.ExportImages = all.ExportGisPolygons = true;
  all.ExportGeoPackage = all.ExportLandXml = all.ExportGeoEasy = true;

  const fs::path out = dir.path() / "out";
  fs::create_directories(out);
  events.shown.clear();
  TExportOutcome outcome = ExportReport(report, source, out.string(), all, TReportConfig(), events);
  EXPECT_TRUE(outcome.Ran);
  EXPECT_TRUE(outcome.DocumentsWritten);
  EXPECT_EQ(outcome.OptionalFailures, 0);
  EXPECT_FALSE(outcome.Aborted);
  // The built-in .md and .txt documents, then one file per chosen output; each Shapefile is
  // checked by one of its files.
  for (const std::string file :
       {".mjk.md", ".pnt.txt", ".cad.dxf", ".zip", "_poligon.shp", "_pont.dbf", ".gpkg", ".xml", ".coo", ".geo"})
    EXPECT_TRUE(FileExists(out / (name + file))) << file;
  EXPECT_TRUE(fs::is_directory(out / (name + "_Images")));
  const std::string written = "Exportálva: " + name + ".mjk.md és " + name + ".pnt.txt és " + name + ".cad.dxf";
  // The ZIP and the images each announce themselves while running; the ZIP's own status names the
  // documents and the DXF written so far with the archive's path, and the final line lists
  // everything written.
  EXPECT_EQ(events.shown, (std::vector<std::string>{
                              "S:A teljes projekt zip-elése folyamatban...",
                              "S:" + written + ", " + (out / (name + ".zip")).string(),
                              "S:Képek (Images) exportálása folyamatban...",
                              "S:" + written + " és a képek (Images) és a GIS poligonok (Shapefile) és " + name +
                                  ".gpkg és " + name + ".xml és " + name + ".coo és " + name + ".geo",
                          }));
  // Every SetBusy(true) was matched, and the depth never went below zero.
  EXPECT_EQ(events.busyDepth, 0);
  EXPECT_FALSE(events.unbalanced);

  // The project folder gone: the ZIP and the photos fail, each said and
  // counted; the rest is still written.
  fs::remove_all(report.Project.Path);
  const fs::path again = dir.path() / "again";
  fs::create_directories(again);
  events.shown.clear();
  outcome = ExportReport(report, source, again.string(), all, TReportConfig(), events);
  EXPECT_TRUE(outcome.DocumentsWritten);
  // Two failures, the ZIP and the images, each with its message and a note in the status line.
  EXPECT_EQ(outcome.OptionalFailures, 2);
  EXPECT_FALSE(outcome.Aborted);
  EXPECT_TRUE(FileExists(again / (name + ".cad.dxf")));
  EXPECT_EQ(events.shown,
            (std::vector<std::string>{
                "S:A teljes projekt zip-elése folyamatban...",
                "M:A jegyzőkönyv és a koordináta jegyzék elmentve, de a teljes projekt zip-elése nem sikerült (a "
                "projektmappa nem érhető el).",
                "S:" + written + " (a projekt zip-elése nem sikerült).",
                "S:Képek (Images) exportálása folyamatban...",
                "M:A jegyzőkönyv és a koordináta jegyzék elmentve, de a képek (Images) exportálása nem sikerült (a "
                "projektmappa nem érhető el).",
                "S:" + written + " és " + name + ".gpkg és " + name + ".xml és " + name + ".coo és " + name + ".geo",
            }));
  EXPECT_EQ(events.busyDepth, 0);
}

TEST_F(ReportJobTest, ExportWritesTheKmzAndThePrjAsTheSettingsSay) {
  const TGeneratedReport report = GenerateKnown(true);
  const std::string name = report.Project.Name;
  TExportChoices choices;
  choices.ExportKmz = choices.ExportGisPolygons = true;
  // The same report is exported twice, with and without the EOV projection setting.
  for (const bool eov : {true, false}) {
    SCOPED_TRACE(eov);
    TReportConfig settings;
    settings.WriteEovProjection = eov;
    const fs::path out = dir.path() / (eov ? "eov" : "other");
    fs::create_directories(out);
    events.shown.clear();
    const TExportOutcome outcome = ExportReport(report, source, out.string(), choices, settings, events);
    EXPECT_EQ(outcome.OptionalFailures, 0);
    EXPECT_TRUE(FileExists(out / (name + ".kmz")));
    // Both Shapefiles get their .prj only when WriteEovProjection is set; the KMZ is written
    // either way.
    EXPECT_EQ(FileExists(out / (name + "_poligon.prj")), eov);
    EXPECT_EQ(FileExists(out / (name + "_pont.prj")), eov);
    ASSERT_FALSE(events.shown.empty());
    // The polygons and their points have EOV coordinates only: they are placed
    // through the fit, which the status line reports.
    const std::string& last = events.shown.back();
    EXPECT_NE(last.find(" és a GIS poligonok (Shapefile) és " + name + ".kmz ide: "), std::string::npos) << last;
    EXPECT_NE(last.find(". KMZ: az EOV-ban ismert elemek illesztéssel átszámítva ("), std::string::npos) << last;
  }
}

// Outputs that cannot be written (a folder stands where each file should go):
// each failure is told after what was saved and counted, and the export goes
// on with the next output.
TEST_F(ReportJobTest, EachFailedOutputIsToldAndTheRestIsWritten) {
  const TGeneratedReport report = GenerateKnown(true);
  const std::string name = report.Project.Name;
  TExportChoices all;
  all.SavePointsToDXF = all.ZipProject = all.ExportImages = all.ExportGisPolygons = all.ExportKmz = true;
  all.ExportGeoPackage = all.ExportLandXml = all.ExportGeoEasy = true;
  const fs::path out = dir.path() / "blocked";
  // A non-empty folder at each of six files' paths, so nothing can be written there; the ZIP and
  // the images are left free.
  for (const std::string blocked : {".cad.dxf", "_poligon.shp", ".kmz", ".gpkg", ".xml", ".geo"})
    fs::create_directories(out / (name + blocked) / "x");
  events.shown.clear();
  const TExportOutcome outcome = ExportReport(report, source, out.string(), all, TReportConfig(), events);
  EXPECT_TRUE(outcome.DocumentsWritten);
  // Six blocked outputs give six failures, while the ZIP and the images still succeed.
  EXPECT_EQ(outcome.OptionalFailures, 6);
  EXPECT_FALSE(outcome.Aborted);
  EXPECT_TRUE(FileExists(out / (name + ".zip")));
  EXPECT_TRUE(fs::is_directory(out / (name + "_Images")));
  const std::string written = "Exportálva: " + name + ".mjk.md és " + name + ".pnt.txt";
  const std::string saved = "M:A jegyzőkönyv és a koordináta jegyzék elmentve, de ";
  // Each failure is told as it happens, in export order, the DXF's before the ZIP starts; the
  // final status line names only what was written.
  const std::vector<std::string> starts = {
      saved + "a DXF fájl előállítása nem sikerült: ",
      "S:A teljes projekt zip-elése folyamatban...",
      "S:" + written + ", " + (out / (name + ".zip")).string(),
      "S:Képek (Images) exportálása folyamatban...",
      saved + "a GIS poligonok Shapefile exportja nem sikerült: ",
      saved + "a Google Earth (KMZ) exportja nem sikerült: ",
      saved + "a GeoPackage exportja nem sikerült: ",
      saved + "a LandXML exportja nem sikerült: ",
      saved + "a GeoEasy exportja nem sikerült: ",
      "S:" + written + " és a képek (Images)",
  };
  ASSERT_EQ(events.shown.size(), starts.size());
  // Only each line's start is compared, as a failure message ends with the error's own text, which
  // the test does not fix.
  for (size_t i = 0; i < starts.size(); ++i) EXPECT_EQ(events.shown[i].rfind(starts[i], 0), 0u) << events.shown[i];
  EXPECT_EQ(events.busyDepth, 0);
}

// Counts the queries of the drawing tables that run while it lives, in any
// connection the program opens.
class DrawingQueryCounter {
 public:
  // Static, since the trace callback gets no pointer to this object; the constructor zeroes both
  // counts.
  static inline int gisPolygonQueries = 0;
  static inline int cadEntityQueries = 0;

  DrawingQueryCounter() {
    gisPolygonQueries = cadEntityQueries = 0;
    // Registers OnOpen for every connection opened from now on in the process; connections opened
    // earlier are not traced.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&OnOpen));
  }
  // Unregisters OnOpen, so later tests open connections without the trace.
  ~DrawingQueryCounter() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&OnOpen)); }
  DrawingQueryCounter(const DrawingQueryCounter&) = delete;
  DrawingQueryCounter& operator=(const DrawingQueryCounter&) = delete;

 private:
  static int OnOpen(sqlite3* db, const char**, const sqlite3_api_routines*) {
    // With SQLITE_TRACE_STMT, OnStatement is called as a statement starts running, with the
    // statement as its third argument.
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &OnStatement, nullptr);
    return SQLITE_OK;
  }
  static int OnStatement(unsigned, void*, void* statement, void*) {
    const std::string_view sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    // Any statement whose SQL text reads from the table counts, whatever the rest of the query.
    if (sql.find("FROM GisPolygonEntityTable_1") != std::string_view::npos) ++gisPolygonQueries;
    if (sql.find("FROM CadEntityTable") != std::string_view::npos) ++cadEntityQueries;
    return 0;
  }
};

// Everything that needs the database's drawing at once: the plan in both
// documents, the polygon points in the list, the DXF, the Shapefiles and the
// KMZ. The generation reads the drawing tables once and the export once more,
// so the export shows the database as it is when the export runs.
TEST_F(ReportJobTest, GenerationAndExportReadTheDrawingOnceEach) {
  const TSampleProject& full = Sample(TSampleProjectKind::Full);
  config.SetVitel(full.ReceiverSerial, "V-5");
  const TGenerateOptions options = WholeDrawingOptions();
  TProjectInputs inputs = Gather(full);

  // Made after Gather, so connections opened while gathering are not counted.
  DrawingQueryCounter counter;
  TGenerateResult result = GenerateReport(std::move(inputs), config, prompt, events, options);
  ASSERT_TRUE(result.Report) << result.Stop.Message;
  // One read of each drawing table serves both plans and the polygon points.
  EXPECT_EQ(DrawingQueryCounter::gisPolygonQueries, 1);
  EXPECT_EQ(DrawingQueryCounter::cadEntityQueries, 1);

  // The PDF copies are the browser's business, not the drawing's.
  result.Report->FieldbookMakePdf = result.Report->PointsListMakePdf = false;
  // The outputs that need the drawing, DXF, Shapefiles, KMZ and GeoPackage, with the ZIP and the
  // images alongside.
  TExportChoices all;
  all.SavePointsToDXF = all.ZipProject = all.ExportImages = all.ExportGisPolygons = all.ExportKmz = true;
  all.ExportGeoPackage = true;
  const fs::path out = dir.path() / "out";
  fs::create_directories(out);
  const TExportOutcome outcome = ExportReport(*result.Report, source, out.string(), all, TReportConfig(), events);
  EXPECT_EQ(outcome.OptionalFailures, 0);
  // The export reads each table once more instead of reusing the generation's drawing: one more
  // query each.
  EXPECT_EQ(DrawingQueryCounter::gisPolygonQueries, 2);
  EXPECT_EQ(DrawingQueryCounter::cadEntityQueries, 2);
}

}  // namespace
}  // namespace velmaro

namespace velmaro {
namespace {

TEST(GenerationSummary, EndsWithTheQualityWarning) {
  struct Case {
    const char* what;
    bool identified;
    std::string warnings;
    int64_t breaches, failedPairs;
    const char* expected;
  };
  const Case cases[] = {
      {"nothing beyond", true, "", 0, 0, "P: 3 pont, műszer S (VITEL V)."},
      {"points beyond", true, "", 2, 0, "P: 3 pont, műszer S (VITEL V). FIGYELEM: 2 pont túllépi a tűréshatárokat."},
      {"pairs beyond", true, "", 0, 1,
       "P: 3 pont, műszer S (VITEL V). FIGYELEM: 1 ismételt vagy ellenőrző mérés eltérése nagyobb a megengedettnél."},
      {"both, after the other warnings", true, " FIGYELEM: más.", 4, 2,
       "P: 3 pont, műszer S (VITEL V). FIGYELEM: más. FIGYELEM: 4 pont túllépi a tűréshatárokat, 2 ismételt vagy "
       "ellenőrző mérés eltérése nagyobb a megengedettnél."},
      {"unknown instrument", false, "", 1, 0,
       "FIGYELEM: nem sikerült azonosítani a műszert a surveydata.db alapján. FIGYELEM: 1 pont túllépi a "
       "tűréshatárokat."},
      {"unknown instrument, nothing to add", false, "", 0, 0, ""},
  };
  // The summary reads "<name>: <points> pont, műszer <serial> (VITEL <vitel>).", then the report's
  // own warnings, then one quality warning joining both counts; an unknown instrument replaces the
  // opening with its warning, and with nothing more to say the summary is empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TGeneratedReport r;
    r.Project.Name = "P";
    r.ReportPointCount = 3;
    r.Serial = "S";
    r.Vitel = "V";
    r.Identified = c.identified;
    r.Warnings = c.warnings;
    r.BreachCount = c.breaches;
    r.FailedComparisonCount = c.failedPairs;
    EXPECT_EQ(GenerationSummary(r), c.expected);
  }
}

TEST(SkippedRepeatsWarning, NamesTheFirstTenRepeats) {
  EXPECT_EQ(SkippedRepeatsWarning({}), "");
  EXPECT_EQ(SkippedRepeatsWarning({{"MC", 8}}),
            " FIGYELEM: 1 ismételt mérésnek nincs használható koordinátája, ezért nem váltotta fel az előző mérést: MC "
            "(8. mérés).");
  // Control characters in a point name come out as "?" in the warning.
  EXPECT_EQ(SkippedRepeatsWarning({{"A\x1b]0;x\x07", 2}, {"B", 5}}),
            " FIGYELEM: 2 ismételt mérésnek nincs használható koordinátája, ezért nem váltotta fel az előző mérést: "
            "A?]0;x? (2. mérés), B (5. mérés).");
  std::vector<TSkippedRepeat> many;
  // Twelve repeats: the count says 12, the first ten are named and the other two are summed up as
  // "és még 2".
  for (int i = 1; i <= 12; ++i) many.push_back({"P" + std::to_string(i), i});
  const std::string text = SkippedRepeatsWarning(many);
  EXPECT_NE(text.find(" 12 ismételt mérésnek"), std::string::npos);
  EXPECT_NE(text.find("P10 (10. mérés) és még 2."), std::string::npos) << text;
  EXPECT_EQ(text.find("P11"), std::string::npos);
}

}  // namespace
}  // namespace velmaro
