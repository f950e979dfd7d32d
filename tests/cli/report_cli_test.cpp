#include "cli/report_cli.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "cli/listed_names.hpp"
#include "common/file_io.hpp"
#include "common/text.hpp"
#include "platform/file_times.hpp"
#include "sample/companion_sim.hpp"
#include "sample/sample_workspace.hpp"
#include "sources/network_test_support.hpp"
#include "support/program_folder.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

// Every path is built below dir, so tests never share files.
class ReportCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RunReportCli gets this folder as the program's own location; later tests read and write the
    // ini file beside the program here.
    programDir = dir.path() / "program";
    test::MakeProgramFolder(programDir);
    TSampleOptions options;
    options.OutDir = dir.path() / "ws";
    options.Points = 12;
    ws = GenerateSampleWorkspace(options);
    // Only named, not made, so exports also cover writing into a folder that does not exist yet.
    outDir = dir.path() / "out";
    // Files fetched from a phone go to a work folder of this test's own, so
    // tests running side by side never share one.
    work.emplace(dir.path() / "temp");
  }

  int Run(std::vector<std::string> args) {
    // Both streams are emptied first, so each check sees only this run's output.
    out.str("");
    err.str("");
    // The final false runs as if not at a terminal, so an unknown instrument without --serial
    // counts as cancelled instead of waiting for input.
    return RunReportCli(args, out, err, programDir.string(), false);
  }

  // A run at a terminal, with `typed` as what the user types.
  int RunTyping(std::vector<std::string> args, const std::string& typed) {
    out.str("");
    err.str("");
    std::istringstream in(typed);
    // The same entry point with an input stream and true for a terminal, so the instrument prompt
    // reads the typed lines.
    return RunReportCli(args, in, out, err, programDir.string(), true);
  }

  const TSampleProject& ProjectOfKind(TSampleProjectKind kind) {
    for (const auto& p : ws.Projects)
      if (p.Kind == kind) return p;
    // Throwing fails the test that asked, instead of handing back a reference to nothing.
    throw std::runtime_error("no such sample project");
  }

  test::TempDir dir;
  fs::path programDir, outDir;
  TSampleWorkspace ws;
  std::ostringstream out, err;
  // Declared last, the work folder is destroyed before dir, whose folder holds it.
  std::optional<test::WorkEnv> work;
};

TEST_F(ReportCliTest, WrongUsageExitsWithTwo) {
  const std::string root = ws.Root.string();
  // Some runtime problems also count as wrong usage: a missing source folder, an address with no
  // host, a workspace of three projects with none named, and a project name that does not exist.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"nincs-ilyen"},
      {"list"},
      {"list", root, "extra"},
      {"export", root},                                 // no --out
      {"export", root, "--out"},                        // --out without a value
      {"export", root, "--out", "x", "--serial", "S"},  // --serial without --vitel
      {"export", root, "--out", "x", "--bogus"},
      {"list", (dir.path() / "missing").string()},
      {"list", "http://"},
      {"export", root, "--out", outDir.string()},  // three projects, none named
      {"export", root, "Nincs_ilyen", "--out", outDir.string()},
      {"export-all", root},                                       // no --out
      {"export-all", root, "Projekt", "--out", outDir.string()},  // takes no project
  };
  for (const auto& args : cases) {
    // The label shows the command and the last argument; an empty list has no args[0], hence
    // "(none)".
    SCOPED_TRACE(args.empty() ? "(none)" : args[0] + " ... " + args.back());
    EXPECT_EQ(Run(args), kExitUsage);
    EXPECT_FALSE(err.str().empty());
  }
  // Help is no error: it exits 0, and the text with its section on exit codes goes to standard
  // output.
  EXPECT_EQ(Run({"--help"}), kExitOk);
  EXPECT_NE(out.str().find("Kilépési kódok"), std::string::npos);
}

TEST_F(ReportCliTest, ListPrintsNameTimeAndRawData) {
  ASSERT_EQ(Run({"list", ws.Root.string()}), kExitOk);
  const std::string text = out.str();
  std::vector<std::string_view> lines = SplitLines(text);
  // One line per project, the project without raw data included.
  ASSERT_EQ(lines.size(), ws.Projects.size());
  for (std::string_view line : lines) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    // Each tab ends a field, and the text after the last tab is added after the loop, so a line
    // with two tabs yields three fields.
    for (size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t', start)) {
      fields.push_back(line.substr(start, tab - start));
      start = tab + 1;
    }
    fields.push_back(line.substr(start));
    ASSERT_EQ(fields.size(), 3u) << line;
    EXPECT_EQ(fields[1].size(), 19u) << "yyyy-mm-dd hh:nn:ss";
    // The third field says whether raw data exists: "van" or "nincs".
    EXPECT_TRUE(fields[2] == "van" || fields[2] == "nincs");
  }
  // The count goes to standard error, so standard output holds only the project lines.
  EXPECT_NE(err.str().find("3 projekt található."), std::string::npos);
}

TEST_F(ReportCliTest, ExportWritesTheDocumentsAndOptionalOutputs) {
  const TSampleProject& full = ProjectOfKind(TSampleProjectKind::Full);
  // The command picks the project by DisplayName, while the outputs are named after its Name.
  ASSERT_EQ(Run({"export", ws.Root.string(), full.DisplayName, "--out", outDir.string(), "--serial",
                 full.ReceiverSerial, "--vitel", "77", "--dxf", "--gis", "--zip"}),
            kExitOk)
      << err.str();
  EXPECT_TRUE(FileExists(outDir / (full.Name + ".mjk.md")));
  EXPECT_TRUE(FileExists(outDir / (full.Name + ".pnt.txt")));
  EXPECT_TRUE(FileExists(outDir / (full.Name + ".cad.dxf")));
  EXPECT_TRUE(FileExists(outDir / (full.Name + ".zip")));
  // The serial and licence given on the command line are stored as a new instrument, as
  // "serial=77" in the ini file beside the program.
  EXPECT_NE(err.str().find("Új műszer elmentve: " + full.ReceiverSerial + " (VITEL 77)."), std::string::npos);
  // The new instrument went into the ini file beside the program.
  EXPECT_NE(ReadFileBytes(programDir / "Velmaro_Survey_Report.ini").find(full.ReceiverSerial + "=77"),
            std::string::npos);
}

TEST_F(ReportCliTest, SingleProjectFolderNeedsNoName) {
  const TSampleProject& full = ProjectOfKind(TSampleProjectKind::Full);
  // The source is the project's own folder, so with one project there no name is needed.
  EXPECT_EQ(Run({"export", full.Folder.string(), "--out", outDir.string()}), kExitOk) << err.str();
  // Without --serial and without a terminal the prompt counts as cancelled.
  EXPECT_NE(err.str().find("FIGYELEM: nem sikerült azonosítani a műszert"), std::string::npos);
  EXPECT_TRUE(FileExists(outDir / (full.Name + ".mjk.md")));
}

// A limit of the settings file that is not used is named on standard error.
TEST_F(ReportCliTest, UnusedToleranceIsNamedOnStandardError) {
  // The value carries text after ";", which makes it invalid; the run still succeeds, the default
  // 4.0 applies, and the message quotes the whole value.
  WriteFileAtomic(programDir / "Velmaro_Survey_Report.ini", "[TOLERANCES]\r\nMaxPDOP=1.5;comment\r\n");
  const TSampleProject& full = ProjectOfKind(TSampleProjectKind::Full);
  EXPECT_EQ(Run({"export", full.Folder.string(), "--out", outDir.string()}), kExitOk) << err.str();
  EXPECT_NE(err.str().find("[TOLERANCES] részében érvénytelen tűréshatár áll, ezért az alapértelmezett érték "
                           "érvényes: MaxPDOP=\"1.5;comment\" (helyette 4.0)."),
            std::string::npos)
      << err.str();
}

// The program folder unzipped under an accented name, exporting into a folder
// that does not exist yet, also accented: the templates beside the program are
// found and the folder is made.
TEST_F(ReportCliTest, AccentedProgramAndOutputFolders) {
  // PathFromUtf8 gives the accented names the same meaning on every platform; the target is two
  // levels deep, so more than one missing folder must be made.
  const fs::path program = dir.path() / PathFromUtf8("Kicsomagolt ő mappa");
  test::MakeProgramFolder(program);
  const fs::path target = dir.path() / PathFromUtf8("Kimenet á") / PathFromUtf8("új");
  const TSampleProject& full = ProjectOfKind(TSampleProjectKind::Full);
  // RunReportCli is called directly because Run always passes the fixture's programDir.
  EXPECT_EQ(RunReportCli({"export", PathToUtf8(full.Folder), "--out", PathToUtf8(target)}, out, err,
                         PathToUtf8(program), false),
            kExitOk)
      << err.str();
  EXPECT_TRUE(FileExists(target / PathFromUtf8(full.Name + ".mjk.md")));
  EXPECT_TRUE(FileExists(target / PathFromUtf8(full.Name + ".pnt.txt")));
}

TEST_F(ReportCliTest, ProjectWithoutRawDataFails) {
  const TSampleProject& dbOnly = ProjectOfKind(TSampleProjectKind::DatabaseOnly);
  // Without raw data the documents cannot be made, so this is a failure (exit 1), not a partial
  // result.
  EXPECT_EQ(Run({"export", ws.Root.string(), dbOnly.DisplayName, "--out", outDir.string()}), kExitFailed);
}

TEST_F(ReportCliTest, AFailedOptionalOutputExitsWithThree) {
  const TSampleProject& full = ProjectOfKind(TSampleProjectKind::Full);
  // A folder where the DXF file should go makes that one step fail.
  fs::create_directories(outDir / (full.Name + ".cad.dxf") / "x");
  // A non-empty folder at the DXF file's path cannot be replaced by the file, so only that
  // optional output fails; the documents are still written and the message says so.
  EXPECT_EQ(Run({"export", ws.Root.string(), full.DisplayName, "--out", outDir.string(), "--dxf"}), kExitPartial);
  EXPECT_NE(err.str().find("A jegyzőkönyv és a koordináta jegyzék elmentve, de a DXF fájl előállítása nem sikerült: "),
            std::string::npos);
  EXPECT_TRUE(FileExists(outDir / (full.Name + ".mjk.md")));
}

TEST_F(ReportCliTest, CompanionAppAsSource) {
  TCompanionSimOptions options;
  options.Folder = ws.Root;
  options.Port = 0;
  TCompanionSim sim(options);
  ASSERT_TRUE(sim.Start());
  // The address is read back through BaseUrl after Start, not built from Port.
  const std::string url = sim.BaseUrl();
  ASSERT_EQ(Run({"list", url}), kExitOk) << err.str();
  const std::string listed = out.str();
  EXPECT_EQ(SplitLines(listed).size(), ws.Projects.size());
  // Over the network the count message names the WiFi route.
  EXPECT_NE(err.str().find("projekt található (hálózaton, WiFi-n keresztül)."), std::string::npos);

  const TSampleProject& full = ProjectOfKind(TSampleProjectKind::Full);
  ASSERT_EQ(Run({"export", url, full.DisplayName, "--out", outDir.string(), "--zip", "--images"}), kExitOk)
      << err.str();
  EXPECT_TRUE(FileExists(outDir / (full.Name + ".zip")));
  EXPECT_TRUE(FileExists(outDir / (full.Name + ".mjk.md")));
  // Stopping the simulator turns the same listing into a failure, so the error comes from the
  // unreachable address.
  sim.Stop();
  EXPECT_EQ(Run({"list", url}), kExitFailed);
  EXPECT_NE(err.str().find("Nem sikerült elérni"), std::string::npos);
}

// The projects with raw data, as export-all handles them.
std::vector<const TSampleProject*> WithRawData(const TSampleWorkspace& ws) {
  // Pointers into ws.Projects, valid while ws is unchanged.
  std::vector<const TSampleProject*> projects;
  for (const TSampleProject& p : ws.Projects)
    if (p.Kind != TSampleProjectKind::DatabaseOnly) projects.push_back(&p);
  return projects;
}

TEST_F(ReportCliTest, ExportAllWritesEachProjectIntoItsOwnFolder) {
  ASSERT_EQ(Run({"export-all", ws.Root.string(), "--out", outDir.string(), "--dxf", "--gis", "--kmz", "--gpkg",
                 "--landxml", "--geoeasy"}),
            kExitOk)
      << err.str();
  const auto projects = WithRawData(ws);
  // Two of the three sample projects have raw data.
  ASSERT_EQ(projects.size(), 2u);
  const std::string printed = out.str();
  const std::vector<std::string_view> lines = SplitLines(printed);
  // Every project gets a line, the skipped one too, and one summary line follows.
  ASSERT_EQ(lines.size(), ws.Projects.size() + 1) << printed;
  const TSampleProject& dbOnly = ProjectOfKind(TSampleProjectKind::DatabaseOnly);
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), EscapeListedName(dbOnly.DisplayName) + "\tkihagyva: nincs nyers adat"),
      lines.end());
  // A skipped project gets no folder at all.
  EXPECT_FALSE(fs::exists(outDir / PathFromUtf8(SafeFileNameComponent(dbOnly.DisplayName))));
  for (const TSampleProject* p : projects) {
    SCOPED_TRACE(p->DisplayName);
    EXPECT_NE(std::find(lines.begin(), lines.end(), EscapeListedName(p->DisplayName) + "\tkész"), lines.end());
    // Folders are named after the made-safe DisplayName, and the files inside after Name.
    const fs::path folder = outDir / PathFromUtf8(SafeFileNameComponent(p->DisplayName));
    for (const char* suffix :
         {".mjk.md", ".pnt.txt", ".cad.dxf", ".kmz", "_poligon.shp", "_poligon.prj", ".gpkg", ".xml", ".coo", ".geo"})
      EXPECT_TRUE(FileExists(folder / PathFromUtf8(p->Name + suffix))) << suffix;
  }
  // The summary counts the exported projects by outcome and the skipped ones apart.
  EXPECT_EQ(lines.back(), "Összesen 2 projekt: 2 kész, 0 részben, 0 hibás; 1 kihagyva (nincs nyers adat).");
}

TEST_F(ReportCliTest, ExportAllGoesOnAfterAFailureAndSaysSoInItsExitCode) {
  const TSampleProject& full = ProjectOfKind(TSampleProjectKind::Full);
  const TSampleProject& noRw5 = ProjectOfKind(TSampleProjectKind::NoRw5);
  const fs::path fullFolder = outDir / PathFromUtf8(SafeFileNameComponent(full.DisplayName));
  const fs::path otherFolder = outDir / PathFromUtf8(SafeFileNameComponent(noRw5.DisplayName));

  // The DXF of one project cannot be written: partly done, exit 3.
  fs::create_directories(fullFolder / PathFromUtf8(full.Name + ".cad.dxf") / "x");
  EXPECT_EQ(Run({"export-all", ws.Root.string(), "--out", outDir.string(), "--dxf"}), kExitPartial) << err.str();
  EXPECT_NE(out.str().find(EscapeListedName(full.DisplayName) + "\trészben: 1 választható kimenet nem készült el\n"),
            std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find(EscapeListedName(noRw5.DisplayName) + "\tkész\n"), std::string::npos) << out.str();
  // One partly done project and one done: the run as a whole is partial.
  EXPECT_NE(out.str().find("Összesen 2 projekt: 1 kész, 1 részben, 0 hibás; 1 kihagyva"), std::string::npos);

  // Its folder cannot be made at all (a file stands there): that project
  // fails, saying so, the other is still exported, exit 1.
  fs::remove_all(outDir);
  // Removing the whole output folder drops the first run's outputs, so the second run starts
  // clean.
  fs::create_directories(outDir);
  // A plain file where the project's folder belongs; the run must neither remove nor overwrite it.
  WriteFileAtomic(fullFolder, std::string("útban"));
  // One project failing outright gives exit 1 even though the other one was exported.
  EXPECT_EQ(Run({"export-all", ws.Root.string(), "--out", outDir.string()}), kExitFailed) << err.str();
  EXPECT_NE(out.str().find(EscapeListedName(full.DisplayName) +
                           "\thiba: a projekt mappájának helyén egy fájl áll, nem mappa: " + PathToUtf8(fullFolder)),
            std::string::npos)
      << out.str();
  EXPECT_EQ(test::ReadTestFile(fullFolder), "útban");
  EXPECT_TRUE(FileExists(otherFolder / PathFromUtf8(noRw5.Name + ".mjk.md")));
  EXPECT_NE(out.str().find("Összesen 2 projekt: 1 kész, 0 részben, 1 hibás; 1 kihagyva"), std::string::npos);
}

TEST_F(ReportCliTest, ExportAllFromTheCompanionApp) {
  TCompanionSimOptions options;
  options.Folder = ws.Root;
  options.Port = 0;
  TCompanionSim sim(options);
  ASSERT_TRUE(sim.Start());
  ASSERT_EQ(Run({"export-all", sim.BaseUrl(), "--out", outDir.string(), "--kmz", "--zip"}), kExitOk) << err.str();
  // Both projects with raw data are fetched from the phone and each exported into its own folder.
  for (const TSampleProject* p : WithRawData(ws)) {
    SCOPED_TRACE(p->DisplayName);
    const fs::path folder = outDir / PathFromUtf8(SafeFileNameComponent(p->DisplayName));
    for (const char* suffix : {".mjk.md", ".pnt.txt", ".kmz", ".zip"})
      EXPECT_TRUE(FileExists(folder / PathFromUtf8(p->Name + suffix))) << suffix;
  }
  EXPECT_NE(out.str().find("Összesen 2 projekt: 2 kész, 0 részben, 0 hibás; 1 kihagyva"), std::string::npos)
      << out.str();
  sim.Stop();
}

#ifndef _WIN32
// A phone's folder as the device layer reaches it (here through GIO, which
// serves a local folder under a file:// address the same way as an MTP one).
TEST_F(ReportCliTest, ExportAllFromADeviceFolder) {
  const std::string uri = "file://" + ws.Root.string();
  ASSERT_EQ(Run({"export-all", uri, "--out", outDir.string(), "--kmz"}), kExitOk) << err.str();
  for (const TSampleProject* p : WithRawData(ws)) {
    const fs::path folder = outDir / PathFromUtf8(SafeFileNameComponent(p->DisplayName));
    EXPECT_TRUE(FileExists(folder / PathFromUtf8(p->Name + ".kmz"))) << p->DisplayName;
  }
  EXPECT_NE(out.str().find("Összesen 2 projekt: 2 kész"), std::string::npos) << out.str() << err.str();
}
#endif

// The texts of the instrument prompt; both must appear on standard error.
constexpr const char* kPromptInfo =
    "A projektben egy olyan műszer szerepel, aminek a gyári száma még nincs elmentve. Ellenőrizd/javítsd a gyári "
    "számot, és add meg a hozzá tartozó VITEL licencet.";
constexpr const char* kPromptMessage = "Add meg a gyári számhoz tartozó VITEL licencet";

TEST_F(ReportCliTest, PromptAtTheTerminalKeepsAskingThenRecords) {
  const TSampleProject& full = ProjectOfKind(TSampleProjectKind::Full);
  // "SER9" corrects the serial, the two empty lines are asked again, and "77" is the licence that
  // completes the record.
  ASSERT_EQ(RunTyping({"export", ws.Root.string(), full.DisplayName, "--out", outDir.string()}, "SER9\n\n\n77\n"),
            kExitOk)
      << err.str();
  EXPECT_NE(err.str().find(kPromptInfo), std::string::npos);
  EXPECT_NE(err.str().find(kPromptMessage), std::string::npos);
  EXPECT_NE(err.str().find("Új műszer elmentve: SER9 (VITEL 77)."), std::string::npos) << err.str();

  // The end of the input is "Mégse": the documents are made without the instrument.
  fs::remove(programDir / "Velmaro_Survey_Report.ini");
  // Removing the ini file first makes the serial unknown again, so the prompt returns and meets a
  // single empty line and then the end of input.
  ASSERT_EQ(RunTyping({"export", ws.Root.string(), full.DisplayName, "--out", outDir.string()}, "\n"), kExitOk);
  EXPECT_NE(err.str().find("FIGYELEM: nem sikerült azonosítani a műszert"), std::string::npos) << err.str();
}

TEST_F(ReportCliTest, ExplicitTemplateThatCannotBeUsedFails) {
  const TSampleProject& full = ProjectOfKind(TSampleProjectKind::Full);
  // A path in the test folder that is never created.
  const std::string missing = (dir.path() / "nincs.md.tpl").string();
  const std::string folder = dir.path().string();
  struct Case {
    const char* option;
    std::string path;
    const char* expected;
  } cases[] = {
      {"--fieldbook-template", missing, "A megadott jegyzőkönyv sablon nem található: "},
      {"--fieldbook-template", folder, "A megadott jegyzőkönyv sablon egy mappa, nem sablonfájl: "},
      {"--points-template", missing, "A megadott koordináta jegyzék sablon nem található: "},
#ifndef _WIN32  // a device is no file on Windows
      {"--points-template", "/dev/null", "A megadott koordináta jegyzék sablon nem közönséges fájl: "},
#endif
      {"--points-template", "/proc/self/mem", "A megadott koordináta jegyzék sablon nem olvasható: "},
  };
  // Each template problem stops the run before anything is written: the message starts with the
  // expected text and names the path, and the output folder is never made.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.path);
    EXPECT_EQ(Run({"export", ws.Root.string(), full.DisplayName, "--out", outDir.string(), c.option, c.path}),
              kExitFailed);
    // rfind from position 0 can only match at the start, so this checks that the message begins
    // with the expected text.
    EXPECT_EQ(err.str().rfind(c.expected, 0), 0u) << err.str();
    EXPECT_NE(err.str().find(c.path), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(outDir)) << "nothing was written";
  }

  // A template of the settings file that has gone: the built-in one stands in, with a warning.
  WriteFileAtomic(programDir / "Velmaro_Survey_Report.ini", "[DEFAULTS]\r\nFieldbookTemplate=" + missing + "\r\n");
  EXPECT_EQ(Run({"export", ws.Root.string(), full.DisplayName, "--out", outDir.string()}), kExitOk) << err.str();
  EXPECT_NE(err.str().find("FIGYELEM: a beállított jegyzőkönyv sablon nem található (" + missing +
                           "), ezért a beépített sablonnal készült."),
            std::string::npos)
      << err.str();
  // The fallback to the built-in template still produces the fieldbook.
  EXPECT_TRUE(FileExists(outDir / (full.Name + ".mjk.md")));
}

TEST_F(ReportCliTest, EveryListedNameExportsAsPrinted) {
  const TSampleProject& full = ProjectOfKind(TSampleProjectKind::Full);
#ifdef _WIN32
  // Control characters and "\" are no part of a Windows file name.
  const std::vector<std::string> names = {"-rf", "--zip", "dash -- name"};
#else
  const std::vector<std::string> names = {"-rf", "--zip", "tab\there", "two\nlines", "back\\slash\\t", "cr\rname"};
#endif
  // Each copy is the full project under an awkward name, so listing and exporting it work end to
  // end.
  for (const std::string& name : names) fs::copy(full.Folder, ws.Root / "Project" / name, fs::copy_options::recursive);

  ASSERT_EQ(Run({"list", ws.Root.string()}), kExitOk) << err.str();
  const std::string listing = out.str();
  std::vector<std::string> listed;
  // The listed name is everything before the first tab.
  for (std::string_view line : SplitLines(listing)) listed.emplace_back(line.substr(0, line.find('\t')));
  EXPECT_EQ(listed.size(), ws.Projects.size() + names.size()) << "one line per project";
  for (const std::string& name : names) {
    SCOPED_TRACE(EscapeListedName(name));
    const std::string printed = EscapeListedName(name);
    EXPECT_NE(std::find(listed.begin(), listed.end(), printed), listed.end()) << listing;
    // The target folder is named after the escaped name, which holds no tabs or line breaks.
    const fs::path target = outDir / EscapeListedName(name);
    // "--" lets a printed name that starts with a dash stand as the project, and the escapes are
    // undone to find it.
    EXPECT_EQ(Run({"export", ws.Root.string(), "--out", target.string(), "--", printed}), kExitOk) << err.str();
    EXPECT_NE(err.str().find("Exportálva: "), std::string::npos) << err.str();
  }
  // Without "--" an option-like name is still taken for an option.
  EXPECT_EQ(Run({"export", ws.Root.string(), "-rf", "--out", outDir.string()}), kExitUsage);
  // "--" also ends the options before the source.
  EXPECT_EQ(Run({"list", "--", ws.Root.string()}), kExitOk);
}

#ifndef _WIN32  // a linked work folder; links need rights of their own on Windows
TEST_F(ReportCliTest, RefusedWorkFolderIsReportedAsSuch) {
  test::TempDir temp;
  fs::create_directories(temp.path() / "elsewhere");
  // The work folder the command line would use under temp is a link to another folder, which it
  // must refuse.
  fs::create_directory_symlink(temp.path() / "elsewhere", temp.path() / "Velmaro_Survey_Report");
  // env points the work folder of this test at temp.
  test::WorkEnv env(temp.path());
  TCompanionSimOptions options;
  options.Folder = ws.Root;
  options.Port = 0;
  TCompanionSim sim(options);
  ASSERT_TRUE(sim.Start());
  const TSampleProject& full = ProjectOfKind(TSampleProjectKind::Full);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list", sim.BaseUrl()},
        std::vector<std::string>{"export", sim.BaseUrl(), full.DisplayName, "--out", outDir.string()}}) {
    SCOPED_TRACE(args[0]);
    EXPECT_EQ(Run(args), kExitFailed);
    EXPECT_NE(err.str().find("A munkamappa nem használható, mert szimbolikus link: " +
                             (temp.path() / "Velmaro_Survey_Report").string()),
              std::string::npos)
        << err.str();
    // The refusal must not be reported as a missing project.
    EXPECT_EQ(err.str().find("Nincs ilyen projekt"), std::string::npos) << err.str();
  }
  // Nothing was written through the link.
  EXPECT_TRUE(fs::is_empty(temp.path() / "elsewhere"));
}
#endif

TEST_F(ReportCliTest, ListingOverTheCapIsAnError) {
  TCompanionSimOptions options;
  options.Folder = ws.Root;
  options.Port = 0;
  TCompanionSim sim(options);
  sim.SetOverride([](const std::string& route, const std::string& path) -> std::optional<TSimReply> {
    // Only the listing of the phone's "Project" folder is replaced, by a reply one byte over
    // kMaxJsonReplyBytes; nullopt leaves every other request to the simulator.
    if (route == "/list" && path == "Project")
      return test::Reply(200, "", "application/json", {}, kMaxJsonReplyBytes + 1);
    return std::nullopt;
  });
  ASSERT_TRUE(sim.Start());
  EXPECT_EQ(Run({"list", sim.BaseUrl()}), kExitFailed);
  // An oversized listing prints no projects and no zero count: it is an error, not an empty
  // result.
  EXPECT_TRUE(out.str().empty());
  EXPECT_NE(err.str().find("A telefon \"Project\" mappájának listája túl nagy"), std::string::npos) << err.str();
  EXPECT_EQ(err.str().find("0 projekt található"), std::string::npos) << err.str();
}

// Copies of the full sample project under other names, below "Project".
void CopyProject(const TSampleProject& from, const fs::path& root, const std::string& displayName) {
  // A display name with "/" becomes nested folders, e.g. "2024/site" is Project/2024/site, so the
  // parent folders are made first.
  const fs::path target = root / "Project" / PathFromUtf8(displayName);
  fs::create_directories(target.parent_path());
  fs::copy(from.Folder, target, fs::copy_options::recursive);
}

TEST_F(ReportCliTest, ExportAllKeepsProjectsApartThatWindowsTakesForOneName) {
  const TSampleProject& full = ProjectOfKind(TSampleProjectKind::Full);
#ifdef _WIN32
  // A Windows folder cannot hold both names; a phone can. The companion app
  // lists both, and the file system behind it serves each pair's one folder.
  for (const char* name : {"ÁRPÁD", "ŐZ tér"}) CopyProject(full, ws.Root, name);
  TCompanionSimOptions options;
  options.Folder = ws.Root;
  options.Port = 0;
  TCompanionSim sim(options);
  sim.SetOverride([](const std::string& route, const std::string& path) -> std::optional<TSimReply> {
    if (route != "/list" || path != "Project") return std::nullopt;
    // body holds only "[" until the first entry, so every entry but the first gets a leading
    // comma.
    std::string body = "[";
    for (const char* name : {"ÁRPÁD", "árpád", "ŐZ tér", "őz TÉR"})
      body +=
          std::string(body.size() > 1 ? "," : "") + "{\"name\":\"" + name + "\",\"isDir\":true,\"size\":0,\"mtime\":0}";
    TSimReply reply;
    reply.Body = body + "]";
    return reply;
  });
  ASSERT_TRUE(sim.Start());
  const std::string source = sim.BaseUrl();
  // The override lists just these four names.
  const int projects = 4;
#else
  for (const char* name : {"ÁRPÁD", "árpád", "ŐZ tér", "őz TÉR"}) CopyProject(full, ws.Root, name);
  const std::string source = ws.Root.string();
  // The four copies and the two sample projects with raw data.
  const int projects = 6;
#endif
  ASSERT_EQ(Run({"export-all", source, "--out", outDir.string(), "--kmz"}), kExitOk) << err.str();
  struct Case {
    const char* project;
    const char* folder;
  } cases[] = {{"ÁRPÁD", "ÁRPÁD"}, {"árpád", "árpád (2)"}, {"ŐZ tér", "ŐZ tér"}, {"őz TÉR", "őz TÉR (2)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    const fs::path folder = outDir / PathFromUtf8(c.folder);
    const std::string fieldbook = test::ReadTestFile(folder / PathFromUtf8(std::string(c.project) + ".mjk.md"));
    // Each fieldbook names the project it was made for, so the two of a pair did not overwrite
    // each other.
    EXPECT_NE(fieldbook.find(std::string("| Projekt | ") + c.project + " |"), std::string::npos);
    EXPECT_TRUE(FileExists(folder / PathFromUtf8(std::string(c.project) + ".kmz")));
    EXPECT_NE(out.str().find(std::string(c.project) + "\tkész\n"), std::string::npos) << out.str();
  }
  EXPECT_NE(out.str().find("Összesen " + IntToStr(projects) + " projekt: " + IntToStr(projects) + " kész"),
            std::string::npos)
      << out.str();
}

// Projects of equal times are listed by name, and each keeps its folder when
// the times change.
TEST_F(ReportCliTest, FoldersAndOrderDependOnNamesNotOnTimes) {
  const TSampleProject& full = ProjectOfKind(TSampleProjectKind::Full);
  const std::vector<std::string> names = {"zeta", "Alfa", "2024/site", "2024_site", "éj"};
  for (const std::string& name : names) CopyProject(full, ws.Root, name);
  // setTimes gives every copy the same time and then sets "2024/site" and "2024_site" apart; a
  // false result from SetModifiedTime means it succeeded.
  auto setTimes = [&](int64_t site, int64_t safeSite) {
    for (const std::string& name : names)
      ASSERT_FALSE(SetModifiedTime(ws.Root / "Project" / PathFromUtf8(name), {1714972089, 0}));
    ASSERT_FALSE(SetModifiedTime(ws.Root / "Project" / "2024" / "site", {site, 0}));
    ASSERT_FALSE(SetModifiedTime(ws.Root / "Project" / "2024_site", {safeSite, 0}));
  };
  setTimes(1714972089, 1714972089);
  ASSERT_EQ(Run({"list", ws.Root.string()}), kExitOk) << err.str();
  std::vector<std::string> listed;
  const std::string listing = out.str();
  for (std::string_view line : SplitLines(listing)) {
    const std::string name(line.substr(0, line.find('\t')));
    if (std::find(names.begin(), names.end(), name) != names.end()) listed.push_back(name);
  }
  // With equal times the order is by name, and the expected order matches comparing the UTF-8
  // bytes: "/" before "_", capitals before small letters, "é" after "z".
  EXPECT_EQ(listed, (std::vector<std::string>{"2024/site", "2024_site", "Alfa", "zeta", "éj"})) << listing;

  // The two time pairs lie an hour apart, once each way round, so folder ownership is checked for
  // either project being newer.
  for (const auto& [site, safeSite] : {std::pair<int64_t, int64_t>{1714972089, 1714975689}, {1714975689, 1714972089}}) {
    SCOPED_TRACE(site);
    setTimes(site, safeSite);
    ASSERT_EQ(Run({"export-all", ws.Root.string(), "--out", outDir.string()}), kExitOk) << err.str();
    // Each folder's ".velmaro-export" begins with the name of the project it belongs to; the real
    // "2024_site" keeps "2024_site" whichever copy is newer.
    EXPECT_NE(test::ReadTestFile(outDir / "2024_site" / ".velmaro-export").rfind("2024_site\n", 0), std::string::npos);
    EXPECT_NE(test::ReadTestFile(outDir / "2024_site (2)" / ".velmaro-export").rfind("2024/site\n", 0),
              std::string::npos);
  }
}

TEST_F(ReportCliTest, AnotherProjectsOutputsLeaveItsOldFolder) {
  const TSampleProject& full = ProjectOfKind(TSampleProjectKind::Full);
  CopyProject(full, ws.Root, "2024/site");
  CopyProject(full, ws.Root, "2024_site");
  // "2024/site" had the folder "2024_site" with a KMZ of its own...
  ASSERT_EQ(Run({"export-all", ws.Root.string(), "--out", outDir.string(), "--kmz"}), kExitOk) << err.str();
  const fs::path shared = outDir / "2024_site";
  // The marker now names "2024/site" as the folder's owner with three outputs, of which only
  // site.kmz and site_Images exist here.
  WriteFileAtomic(shared / ".velmaro-export", std::string("2024/site\nsite.kmz\nsite.mjk.md\nsite_Images\n"));
  WriteFileAtomic(shared / "site.kmz", std::string("a stale KMZ"));
  fs::create_directories(shared / "site_Images");
  WriteFileAtomic(shared / "site_Images" / "a.png", std::string("a stale photo"));
  // A file the marker does not list must survive.
  WriteFileAtomic(shared / "notes.txt", std::string("the user's own"));
  // ...and now the folder is "2024_site"'s: the other project's outputs go.
  ASSERT_EQ(Run({"export-all", ws.Root.string(), "--out", outDir.string()}), kExitOk) << err.str();
  EXPECT_FALSE(fs::exists(shared / "site.kmz"));
  EXPECT_FALSE(fs::exists(shared / "site_Images"));
  EXPECT_TRUE(FileExists(shared / "2024_site.mjk.md"));
  EXPECT_EQ(test::ReadTestFile(shared / "notes.txt"), "the user's own");
  // site.mjk.md was listed but never existed in this folder, so the warning counts two.
  EXPECT_NE(err.str().find("FIGYELEM: a mappából törölve a(z) 2024/site projekt korábbi exportjának 2 fájlja"),
            std::string::npos)
      << err.str();
}

TEST_F(ReportCliTest, NothingToExportIsAFailure) {
  const TSampleProject& dbOnly = ProjectOfKind(TSampleProjectKind::DatabaseOnly);
  const fs::path empty = dir.path() / "empty";
  // An empty "Project" folder and one holding only a database-only copy: neither has raw data.
  fs::create_directories(empty / "Project");
  const fs::path dbOnlyRoot = dir.path() / "dbonly";
  fs::create_directories(dbOnlyRoot / "Project");
  fs::copy(dbOnly.Folder, dbOnlyRoot / "Project" / "db", fs::copy_options::recursive);
  for (const fs::path& source : {empty, dbOnlyRoot}) {
    SCOPED_TRACE(source.string());
    EXPECT_EQ(Run({"export-all", source.string(), "--out", outDir.string()}), kExitFailed);
    EXPECT_NE(err.str().find("Nincs mit exportálni: a forrásban nincs nyers adatot (.raw/.rw5) tartalmazó projekt."),
              std::string::npos)
        << err.str();
  }
}

TEST_F(ReportCliTest, AFileInPlaceOfTheOutputFolderIsNamedAsSuch) {
  const TSampleProject& full = ProjectOfKind(TSampleProjectKind::Full);
  // A file where the output folder would go; both commands must leave it as it was.
  WriteFileAtomic(outDir, std::string("útban"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"export", ws.Root.string(), full.DisplayName, "--out", outDir.string()},
        std::vector<std::string>{"export-all", ws.Root.string(), "--out", outDir.string()}}) {
    SCOPED_TRACE(args[0]);
    EXPECT_EQ(Run(args), kExitFailed);
    EXPECT_NE(err.str().find("A célmappa helyén egy fájl áll, nem mappa: " + outDir.string()), std::string::npos)
        << err.str();
    EXPECT_EQ(test::ReadTestFile(outDir), "útban");
  }
}

// A link in the export folder never takes the outputs elsewhere: the project
// fails with a message that says why, and nothing changes where it leads.
TEST_F(ReportCliTest, LinksInTheExportFolderAreNotWrittenThrough) {
  const TSampleProject& full = ProjectOfKind(TSampleProjectKind::Full);
  const fs::path folder = outDir / PathFromUtf8(SafeFileNameComponent(full.DisplayName));
  const fs::path elsewhere = dir.path() / "elsewhere";
  struct Case {
    const char* what;
    fs::path link;
    bool toFolder;
    const char* message;
  } cases[] = {
      {"the project's folder", folder, true, "a projekt mappájának helyén szimbolikus link áll"},
      {"a document", folder / PathFromUtf8(full.Name + ".mjk.md"), false, "a projekt mappájában szimbolikus link áll"},
      {"the photos", folder / PathFromUtf8(full.Name + "_Images"), true, "a projekt mappájában szimbolikus link áll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from empty output and link-target folders, so the links of one case do not
    // reach the next.
    fs::remove_all(outDir);
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    fs::create_directories(c.link.parent_path());
    WriteFileAtomic(elsewhere / "kept.txt", std::string("kept"));
    std::error_code linked;
    // Directory links and file links are made by different calls; a failure is returned in linked
    // instead of thrown.
    if (c.toFolder)
      fs::create_directory_symlink(elsewhere, c.link, linked);
    else
      fs::create_symlink(elsewhere / "kept.txt", c.link, linked);
    // Windows lets only some users make links.
    if (linked) GTEST_SKIP() << "no link can be made here: " << linked.message();
    EXPECT_EQ(Run({"export-all", ws.Root.string(), "--out", outDir.string(), "--images", "--kmz"}), kExitFailed);
    EXPECT_NE(out.str().find(EscapeListedName(full.DisplayName) + "\thiba: " + c.message), std::string::npos)
        << out.str();
    EXPECT_EQ(test::FilesBelow(elsewhere), (std::vector<std::string>{"kept.txt"}));
    EXPECT_EQ(test::ReadTestFile(elsewhere / "kept.txt"), "kept");
  }
}

// An export folder inside the project: each run's archive holds the project
// alone, not the earlier runs' outputs.
TEST_F(ReportCliTest, ExportFolderInsideTheSourceStaysOutOfTheArchive) {
  const TSampleProject& full = ProjectOfKind(TSampleProjectKind::Full);
  // The output folder lies inside the project being exported.
  const fs::path target = full.Folder / "export";
  // Two runs, so the second archive would hold the first run's outputs if the export folder were
  // taken in.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(Run({"export-all", full.Folder.string(), "--out", target.string(), "--zip"}), kExitOk) << err.str();
  }
  int zipError = 0;
  // With a project folder as the source, export-all still makes one folder for the project, here
  // named from Name.
  const fs::path zip = target / PathFromUtf8(SafeFileNameComponent(full.Name)) / PathFromUtf8(full.Name + ".zip");
  zip_t* archive = zip_open(PathToUtf8(zip).c_str(), ZIP_RDONLY, &zipError);
  ASSERT_NE(archive, nullptr);
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const std::string name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    // No entry may lie below the export folder.
    EXPECT_EQ(name.find("/export/"), std::string::npos) << name;
  }
  zip_close(archive);
  // The archive has entries, so the loop above checked something.
  EXPECT_GT(count, 0);
}

TEST_F(ReportCliTest, AnOptionWhereAValueBelongsIsWrongUsage) {
  const TSampleProject& full = ProjectOfKind(TSampleProjectKind::Full);
  const std::string root = ws.Root.string();
  const std::vector<std::vector<std::string>> cases = {
      {"export", root, full.DisplayName, "--out", "--kmz"},
      {"export", root, full.DisplayName, "--out", "--"},
      {"export", root, full.DisplayName, "--out", "-x"},
      {"export-all", root, "--out", "--zip"},
      {"export", root, full.DisplayName, "--out", outDir.string(), "--config", "--dxf"},
      {"export", root, full.DisplayName, "--out", outDir.string(), "--serial", "--vitel", "7"},
      {"export", root, full.DisplayName, "--out", outDir.string(), "--fieldbook-template", "--zip"},
  };
  for (const auto& args : cases) {
    // The label shows the option and the value it was given.
    SCOPED_TRACE(args[args.size() - 2] + " " + args.back());
    EXPECT_EQ(Run(args), kExitUsage);
    EXPECT_NE(err.str().find("Használat:"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("kapcsoló, nem érték"), std::string::npos) << err.str();
    // No folder named like an option is made in the working directory.
    EXPECT_FALSE(fs::exists("--kmz"));
    EXPECT_FALSE(fs::exists("--zip"));
  }
  // A folder named like an option is still reachable as a path.
  EXPECT_EQ(Run({"export", root, full.DisplayName, "--out", (outDir / "--kmz").string()}), kExitOk) << err.str();
}

}  // namespace
}  // namespace velmaro
