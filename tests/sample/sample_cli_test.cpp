/*
 * Runs RunSampleCli on argument lists through RunCli, which captures the exit code and both output
 * streams in a CliRun. The tests check help output, rejected command lines, a successful workspace
 * write and a failing one.
 */
#include "sample/sample_cli.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/file_io.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

struct CliRun {
  int Code = -1;
  std::string Out, Err;
};

// Each call gets fresh string streams, so one run's output never mixes with an earlier run's.
CliRun RunCli(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  CliRun r;
  r.Code = RunSampleCli(args, out, err);
  r.Out = out.str();
  r.Err = err.str();
  return r;
}

TEST(SampleCli, HelpPrintsTheUsageAndSucceeds) {
  // Both spellings must print exactly the usage text on stdout and leave stderr empty.
  for (const char* flag : {"--help", "-h"}) {
    SCOPED_TRACE(flag);
    const CliRun r = RunCli({flag});
    EXPECT_EQ(r.Code, kSampleExitOk);
    EXPECT_EQ(r.Out, SampleUsageText());
    EXPECT_TRUE(r.Err.empty());
  }
  EXPECT_NE(SampleUsageText().find("--points"), std::string::npos);
  EXPECT_NE(SampleUsageText().find("--seed"), std::string::npos);
}

TEST(SampleCli, WrongUsageExitsWithTwoAndTheUsage) {
  // The cases are: no folder, an extra positional, a flag without its value, non-numeric and zero
  // point counts, project counts -1 and 201, a negative seed, an unknown software, an unknown
  // flag, a flag where the folder belongs, and an empty folder.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"out", "other"},
      {"out", "--points"},
      {"out", "--points", "abc"},
      {"out", "--points=0"},
      {"out", "--projects", "-1"},
      {"out", "--projects", "201"},
      {"out", "--seed", "-5"},
      {"out", "--software", "Ismeretlen"},
      {"out", "--verbose"},
      {"--points", "10"},
      {""},
  };
  for (const auto& args : cases) {
    std::string joined;
    // Brackets keep empty arguments visible in the trace: {""} traces as "[]", while {} traces as
    // nothing.
    for (const auto& a : args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    const CliRun r = RunCli(args);
    EXPECT_EQ(r.Code, kSampleExitUsage);
    EXPECT_TRUE(r.Out.empty());
    EXPECT_NE(r.Err.find("Használat: velmaro-sample"), std::string::npos);
  }
}

TEST(SampleCli, WritesTheWorkspaceAndNamesItsProjects) {
  test::TempDir dir;
  const CliRun r =
      RunCli({dir.path().string(), "--projects", "2", "--points=12", "--seed", "5", "--software", "forgeo"});
  ASSERT_EQ(r.Code, kSampleExitOk) << r.Err;
  // The software name is expected in upper case as the root folder name, so forgeo becomes FORGEO.
  const auto root = dir.path() / "FORGEO";
  EXPECT_EQ(r.Out.substr(0, r.Out.find('\n')), root.string());
  EXPECT_TRUE(FileExists(root / "Config" / "projectInfo.ini"));
  int projectLines = 0;
  // The ++pos step moves past each hit, so each indented project line is counted once.
  for (size_t pos = 0; (pos = r.Out.find("  Project/", pos)) != std::string::npos; ++pos) ++projectLines;
  EXPECT_EQ(projectLines, 2);
}

TEST(SampleCli, UnwritableOutputFailsWithOne) {
  test::TempDir dir;
  const auto blocker = dir.path() / "fajl";
  WriteFileAtomic(blocker, "x");
  const CliRun r = RunCli({blocker.string(), "--points", "3"});  // a file where the folder should be
  EXPECT_EQ(r.Code, kSampleExitFailed);
  // An rfind starting at 0 can only match at position 0, so this checks that stderr begins with
  // the prefix.
  EXPECT_EQ(r.Err.rfind("Hiba: ", 0), 0u);
}

}  // namespace
}  // namespace velmaro
