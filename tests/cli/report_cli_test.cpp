#include "cli/report_cli.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/file_io.hpp"
#include "common/text.hpp"
#include "sample/companion_sim.hpp"
#include "sample/sample_workspace.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

class ReportCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    programDir = dir.path() / "program";
    fs::create_directories(programDir);
    fs::copy(ExecutableDir() / "Templates", programDir / "Templates", fs::copy_options::recursive);
    fs::copy_file(ExecutableDir() / "PointTypes.txt", programDir / "PointTypes.txt");
    SampleOptions options;
    options.OutDir = dir.path() / "ws";
    options.Points = 12;
    ws = GenerateSampleWorkspace(options);
    outDir = dir.path() / "out";
  }

  int Run(std::vector<std::string> args) {
    out.str("");
    err.str("");
    return RunReportCli(args, out, err, programDir.string(), false);
  }

  const SampleProject& ProjectOfKind(SampleProjectKind kind) {
    for (const auto& p : ws.Projects)
      if (p.Kind == kind) return p;
    throw std::runtime_error("no such sample project");
  }

  test::TempDir dir;
  fs::path programDir, outDir;
  SampleWorkspace ws;
  std::ostringstream out, err;
};

TEST_F(ReportCliTest, WrongUsageExitsWithTwo) {
  const std::string root = ws.Root.string();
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
      {"export", root, "--out", outDir.string()},             // three projects, none named
      {"export", root, "Nincs_ilyen", "--out", outDir.string()},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.empty() ? "(none)" : args[0] + " ... " + args.back());
    EXPECT_EQ(Run(args), kExitUsage);
    EXPECT_FALSE(err.str().empty());
  }
  EXPECT_EQ(Run({"--help"}), kExitOk);
  EXPECT_NE(out.str().find("Kilépési kódok"), std::string::npos);
}

TEST_F(ReportCliTest, ListPrintsNameTimeAndRawData) {
  ASSERT_EQ(Run({"list", ws.Root.string()}), kExitOk);
  const std::string text = out.str();
  std::vector<std::string_view> lines = SplitLines(text);
  ASSERT_EQ(lines.size(), ws.Projects.size());
  for (std::string_view line : lines) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t', start)) {
      fields.push_back(line.substr(start, tab - start));
      start = tab + 1;
    }
    fields.push_back(line.substr(start));
    ASSERT_EQ(fields.size(), 3u) << line;
    EXPECT_EQ(fields[1].size(), 19u) << "yyyy-mm-dd hh:nn:ss";
    EXPECT_TRUE(fields[2] == "van" || fields[2] == "nincs");
  }
  EXPECT_NE(err.str().find("3 projekt található."), std::string::npos);
}

TEST_F(ReportCliTest, ExportWritesTheDocumentsAndOptionalOutputs) {
  const SampleProject& full = ProjectOfKind(SampleProjectKind::Full);
  ASSERT_EQ(Run({"export", ws.Root.string(), full.DisplayName, "--out", outDir.string(), "--serial",
                 full.ReceiverSerial, "--vitel", "77", "--dxf", "--gis", "--zip"}),
            kExitOk)
      << err.str();
  EXPECT_TRUE(FileExists(outDir / (full.Name + ".mjk.md")));
  EXPECT_TRUE(FileExists(outDir / (full.Name + ".pnt.txt")));
  EXPECT_TRUE(FileExists(outDir / (full.Name + ".cad.dxf")));
  EXPECT_TRUE(FileExists(outDir / (full.Name + ".zip")));
  EXPECT_NE(err.str().find("Új műszer elmentve: " + full.ReceiverSerial + " (VITEL 77)."), std::string::npos);
  // The new instrument went into the ini file beside the program.
  EXPECT_NE(ReadFileBytes(programDir / "Velmaro_Survey_Report.ini").find(full.ReceiverSerial + "=77"),
            std::string::npos);
}

TEST_F(ReportCliTest, SingleProjectFolderNeedsNoName) {
  const SampleProject& full = ProjectOfKind(SampleProjectKind::Full);
  EXPECT_EQ(Run({"export", full.Folder.string(), "--out", outDir.string()}), kExitOk) << err.str();
  // Without --serial and without a terminal the prompt counts as cancelled.
  EXPECT_NE(err.str().find("FIGYELEM: nem sikerült azonosítani a műszert"), std::string::npos);
  EXPECT_TRUE(FileExists(outDir / (full.Name + ".mjk.md")));
}

TEST_F(ReportCliTest, ProjectWithoutRawDataFails) {
  const SampleProject& dbOnly = ProjectOfKind(SampleProjectKind::DatabaseOnly);
  EXPECT_EQ(Run({"export", ws.Root.string(), dbOnly.DisplayName, "--out", outDir.string()}), kExitFailed);
}

TEST_F(ReportCliTest, AFailedOptionalOutputExitsWithThree) {
  const SampleProject& full = ProjectOfKind(SampleProjectKind::Full);
  // A folder where the DXF file should go makes that one step fail.
  fs::create_directories(outDir / (full.Name + ".cad.dxf") / "x");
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
  const std::string url = sim.BaseUrl();
  ASSERT_EQ(Run({"list", url}), kExitOk) << err.str();
  const std::string listed = out.str();
  EXPECT_EQ(SplitLines(listed).size(), ws.Projects.size());
  EXPECT_NE(err.str().find("projekt található (hálózaton, WiFi-n keresztül)."), std::string::npos);

  const SampleProject& full = ProjectOfKind(SampleProjectKind::Full);
  ASSERT_EQ(Run({"export", url, full.DisplayName, "--out", outDir.string(), "--zip", "--images"}), kExitOk)
      << err.str();
  EXPECT_TRUE(FileExists(outDir / (full.Name + ".zip")));
  EXPECT_TRUE(FileExists(outDir / (full.Name + ".mjk.md")));
  sim.Stop();
  EXPECT_EQ(Run({"list", url}), kExitFailed);
  EXPECT_NE(err.str().find("Nem sikerült elérni"), std::string::npos);
}

}  // namespace
}  // namespace velmaro
