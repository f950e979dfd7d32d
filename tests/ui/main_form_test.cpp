/*
 * Drives TMainForm through a FakeView that records statuses, messages and prompts and answers the
 * form's questions from preset fields. Each test sets view fields, calls the form's handlers and
 * then checks both the view and the files written to disk. MainFormTest builds a fresh program
 * folder and export folder inside a TempDir for every test. Form() creates the form lazily and
 * runs FormCreate once, so files a test writes under programDir before its first Form() call are
 * what start-up reads. view.pendingEvents lets a test run calls in the middle of a generation or
 * export to check that they are refused while the job runs.
 */
#include "ui/main_form.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/file_io.hpp"
#include "sample/sample_workspace.hpp"
#include "sources/file_source.hpp"
#include "sources/companion_client.hpp"
#include "support/program_folder.hpp"
#include "support/temp_dir.hpp"
#include "ui/fake_view.hpp"

namespace velmaro {
namespace {

using test::FakeView;
using test::TempDir;

// The program folder of a test: the shipped templates and point types, and a
// private place for the ini file.
class MainFormTest : public ::testing::Test {
 protected:
  // Runs before each test, so every test gets a freshly made program folder and an empty export
  // folder; the form itself is only made by Form().
  void SetUp() override {
    programDir = dir.path() / "program";
    test::MakeProgramFolder(programDir);
    exportDir = dir.path() / "export";
    fs::create_directories(exportDir);
  }

  // Creates the form on first use and keeps it in form, so later calls return the same instance. A
  // test that resets form gets a new form with a fresh FormCreate, which reads the ini file again.
  // The view is shared by all these instances, so its recorded vectors keep growing unless a test
  // clears them.
  TMainForm& Form() {
    if (!form) {
      form = std::make_unique<TMainForm>(view, programDir.string());
      form->FormCreate();
    }
    return *form;
  }

  // Loads a source and selects the project with the given display name.
  void Select(const fs::path& source, const std::string& displayName) {
    Form().LoadProjects(MakeLocalSource(source.string()));
    // Indexes form->Projects rather than the folder order, because the form's list order decides
    // which index the selection handler refers to.
    for (size_t i = 0; i < form->Projects.size(); ++i)
      if (form->Projects[i].DisplayName == displayName) {
        form->lvProjectsSelectItem(static_cast<int32_t>(i), true);
        return;
      }
    // FAIL() returns only from this helper, so the calling test goes on and its later generation
    // sees no selected project.
    FAIL() << "no project " << displayName;
  }

  // A single project folder with a hand-written raw file.
  fs::path WriteProject(const std::string& name, const std::string& raw, bool withRaw = true) {
    // Every project goes under dir/single/<name>, so calls with the same name share one folder and
    // later writes overwrite earlier ones; the raw file is named after the project inside Data.
    fs::path folder = dir.path() / "single" / name;
    fs::create_directories(folder / "Data");
    // With withRaw false, Data stays empty so a test can place other files there instead.
    if (withRaw) WriteFileAtomic(folder / "Data" / (name + ".raw"), raw);
    return folder;
  }

  fs::path WriteTemplate(const std::string& fileName, const std::string& text) {
    fs::path path = dir.path() / fileName;
    WriteFileAtomic(path, text);
    return path;
  }

  // Chooses templates as the user does: in the boxes and in the settings, so a
  // settings reload during the generation keeps them.
  static void UseTemplates(TMainForm& f, FakeView& v, const std::string& fieldbook, const std::string& points) {
    // An empty string on either side means no configured template, and the generation then uses
    // the built-in one from the program folder.
    f.Config.FieldbookTemplate = fieldbook;
    f.Config.PointsListTemplate = points;
    v.fieldbookTemplate = fieldbook;
    v.pointsTemplate = points;
  }

  TempDir dir;
  fs::path programDir, exportDir;
  FakeView view;
  std::unique_ptr<TMainForm> form;
};

// A minimal raw file with one GS point, PN1 at N 5000.000 and E 6000.000, and an EP record at
// 10:15:00. Tests look for the 5000.000 northing in the points list and for 08:15:00 in the
// fieldbook.
constexpr const char* kOnePointRaw =
    "JB,NMjob,DT26-06-2023\r\n"
    "--Antenna:Desc=,True=1.800\r\n"
    "EP,TM10:15:00.000,LA47.1,LN19.1,HT150.0\r\n"
    "HCBS,BSNMbase_KECS,BSWB47.0,BSWL19.0,BSWH100.0\r\n"
    "GS,PN1,N 5000.000,E 6000.000,EL 100.0,--101\r\n";

// A fieldbook template whose first line joins the instrument type, serial and VITEL value with
// '|', followed by one line per point; tests compare that first line to see what the prompt answer
// set.
constexpr const char* kInstrumentTemplate =
    "{{InstrumentType}}|{{InstrumentSerial}}|{{VitelLicense}}\r\n{{#POINTS}}\r\n{{PName}} "
    "{{UtcTime}}\r\n{{/POINTS}}\r\n";

TEST_F(MainFormTest, GeneratesAndExportsASampleProject) {
  TSampleOptions options;
  options.OutDir = dir.path() / "ws";
  options.Points = 30;
  TSampleWorkspace ws = GenerateSampleWorkspace(options);
  // The first sample project is the full kind, with a receiver serial and raw data.
  const TSampleProject& full = ws.Projects[0];
  ASSERT_EQ(full.Kind, TSampleProjectKind::Full);

  // Registering the VITEL value for the receiver serial before generating is what makes the prompt
  // unnecessary, checked just below.
  Form().Config.SetVitel(full.ReceiverSerial, "V-77");
  Select(ws.Root, full.DisplayName);
  EXPECT_TRUE(view.generateEnabled);
  ASSERT_TRUE(form->btnGenerateClick());

  EXPECT_TRUE(view.prompts.empty()) << "a known serial needs no prompt";
  EXPECT_TRUE(view.messages.empty());
  EXPECT_TRUE(view.exportEnabled);
  // busy goes up on SetBusy(true) and down on SetBusy(false), so zero means every busy start was
  // matched by an end.
  EXPECT_EQ(view.busy, 0);
  EXPECT_EQ(form->LastProjectName, full.Name);
  EXPECT_EQ(form->FieldbookExt, "md");
  EXPECT_EQ(form->PointsListExt, "txt");
  // The expected status uses the point count the form reports rather than the 30 generated points,
  // so the check holds whatever number of points the report keeps.
  EXPECT_EQ(view.LastStatus(), full.Name + ": " + std::to_string(form->LastReportPointCount) + " pont, műszer " +
                                   full.ReceiverSerial + " (VITEL V-77). FIGYELEM: 1 pont túllépi a tűréshatárokat.");
  EXPECT_NE(view.fieldbookPreview.find(full.Name), std::string::npos);
  EXPECT_NE(view.fieldbookPreview.find("V-77"), std::string::npos);

  view.exportFolder = exportDir.string();
  TExportOutcome outcome = form->btnExportClick();
  EXPECT_TRUE(outcome.DocumentsWritten);
  // Exported names are the project name plus the .mjk and .pnt infixes and the extensions the
  // generation chose, here md and txt.
  const fs::path fieldbook = exportDir / (full.Name + ".mjk.md");
  const fs::path points = exportDir / (full.Name + ".pnt.txt");
  ASSERT_TRUE(FileExists(fieldbook));
  ASSERT_TRUE(FileExists(points));
  const std::string bytes = ReadFileBytes(fieldbook);
  // The file must end in CR LF, contain no two LF bytes in a row, and start without a UTF-8
  // byte-order mark.
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  EXPECT_EQ(bytes.find("\n\n"), std::string::npos) << "every line ends with CR LF";
  EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF") << "no byte-order mark";
  EXPECT_EQ(view.LastStatus(),
            "Exportálva: " + full.Name + ".mjk.md és " + full.Name + ".pnt.txt ide: " + exportDir.string());

  // Exporting again overwrites; with the ZIP box ticked the status has no folder part.
  view.choices.ZipProject = true;
  // ExportTo is given the folder directly, without the chooser; with ZipProject on, the status is
  // checked to carry no folder part.
  form->ExportTo(exportDir.string());
  EXPECT_EQ(view.LastStatus().find(" ide: "), std::string::npos);
}

// Events dispatched in the middle of a generation or an export (a device scan
// that ends, an activation, a click waiting in the queue) find the job
// running and change nothing under it.
TEST_F(MainFormTest, NothingReplacesTheSourceWhileAJobRuns) {
  TSampleOptions options;
  options.OutDir = dir.path() / "ws";
  options.Points = 10;
  TSampleWorkspace ws = GenerateSampleWorkspace(options);
  const TSampleProject& full = ws.Projects[0];
  // A second project in another folder, so a LoadProjects that got through from inside the job
  // would visibly change Source and Projects.
  const fs::path other = WriteProject("masik", kOnePointRaw);
  Form().Config.SetVitel(full.ReceiverSerial, "V-1");
  Select(ws.Root, full.DisplayName);
  // Snapshots taken before the job and compared after it, to show that nothing replaced the source
  // or reordered the list.
  const TProjectInfoArray listed = form->Projects;
  const std::string sourcePath = form->Source.LocalPath;

  // Collects the outcome of every reentrant call over all hook runs: success flags are OR-ed so a
  // single success anywhere shows, while running is AND-ed so a single call outside a job shows.
  struct {
    int calls = 0;
    bool running = true, loaded = false, generated = false, activated = false;
    TExportOutcome exported;
  } seen;
  // Runs from ProcessPendingEvents during the generation and from ChooseExportFolder during the
  // export. Each run tries a source load, a generation, an activation, a column sort, an export
  // and a network connect, all of which must be refused while the job runs.
  view.pendingEvents = [&] {
    ++seen.calls;
    seen.running = seen.running && form->JobRunning();
    seen.loaded = seen.loaded || form->LoadProjects(MakeLocalSource(other.string()));
    seen.generated = seen.generated || form->btnGenerateClick();
    seen.activated = seen.activated || form->FormActivate(false, "");
    // A name sort would reorder Projects; the name-by-name comparison after the job shows it did
    // not.
    form->lvProjectsColumnClick(0);
    seen.exported = form->ExportTo(exportDir.string());
    EXPECT_FALSE(form->ConnectNetwork("127.0.0.1:1", true));
  };
  ASSERT_TRUE(form->btnGenerateClick());
  view.exportFolder = exportDir.string();
  view.choices.ZipProject = true;
  EXPECT_TRUE(form->btnExportClick().DocumentsWritten);
  // Cleared before the final LoadProjects so that call runs without the hook.
  view.pendingEvents = nullptr;

  // At least one run from the generation and one from the export.
  EXPECT_GE(seen.calls, 2) << "the generation and the export each let events run";
  EXPECT_TRUE(seen.running);
  EXPECT_FALSE(seen.loaded);
  EXPECT_FALSE(seen.generated);
  EXPECT_FALSE(seen.activated);
  EXPECT_FALSE(seen.exported.DocumentsWritten);
  EXPECT_TRUE(view.messages.empty());
  EXPECT_FALSE(form->JobRunning());
  EXPECT_EQ(form->Source.LocalPath, sourcePath);
  ASSERT_EQ(form->Projects.size(), listed.size());
  for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(form->Projects[i].Name, listed[i].Name);
  EXPECT_EQ(form->LastProjectName, full.Name);
  // The zip exists, so the outer export finished even though the inner ExportTo was refused.
  EXPECT_TRUE(FileExists(exportDir / (full.Name + ".zip")));
  // Once the job is over the same calls act again.
  EXPECT_TRUE(form->LoadProjects(MakeLocalSource(other.string())));
}

TEST_F(MainFormTest, ProjectWithoutRawDataCannotBeGenerated) {
  TSampleOptions options;
  options.OutDir = dir.path() / "ws";
  options.Points = 10;
  TSampleWorkspace ws = GenerateSampleWorkspace(options);
  const TSampleProject* dbOnly = nullptr;
  // Keeps the last database-only project found in the sample workspace.
  for (const auto& p : ws.Projects)
    if (p.Kind == TSampleProjectKind::DatabaseOnly) dbOnly = &p;
  ASSERT_NE(dbOnly, nullptr);
  Select(ws.Root, dbOnly->DisplayName);
  // Selecting it leaves Generate disabled and the status names the missing raw data, before any
  // click.
  EXPECT_FALSE(view.generateEnabled);
  EXPECT_EQ(view.LastStatus(), "Ehhez a projekthez nincs .raw/.rw5 adat.");
  // A double click runs the generation anyway.
  EXPECT_FALSE(form->btnGenerateClick());
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0], "Ehhez a projekthez nem található .raw/.rw5 fájl, nem lehet jegyzőkönyvet gyártani.");
  EXPECT_FALSE(view.exportEnabled);
  // The refused generation shows one message, keeps export disabled and leaves the busy count
  // balanced.
  EXPECT_EQ(view.busy, 0);
}

TEST_F(MainFormTest, OnlyAnRw5FileEndsInTheGeneralError) {
  // The only raw data is an .rw5 file holding a single line; the generation fails and reaches the
  // general error message and a status starting with "Hiba: ".
  fs::path folder = WriteProject("csak_rw5", "", false);
  WriteFileAtomic(folder / "Data" / "csak_rw5.rw5", "GPS,PN1,x\r\n");
  Select(folder, "csak_rw5");
  EXPECT_FALSE(form->btnGenerateClick());
  ASSERT_EQ(view.messages.size(), 1u);
  // rfind(prefix, 0) == 0 checks that the message starts with the prefix; the rest carries the
  // underlying error text.
  EXPECT_EQ(view.messages[0].rfind("Hiba a jegyzőkönyv előállítása közben: ", 0), 0u) << view.messages[0];
  EXPECT_EQ(view.LastStatus().rfind("Hiba: ", 0), 0u);
  EXPECT_EQ(view.fieldbookPageShown, 2);  // at start-up and after the error
}

TEST_F(MainFormTest, InstrumentPromptAnswers) {
  // Each case is what the instrument prompt returns: whether it was confirmed, the typed serial
  // and the VITEL value; expectedHeader is the first fieldbook line rendered from
  // kInstrumentTemplate.
  struct Case {
    const char* name;
    bool confirmed;
    const char* serial;
    const char* expectedHeader;
    bool summary;
  } cases[] = {
      {"serial of eight", true, "12345678", "1234|12345678|V1", true},
      {"serial of three", true, "ABC", "(ismeretlen)|ABC|V1", true},
      {"cancelled", false, "", "(ismeretlen)|(ismeretlen)|(ismeretlen)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its own view and form so prompts and messages start empty; all cases share
    // programDir and therefore the same ini file, which earlier cases write.
    FakeView caseView;
    TMainForm caseForm(caseView, programDir.string());
    caseForm.FormCreate();
    UseTemplates(caseForm, caseView, WriteTemplate("jk.txt.tpl", kInstrumentTemplate).string(), "");
    // A cancelled answer carries an empty serial and an empty VITEL value.
    caseView.promptAnswer = {c.confirmed, c.serial, c.confirmed ? "V1" : ""};
    caseForm.LoadProjects(MakeLocalSource(WriteProject("p1", kOnePointRaw).string()));
    caseForm.lvProjectsSelectItem(0, true);
    ASSERT_TRUE(caseForm.btnGenerateClick());
    ASSERT_EQ(caseView.prompts.size(), 1u);
    EXPECT_EQ(caseView.prompts[0], "") << "no database, nothing to guess";
    EXPECT_EQ(caseForm.FieldbookText.substr(0, caseForm.FieldbookText.find("\r\n")), c.expectedHeader);
    EXPECT_NE(caseForm.FieldbookText.find("1 08:15:00"), std::string::npos) << "UTC two hours earlier";
    if (c.summary) {
      EXPECT_EQ(caseView.LastStatus(), std::string("p1: 1 pont, műszer ") + c.serial + " (VITEL V1).");
      EXPECT_NE(caseForm.Config.VitelBySerial.Find(c.serial), nullptr);
      // The new instrument reached the ini file.
      TReportConfig saved;
      // Reading the ini file into a new TReportConfig shows the answer reached disk, not only
      // caseForm.Config.
      saved.LoadFromFile(caseForm.ConfigFilePath);
      ASSERT_NE(saved.VitelBySerial.Find(c.serial), nullptr);
      EXPECT_EQ(*saved.VitelBySerial.Find(c.serial), "V1");
    } else {
      // Without a confirmed instrument the status is only the unidentified-instrument warning,
      // with no summary.
      EXPECT_EQ(caseView.LastStatus(), "FIGYELEM: nem sikerült azonosítani a műszert a surveydata.db alapján.");
    }
  }
}

TEST_F(MainFormTest, UnreadableDatabaseKeepsTheDocumentsAndSaysSo) {
  const std::string warning =
      " FIGYELEM: a projekt adatbázisa (surveydata.db) nem olvasható, a dokumentumok az adatbázis pontjai nélkül, "
      "csak a nyers mérési fájlból készültek.";
  // warned is false only when there is no database file at all: a text file, an empty file or 5000
  // junk bytes are each reported as unreadable.
  struct Case {
    const char* name;
    std::optional<std::string> database;  // nullopt: no database file at all
    bool confirmed;
    bool warned;
  } cases[] = {
      {"no database", std::nullopt, true, false},
      {"text instead of a database", std::string("not a database\r\n"), true, true},
      {"no bytes", std::string(), true, true},
      {"damaged, prompt cancelled", std::string(5000, '\x5A'), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeView caseView;
    TMainForm caseForm(caseView, programDir.string());
    caseForm.FormCreate();
    // A cancelled answer has an empty serial and VITEL value, as in the prompt test.
    caseView.promptAnswer = {c.confirmed, c.confirmed ? "SER1" : "", c.confirmed ? "V1" : ""};
    const fs::path folder = WriteProject("p1", kOnePointRaw);
    // The p1 folder persists from the previous case, so any database written then is removed
    // before this case writes its own.
    fs::remove(folder / "surveydata.db");
    if (c.database) WriteFileAtomic(folder / "surveydata.db", *c.database);
    caseForm.LoadProjects(MakeLocalSource(folder.string()));
    caseForm.lvProjectsSelectItem(0, true);
    ASSERT_TRUE(caseForm.btnGenerateClick()) << "the documents are still made";
    EXPECT_TRUE(caseView.messages.empty());
    // The points list still holds the raw file's northing, so the raw data alone produced the
    // documents.
    EXPECT_NE(caseForm.PointsListText.find("5000.000"), std::string::npos);
    const std::string start = c.confirmed ? std::string("p1: 1 pont, műszer SER1 (VITEL V1).")
                                          : std::string(
                                                "FIGYELEM: nem sikerült azonosítani a műszert a "
                                                "surveydata.db alapján.");
    // The unreadable-database warning is appended after the instrument part of the status, which
    // is either the summary or the unidentified-instrument warning.
    EXPECT_EQ(caseView.LastStatus(), c.warned ? start + warning : start);
  }
}

TEST_F(MainFormTest, ConfiguredTemplateThatHasGoneIsReplacedAndNamed) {
  const fs::path folder = WriteProject("p1", kOnePointRaw);
  view.promptAnswer = {true, "SER1", "V1"};
  // A fieldbook path that does not exist and, for the points list, an existing folder rather than
  // a file; both fall back to the built-in templates, and the status names each configured path.
  const std::string gone = (dir.path() / "eltunt.html.tpl").string();
  const std::string aFolder = dir.path().string();
  UseTemplates(Form(), view, gone, aFolder);
  Select(folder, "p1");
  ASSERT_TRUE(form->btnGenerateClick());
  EXPECT_TRUE(view.messages.empty());
  // The built-in fieldbook gives md and the built-in points list gives txt.
  EXPECT_EQ(form->FieldbookExt, "md") << "the built-in template was used";
  EXPECT_EQ(form->PointsListExt, "txt");
  EXPECT_EQ(view.LastStatus(),
            "p1: 1 pont, műszer SER1 (VITEL V1). FIGYELEM: a beállított jegyzőkönyv sablon nem "
            "található (" +
                gone +
                "), ezért a beépített sablonnal készült. FIGYELEM: a beállított koordináta "
                "jegyzék sablon nem található (" +
                aFolder + "), ezért a beépített sablonnal készült.");
}

// Limits of the settings file that are not used are named in the status line
// after the generation, also after the new instrument was saved and the
// settings read back.
TEST_F(MainFormTest, UnusedTolerancesAreNamedAfterGeneration) {
  // Written before the first Form() call so FormCreate reads it. MaxPDOP has trailing text and
  // MinSatellites is rejected, so both fall back to defaults; MaxHRMS is accepted and is not named
  // in the status.
  WriteFileAtomic(programDir / "Velmaro_Survey_Report.ini",
                  "[TOLERANCES]\r\nMaxPDOP=1.5;comment\r\nMinSatellites=99999\r\nMaxHRMS=0.02\r\n");
  const fs::path folder = WriteProject("p1", kOnePointRaw);
  view.promptAnswer = {true, "SER1", "V1"};
  Select(folder, "p1");
  ASSERT_TRUE(form->btnGenerateClick());
  // The rejected MaxPDOP leaves the default value in the loaded config.
  EXPECT_EQ(form->Config.Tolerances.MaxPDOP, TQualityLimits{}.MaxPDOP);
  // Each rejected key is listed with its text as written in the file and the default used instead.
  EXPECT_EQ(view.LastStatus(),
            "p1: 1 pont, műszer SER1 (VITEL V1). FIGYELEM: a beállításfájl [TOLERANCES] részében érvénytelen "
            "tűréshatár áll, ezért az alapértelmezett érték érvényes: MaxPDOP=\"1.5;comment\" (helyette 4.0), "
            "MinSatellites=\"99999\" (helyette 5).");
}

TEST_F(MainFormTest, RawFileWithoutPointsNeedsNoPrompt) {
  UseTemplates(Form(), view, WriteTemplate("jk.txt.tpl", kInstrumentTemplate).string(), "");
  // Only a job line and no points: no prompt is shown and the header stays on the placeholders.
  fs::path folder = WriteProject("ures", "JB,NMjob,DT26-06-2023\r\n");
  Select(folder, "ures");
  ASSERT_TRUE(form->btnGenerateClick());
  EXPECT_TRUE(view.prompts.empty());
  EXPECT_EQ(form->FieldbookText.substr(0, form->FieldbookText.find("\r\n")), "(ismeretlen)|(ismeretlen)|(ismeretlen)");
  // The summary shows 0 points and the placeholder for both the serial and the VITEL value.
  EXPECT_EQ(view.LastStatus(), "ures: 0 pont, műszer (ismeretlen) (VITEL (ismeretlen)).");
}

TEST_F(MainFormTest, RenderFailuresKeepThePreviousResults) {
  fs::path folder = WriteProject("p1", kOnePointRaw);
  view.promptAnswer = {true, "SER1", "V1"};
  Select(folder, "p1");
  ASSERT_TRUE(form->btnGenerateClick());
  // The first good fieldbook; each failing generation below must leave FieldbookText as it was.
  const std::string previous = form->FieldbookText;

  // A chosen template without a point block.
  UseTemplates(*form, view, WriteTemplate("rossz.md.tpl", "csak fejléc {{ProjectName}}\r\n").string(), "");
  EXPECT_FALSE(form->btnGenerateClick());
  EXPECT_EQ(view.messages.back(),
            "Nem sikerült előállítani a jegyzőkönyvet: A sablon nem tartalmaz érvényes {{#POINTS}}...{{/POINTS}} "
            "blokkot.");
  EXPECT_EQ(view.LastStatus(), "Hiba: A sablon nem tartalmaz érvényes {{#POINTS}}...{{/POINTS}} blokkot.");
  EXPECT_EQ(form->FieldbookText, previous);

  // The coordinate list fails the same way, with its own message.
  UseTemplates(*form, view, "", WriteTemplate("rossz.txt.tpl", "nincs blokk\r\n").string());
  EXPECT_FALSE(form->btnGenerateClick());
  EXPECT_EQ(view.messages.back().rfind("Nem sikerült előállítani a koordináta jegyzéket: ", 0), 0u);
  EXPECT_EQ(form->FieldbookText, previous);

  // A missing built-in template is reported with its path.
  UseTemplates(*form, view, "", "");
  // With both choices empty, removing the built-in fieldbook template from the program folder
  // makes the fallback itself fail; the message starts with the not-found text followed by the
  // path.
  fs::remove(programDir / "Templates" / "fieldbook_default.md.tpl");
  EXPECT_FALSE(form->btnGenerateClick());
  EXPECT_EQ(view.messages.back().rfind("Nem sikerült előállítani a jegyzőkönyvet: Nem található a jegyzőkönyv "
                                       "sablonfájl: ",
                                       0),
            0u)
      << view.messages.back();
}

TEST_F(MainFormTest, HtmlTemplateSavesUnderItsOwnExtension) {
  fs::path folder = WriteProject("Tarnok2023", kOnePointRaw);
  view.promptAnswer = {true, "SER1", "V1"};
  // The template file name ends in .html.tpl, so FieldbookExt becomes html and the export writes
  // Tarnok2023.mjk.html, while the built-in points list stays txt.
  UseTemplates(
      Form(), view,
      WriteTemplate("jk.html.tpl", "<p>{{ProjectName}}</p>\r\n{{#POINTS}}\r\n<i>{{PName}}</i>\r\n{{/POINTS}}\r\n")
          .string(),
      "");
  Select(folder, "Tarnok2023");
  ASSERT_TRUE(form->btnGenerateClick());
  EXPECT_EQ(form->FieldbookExt, "html");
  form->ExportTo(exportDir.string());
  EXPECT_TRUE(FileExists(exportDir / "Tarnok2023.mjk.html"));
  EXPECT_TRUE(FileExists(exportDir / "Tarnok2023.pnt.txt"));
}

TEST_F(MainFormTest, ExportNeedsAnExistingLocalFolder) {
  fs::path folder = WriteProject("p1", kOnePointRaw);
  view.promptAnswer = {true, "SER1", "V1"};
  Select(folder, "p1");
  // Nothing happens before the first generation or when the chooser is cancelled.
  EXPECT_FALSE(form->btnExportClick().Ran);
  ASSERT_TRUE(form->btnGenerateClick());
  // reset makes ChooseExportFolder return nullopt, as a cancelled chooser does, so nothing runs.
  view.exportFolder.reset();
  EXPECT_FALSE(form->btnExportClick().Ran);
  // A folder that does not exist: no documents are written and the message asks for a local
  // folder.
  view.exportFolder = (dir.path() / "nincs").string();
  TExportOutcome outcome = form->btnExportClick();
  EXPECT_FALSE(outcome.DocumentsWritten);
  EXPECT_EQ(view.messages.back(),
            "A kiválasztott célmappa nem érhető el helyi útvonalként (pl. közvetlenül az USB-eszközre még nem lehet "
            "visszaírni). Válassz egy helyi mappát az exportáláshoz.");
}

// A project whose name the list shows can be exported, however long: output
// names that would pass the file system's limit share one shortened stem, and
// the status line says so.
TEST_F(MainFormTest, LongProjectNamesAreExported) {
#ifdef _WIN32
  GTEST_SKIP() << "the project folders' paths pass 260 characters, which Windows only takes with its long-path "
                  "setting (wine has none); the names themselves are checked by the other systems' run and by "
                  "ProjectArchive.NamesNearTheLengthLimit";
#endif
  // Each length gets its own project folder named with that many 'L' characters and its own output
  // folder, so the two runs do not see each other's files.
  for (const size_t length : {size_t{240}, size_t{250}}) {
    SCOPED_TRACE(length);
    const std::string name(length, 'L');
    const fs::path folder = WriteProject(name, kOnePointRaw);
    fs::create_directories(folder / "Images");
    WriteFileAtomic(folder / "Images" / "a.png", "png");
    view.promptAnswer = {true, "SER1", "V1"};
    Select(folder, name);
    ASSERT_TRUE(form->btnGenerateClick());

    const fs::path out = exportDir / std::to_string(length);
    fs::create_directories(out);
    // DXF, ZIP and images are ticked while the GIS boxes stay off.
    view.choices.SavePointsToDXF = true;
    view.choices.ZipProject = true;
    view.choices.ExportImages = true;
    const TExportOutcome outcome = form->ExportTo(out.string());
    EXPECT_TRUE(outcome.DocumentsWritten);
    EXPECT_FALSE(outcome.Aborted);
    EXPECT_EQ(outcome.OptionalFailures, 0);
    // The stream text uses front() and is only evaluated when the check fails, that is, when
    // messages is not empty.
    EXPECT_TRUE(view.messages.empty()) << view.messages.front();

    // shortened compares the name plus the _poligon.shp suffix against kMaxFileNameBytes; the
    // expected names use the stem from FitFileNameStem only in that case.
    const bool shortened = length + std::string("_poligon.shp").size() > kMaxFileNameBytes;
    const std::string stem = shortened ? FitFileNameStem(name, std::string("_poligon.shp").size()) : name;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // The sorted listing must be exactly these five entries; no .shp file appears because the GIS
    // boxes are off, yet the stem is still fitted to that suffix.
    EXPECT_EQ(names, (std::vector<std::string>{stem + ".cad.dxf", stem + ".mjk.md", stem + ".pnt.txt", stem + ".zip",
                                               stem + "_Images"}));
    EXPECT_TRUE(FileExists(out / (stem + "_Images") / "a.png"));
    // The too-long-name warning must appear exactly when the stem was shortened, and then it names
    // the stem.
    const bool warned = view.LastStatus().find("FIGYELEM: a projekt neve túl hosszú fájlnévnek") != std::string::npos;
    EXPECT_EQ(warned, shortened) << view.LastStatus();
    if (shortened) {
      EXPECT_NE(view.LastStatus().find(stem), std::string::npos);
    }
    // Cleared so the next length starts with no messages, since the view is shared by both runs.
    view.messages.clear();
  }
}

TEST_F(MainFormTest, ProjectListSortsAndSelects) {
  TSampleOptions options;
  options.OutDir = dir.path() / "ws";
  options.Points = 5;
  TSampleWorkspace ws = GenerateSampleWorkspace(options);
  Form().LoadProjects(MakeLocalSource(ws.Root.string()));
  // The sample workspace gives three projects.
  EXPECT_EQ(view.LastStatus(), "3 projekt található.");
  ASSERT_EQ(view.rows.size(), 3u);
  // Freshly loaded rows come newest first by Modified.
  for (size_t i = 1; i < view.rows.size(); ++i) EXPECT_GE(view.rows[i - 1].Modified, view.rows[i].Modified);

  // The first click on column 0 sorts by name ascending and the second reverses it;
  // CompareProjects is checked on each adjacent pair.
  form->lvProjectsColumnClick(0);  // name, ascending
  EXPECT_FALSE(form->SortDescending);
  for (size_t i = 1; i < form->Projects.size(); ++i)
    EXPECT_LE(TMainForm::CompareProjects(form->Projects[i - 1], form->Projects[i], 0), 0);
  form->lvProjectsColumnClick(0);  // name, descending
  EXPECT_TRUE(form->SortDescending);
  for (size_t i = 1; i < form->Projects.size(); ++i)
    EXPECT_GE(TMainForm::CompareProjects(form->Projects[i - 1], form->Projects[i], 0), 0);
  // Nothing was selected after loading and sorting, so Generate stays off and the index is -1.
  EXPECT_FALSE(view.generateEnabled);
  EXPECT_EQ(form->SelectedProjectIndex, -1);
}

TEST(CompareProjects, NamesIgnoreAsciiCaseAndShorterComesFirst) {
  TProjectInfo a, b;
  struct Case {
    const char* x;
    const char* y;
    int sign;
  } cases[] = {{"abc", "ABC", 0}, {"ab", "abc", -1}, {"b", "A", 1}, {"_", "a", 1}, {"Ő", "O", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.x) + " vs " + c.y);
    a.DisplayName = c.x;
    b.DisplayName = c.y;
    int r = TMainForm::CompareProjects(a, b, 0);
    // Only the sign of r is compared, so any positive or negative magnitude is accepted.
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
  }
  a.Modified = 0;
  b.Modified = 1;
  // Column 1 compares Modified and column 2 HasRawFile with false first; column 3 gives 0 for
  // these two although their names, Modified and HasRawFile all differ.
  EXPECT_LT(TMainForm::CompareProjects(a, b, 1), 0);
  a.HasRawFile = false;
  b.HasRawFile = true;
  EXPECT_LT(TMainForm::CompareProjects(a, b, 2), 0);
  EXPECT_EQ(TMainForm::CompareProjects(a, b, 3), 0);
}

TEST_F(MainFormTest, NewestProjectWithRawDataIsTheLikelyPick) {
  const auto project = [](const char* name, double modified, bool raw) {
    TProjectInfo p;
    p.DisplayName = name;
    p.Modified = modified;
    p.HasRawFile = raw;
    return p;
  };
  // With no projects the result is -1.
  EXPECT_EQ(Form().NewestProjectWithRawData(), -1);
  // a is the newest but has no raw data; c and d tie at 4 and are both newer than b.
  Form().Projects = {project("a", 5, false), project("b", 3, true), project("c", 4, true), project("d", 4, true)};
  EXPECT_EQ(Form().NewestProjectWithRawData(), 2);  // the newest with raw data; of two as new, the first
  Form().Projects = {project("a", 5, false)};
  EXPECT_EQ(Form().NewestProjectWithRawData(), -1);
}

// The operator name is saved with its surrounding spaces trimmed.
TEST_F(MainFormTest, SavingSettingsMergesTheVitelGrid) {
  view.settings.Operator = "  Kovács Péter  ";
  // Serial and VITEL cells are trimmed, the row with an empty serial is dropped, and a repeated
  // serial keeps its first position with its last value, so A1 ends as 3 before B2.
  view.settings.VitelRows = {{"A1", "1"}, {"", "x"}, {" B2 ", " 2 "}, {"A1", "3"}};
  view.settings.InsertScale = 2.5;
  view.settings.WriteEovProjection = false;
  Form().btnSaveSettingsClick();
  EXPECT_EQ(view.LastStatus(), "Beállítások elmentve: " + form->ConfigFilePath);
  TReportConfig saved;
  saved.LoadFromFile(form->ConfigFilePath);
  EXPECT_EQ(saved.Operator, "Kovács Péter");
  ASSERT_EQ(saved.VitelBySerial.Count(), 2u);
  EXPECT_EQ(saved.VitelBySerial.Entries()[0], std::make_pair(std::string("A1"), std::string("3")));
  EXPECT_EQ(saved.VitelBySerial.Entries()[1], std::make_pair(std::string("B2"), std::string("2")));
  EXPECT_DOUBLE_EQ(saved.InsertScale, 2.5);
  EXPECT_FALSE(saved.WriteEovProjection);
  // The saved value is also applied to the form's own Config.
  EXPECT_FALSE(form->Config.WriteEovProjection);
}

// The KMZ box is remembered on closing like the other export boxes.
TEST_F(MainFormTest, KmzChoiceIsSavedWithTheOtherExportBoxes) {
  view.choices.ExportKmz = true;
  Form().SaveControlsToConfig();
  TReportConfig saved;
  saved.LoadFromFile(form->ConfigFilePath);
  EXPECT_TRUE(saved.ExportKmz);
  // WriteEovProjection was not touched and reads back true.
  EXPECT_TRUE(saved.WriteEovProjection);
}

// Every export box, the further formats of the settings page among them, is
// remembered both on closing and by "Beállítások mentése", each under its own key.
TEST_F(MainFormTest, EveryExportChoiceIsSavedOnClosingAndWithTheSettings) {
  using TChoice = bool TExportChoices::*;
  using TSetting = bool TReportConfig::*;
  // Member-pointer pairs tie each view box to its config key, so one loop can tick a single box
  // and check that exactly that key reads back true.
  const std::pair<TChoice, TSetting> boxes[] = {
      {&TExportChoices::ZipProject, &TReportConfig::ZipProject},
      {&TExportChoices::SavePointsToDXF, &TReportConfig::SavePointsToDXF},
      {&TExportChoices::ExportImages, &TReportConfig::ExportImages},
      {&TExportChoices::ExportGisPolygons, &TReportConfig::ExportGisPolygons},
      {&TExportChoices::ExportGisPolygonPoints, &TReportConfig::ExportGisPolygonPoints},
      {&TExportChoices::ExportKmz, &TReportConfig::ExportKmz},
      {&TExportChoices::ExportGeoPackage, &TReportConfig::ExportGeoPackage},
      {&TExportChoices::ExportLandXml, &TReportConfig::ExportLandXml},
      {&TExportChoices::ExportGeoEasy, &TReportConfig::ExportGeoEasy},
  };
  for (bool bySettingsPage : {false, true}) {
    for (const auto& [choice, setting] : boxes) {
      // Reset on every pass so only one box is ticked; the same ini file is rewritten each time.
      view.choices = TExportChoices{};
      view.choices.*choice = true;
      if (bySettingsPage)
        Form().btnSaveSettingsClick();
      else
        Form().SaveControlsToConfig();
      TReportConfig saved;
      saved.LoadFromFile(form->ConfigFilePath);
      // Every other key must read back false, so no box is saved under another box's key.
      for (const auto& [other, otherSetting] : boxes)
        EXPECT_EQ(saved.*otherSetting, otherSetting == setting) << bySettingsPage;
    }
  }
}

TEST_F(MainFormTest, SavingSettingsTakesTheTolerances) {
  // Spaces around the text and a decimal comma are accepted, giving 0.025.
  view.settings.Tolerances.Limits[0] = " 0,025 ";  // Max. HRMS
  view.settings.Tolerances.Limits[3] = "6";        // Min. műholdszám
  view.settings.Tolerances.FloatIsBreach = false;
  Form().btnSaveSettingsClick();
  EXPECT_TRUE(view.messages.empty());
  TReportConfig saved;
  saved.LoadFromFile(form->ConfigFilePath);
  TQualityLimits expected;
  expected.MaxHRMS = 0.025;
  expected.MinSatellites = 6;
  expected.FloatIsBreach = false;
  EXPECT_EQ(saved.Tolerances, expected);
  EXPECT_EQ(form->Config.Tolerances, expected);
  // The settings page is filled again after saving, so it shows the normalised texts.
  EXPECT_EQ(view.shownTolerances.Limits[0], "0.025");  // the page shows what was saved
  EXPECT_EQ(view.shownTolerances.Limits[3], "6");
  EXPECT_FALSE(view.shownTolerances.FloatIsBreach);
}

TEST_F(MainFormTest, AnInvalidToleranceSavesNothing) {
  // Each case types one invalid limit; the save then shows exactly one message, does not apply the
  // operator change and writes no ini file.
  const struct {
    size_t box;
    const char* typed;
    const char* message;
  } cases[] = {
      {0, "abc",
       "Nem sikerült elmenteni a beállításokat: A(z) \"Max. HRMS (m)\" tűréshatár értéke érvénytelen: \"abc\". "
       "0-nál nagyobb számot (pl. 0.030) adj meg."},
      {4, "2.5",
       "Nem sikerült elmenteni a beállításokat: A(z) \"Min. epochszám\" tűréshatár értéke érvénytelen: \"2.5\". "
       "0 és 999 közötti egész számot adj meg."},
      {7, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    test::FakeView caseView;
    TMainForm caseForm(caseView, PathToUtf8(programDir));
    caseForm.FormCreate();
    caseView.settings.Operator = "Új név";
    caseView.settings.Tolerances.Limits[c.box] = c.typed;
    caseForm.btnSaveSettingsClick();
    ASSERT_EQ(caseView.messages.size(), 1u);
    if (*c.message) {
      EXPECT_EQ(caseView.messages[0], c.message);
    }
    EXPECT_EQ(caseForm.Config.Operator, "");
    // FormCreate writes no ini file, so its absence shows the failed save wrote nothing.
    EXPECT_FALSE(FileExists(caseForm.ConfigFilePath));
  }
}

// An installed program reads its templates from its data folder and keeps
// the ini file and the note of the last folder in the user's settings folder.
TEST_F(MainFormTest, SettingsKeptApartFromTheDataFolder) {
  const fs::path settingsDir = dir.path() / "settings";
  fs::create_directories(settingsDir);
  WriteFileAtomic(settingsDir / "Velmaro_Survey_Report.ini", "[Velmaro_Survey_Report]\r\nOperator=Kovács Anna\r\n");
  // The third argument is the settings folder: the ini file and the last-folder note go there,
  // while templates still come from programDir.
  TMainForm apart(view, programDir.string(), settingsDir.string());
  apart.FormCreate();
  EXPECT_EQ(apart.ConfigFilePath, (settingsDir / "Velmaro_Survey_Report.ini").string());
  EXPECT_EQ(apart.Config.Operator, "Kovács Anna");

  view.settings.Operator = "Szabó Béla";
  apart.btnSaveSettingsClick();
  TReportConfig saved;
  saved.LoadFromFile(PathToUtf8(settingsDir / "Velmaro_Survey_Report.ini"));
  EXPECT_EQ(saved.Operator, "Szabó Béla");

  TSampleOptions options;
  options.OutDir = dir.path() / "ws";
  options.Points = 5;
  const TSampleWorkspace ws = GenerateSampleWorkspace(options);
  // Loads the workspace and records the folder in the lastfolder file in the settings folder.
  apart.BrowseChosenPath(PathToUtf8(ws.Root));
  EXPECT_FALSE(apart.Projects.empty());
  EXPECT_TRUE(FileExists(settingsDir / "Velmaro_Survey_Report.lastfolder.txt"));
  EXPECT_FALSE(FileExists(programDir / "Velmaro_Survey_Report.ini"));
  EXPECT_FALSE(FileExists(programDir / "Velmaro_Survey_Report.lastfolder.txt"));

  // The generation finds the built-in templates in the data folder.
  apart.Config.SetVitel(ws.Projects[0].ReceiverSerial, "V-1");
  // Selects by display name as Select does, but on this separate form.
  for (size_t i = 0; i < apart.Projects.size(); ++i)
    if (apart.Projects[i].DisplayName == ws.Projects[0].DisplayName)
      apart.lvProjectsSelectItem(static_cast<int32_t>(i), true);
  ASSERT_TRUE(apart.btnGenerateClick());
  EXPECT_EQ(apart.FieldbookExt, "md");
}

TEST_F(MainFormTest, StartUpReportsAMissingSettingsFile) {
  // Only creates the form: the first status names the missing ini path, and ZipProject stays off.
  Form();
  ASSERT_FALSE(view.statuses.empty());
  EXPECT_EQ(view.statuses[0], "Nem található a beállítófájl: " + (programDir / "Velmaro_Survey_Report.ini").string());
  EXPECT_FALSE(form->Config.ZipProject);
}

TEST_F(MainFormTest, WifiAddressNeedsThisComputersAddressOnlyForALastMember) {
  const std::string noLocal =
      "Nem sikerült megállapítani ennek a gépnek a helyi IP-címét, ezért csak a teljes cím megadásával lehet "
      "csatlakozni (pl. 192.168.1.171).";
  // typed is the text of the address box and withMessages false is the silent reconnect.
  // localAsked counts calls to LocalIPv4Source, which is asked only when a last member is typed.
  const struct {
    const char* typed;
    bool withMessages;
    int localAsked;
    std::string message;
  } cases[] = {
      {"171", true, 1, noLocal},
      {"  171 ", true, 1, noLocal},
      {"171", false, 1, ""},  // the silent reconnect says nothing
      {"", true, 0, "Add meg a vezérlő IP-címének utolsó tagját."},
      // A full address is used as typed; nothing listens on this port.
      {"127.0.0.1:1", true, 0, CompanionUnreachableMessage("127.0.0.1", 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.typed << "\" with messages: " << c.withMessages);
    view.messages.clear();
    int asked = 0;
    // The stub returns an empty address, so a connect from a last member alone cannot form a full
    // address.
    Form().LocalIPv4Source = [&] {
      ++asked;
      return std::string();
    };
    // Set to 99 before each attempt and checked after it, so a failed connect stores nothing that
    // was typed.
    form->Config.LastOctet = "99";
    EXPECT_FALSE(form->ConnectNetwork(c.typed, c.withMessages));
    EXPECT_EQ(asked, c.localAsked);
    if (c.message.empty())
      EXPECT_TRUE(view.messages.empty());
    else
      EXPECT_EQ(view.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(form->Source.Kind, TFileSourceKind::None);
    EXPECT_EQ(form->Config.LastOctet, "99");
    // Each failed attempt leaves no source chosen and the busy count balanced.
    EXPECT_EQ(view.busy, 0);
  }
}

TEST_F(MainFormTest, ActivationWithoutASourceReconnectsOrScans) {
  const struct {
    const char* what;
    bool wifiPage;
    std::string octet;
    bool withSource;
    bool scan;
    int localAsked;
  } cases[] = {
      {"cable page", false, "171", false, true, 0},
      {"WiFi page with an address: silent reconnect, no scan", true, "171", false, false, 1},
      {"WiFi page without an address", true, "  ", false, true, 0},
      {"a source is already chosen", false, "", true, false, 0},
      {"a source is already chosen, WiFi page", true, "171", true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new form per case, so no source from an earlier case remains.
    form.reset();
    view.messages.clear();
    int asked = 0;
    Form().LocalIPv4Source = [&] {
      ++asked;
      return std::string();
    };
    if (c.withSource) form->LoadProjects(MakeLocalSource(dir.path().string()));
    // The return value tells whether a scan started: on the cable page or on WiFi with a blank
    // address; WiFi with an address reconnects silently and asks for the local address once; a
    // chosen source stops both.
    EXPECT_EQ(form->FormActivate(c.wifiPage, c.octet), c.scan);
    EXPECT_EQ(asked, c.localAsked);
    EXPECT_TRUE(view.messages.empty());
  }
}

TEST_F(MainFormTest, ChangingToTheWifiPageReconnectsSilentlyOnlyWithAnAddress) {
  int asked = 0;
  Form().LocalIPv4Source = [&] {
    ++asked;
    return std::string();
  };
  // The cable page and WiFi with only spaces ask for no address; WiFi with a last member tries a
  // silent reconnect, which asks once and shows no message.
  form->pgConnectionChange(false, "171");
  form->pgConnectionChange(true, " ");
  EXPECT_EQ(asked, 0);
  form->pgConnectionChange(true, "171");
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(view.messages.empty());
}

TEST_F(MainFormTest, ClosingSavesPlacementPageAndControls) {
  Form();
  view.choices.ZipProject = true;
  view.choices.ExportGisPolygonPoints = true;
  view.fieldbookTemplate = "C:\\Sablonok\\jegyzőkönyv.tpl";
  // Closing maximised with the WiFi flag true; the rectangle is saved as left, top, width and
  // height.
  form->FormClose(TWindowShowState::Maximized, {30, 40, 1000, 700}, true);
  TReportConfig saved;
  saved.LoadFromFile(form->ConfigFilePath);
  EXPECT_TRUE(saved.WindowMaximized);
  EXPECT_EQ(saved.WindowLeft, 30);
  EXPECT_EQ(saved.WindowTop, 40);
  EXPECT_EQ(saved.WindowWidth, 1000);
  EXPECT_EQ(saved.WindowHeight, 700);
  EXPECT_TRUE(saved.LastModeWifi);
  EXPECT_TRUE(saved.ZipProject);
  EXPECT_FALSE(saved.SavePointsToDXF);
  EXPECT_TRUE(saved.ExportGisPolygonPoints);
  EXPECT_EQ(saved.FieldbookTemplate, "C:\\Sablonok\\jegyzőkönyv.tpl");

  // Closing minimised keeps the stored placement, and reopening restores it.
  TMainForm again(view, programDir.string());
  again.FormCreate();
  // Closing minimised keeps the rectangle and maximised flag of the first close, but saves
  // LastModeWifi as false.
  again.FormClose(TWindowShowState::Minimized, {0, 0, 10, 10}, false);
  TMainForm third(view, programDir.string());
  third.FormCreate();
  // Against a 1920 by 1080 area the stored rectangle and maximised flag come back unchanged.
  const auto placement = third.RestoreWindowPlacement({0, 0, 1920, 1080});
  ASSERT_TRUE(placement.has_value());
  EXPECT_EQ(*placement, (TWindowPlacement{{30, 40, 1000, 700}, true}));
  EXPECT_FALSE(third.Config.LastModeWifi);
}

}  // namespace
}  // namespace velmaro
