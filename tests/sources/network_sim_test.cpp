// The companion-app simulator itself: what it serves, what it refuses, and
// its command line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sources/network_test_support.hpp"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using test::Sim;

// The simulator refuses paths that leave its folder by ".." segments or links, and a leading "./"
// as well; a plain path still downloads.
TEST(CompanionSim, ServesNothingOutsideItsFolder) {
  test::TempDir dir;
  const fs::path root = dir.path() / "SingularPad";
  test::MakeControllerRoot(root);
  test::WriteTestFile(dir.path() / "secret.txt", "outside");
#ifndef _WIN32  // links need rights of their own on Windows; the ".." paths below still apply
  // One link to a folder outside the root and one to a file outside it.
  fs::create_directory_symlink(dir.path(), root / "Project" / "escape");
  fs::create_symlink(dir.path() / "secret.txt", root / "Config" / "link.txt");
#endif
  Sim sim(root);
  ASSERT_TRUE(sim.started());
  const fs::path target = dir.path() / "out" / "f";
  for (const char* path : {"../secret.txt", "Project/../../secret.txt", "Project/escape/secret.txt", "Config/link.txt",
                           "./Config/projectInfo.ini"}) {
    SCOPED_TRACE(path);
    // Each refused download returns false.
    EXPECT_FALSE(DownloadRemoteFile(sim.endpoint(), path, target.string()));
  }
  // Listing through the link or ".." gives an empty list.
  EXPECT_TRUE(ListRemoteDir(sim.endpoint(), "Project/escape").empty());
  EXPECT_TRUE(ListRemoteDir(sim.endpoint(), "..").empty());
  // The way in stays open.
  EXPECT_TRUE(DownloadRemoteFile(sim.endpoint(), "Config/projectInfo.ini", target.string()));
}

// A folder holding exactly one controller root resolves to that root, a root resolves to itself,
// and any other folder stays as given.
TEST(CompanionSim, RootOfTheGivenFolder) {
  test::TempDir dir;
  // A folder holding exactly one controller root serves that root.
  test::MakeControllerRoot(dir.path() / "examples" / "SingularPad");
  // A plain file next to the root does not count as a second root.
  test::WriteTestFile(dir.path() / "examples" / "README.md", "x");
  EXPECT_EQ(CompanionSimRoot(dir.path() / "examples"), dir.path() / "examples" / "SingularPad");
  EXPECT_EQ(CompanionSimRoot(dir.path() / "examples" / "SingularPad"), dir.path() / "examples" / "SingularPad");
  // Two roots, or none: the folder itself.
  test::MakeControllerRoot(dir.path() / "examples" / "DiMapPro");
  EXPECT_EQ(CompanionSimRoot(dir.path() / "examples"), dir.path() / "examples");
  fs::create_directories(dir.path() / "plain" / "sub");
  EXPECT_EQ(CompanionSimRoot(dir.path() / "plain"), dir.path() / "plain");
}

// Port 0 lets the system pick one, which Port() then reports; with no brand options, both brand
// fields come from the folder name.
TEST(CompanionSim, InfoDefaultsToTheFolderName) {
  test::TempDir dir;
  test::MakeControllerRoot(dir.path() / "MeridianGNSS");
  TCompanionSimOptions options;
  options.Folder = dir.path() / "MeridianGNSS";
  options.Port = 0;
  TCompanionSim sim(options);
  ASSERT_TRUE(sim.Start());
  const TCompanionInfo info = GetCompanionInfo({"127.0.0.1", sim.Port()});
  EXPECT_TRUE(info.Accepted);
  EXPECT_EQ(info.BrandFolder, "MeridianGNSS");
  EXPECT_EQ(info.BrandDisplayName, "MeridianGNSS");
  sim.Stop();
  // After Stop, the same port answers nothing, so the info is not accepted.
  EXPECT_FALSE(GetCompanionInfo({"127.0.0.1", sim.Port()}).Accepted);
}

// Exit code 0 for help, 2 for usage errors, 1 for a folder that does not exist; errStart is
// compared as a prefix of the error output.
TEST(CompanionSim, CommandLine) {
  test::TempDir dir;
  test::MakeControllerRoot(dir.path() / "examples" / "SingularPad");
  const std::string folder = (dir.path() / "examples").string();
  struct Case {
    std::vector<std::string> args;
    bool parsed;
    int exitCode;
    const char* errStart;
  } cases[] = {
      {{folder}, true, 0, ""},
      {{folder, "--port", "9000", "--brand-folder", "X", "--brand-name", "Y"}, true, 0, ""},
      {{"--help"}, false, 0, ""},
      {{}, false, 2, "Hiba: hiányzik a kiszolgálandó mappa."},
      {{folder, "--port"}, false, 2, "Hiba: hiányzik a(z) --port értéke."},
      {{folder, "--port", "70000"}, false, 2, "Hiba: érvénytelen port: 70000"},
      {{folder, "--port", "x"}, false, 2, "Hiba: érvénytelen port: x"},
      {{folder, "--bogus"}, false, 2, "Hiba: ismeretlen kapcsoló: --bogus"},
      {{folder, folder}, false, 2, "Hiba: csak egy mappa adható meg."},
      {{(dir.path() / "none").string()}, false, 1, "Hiba: a mappa nem létezik: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args.back());
    std::ostringstream out, err;
    int exitCode = -1;
    const auto options = ParseCompanionSimArgs(c.args, out, err, exitCode);
    EXPECT_EQ(options.has_value(), c.parsed);
    EXPECT_EQ(exitCode, c.exitCode);
    EXPECT_EQ(err.str().rfind(c.errStart, 0), 0u) << err.str();
    // Help prints exactly the usage text, to the normal output stream.
    if (c.args.size() == 1 && c.args[0] == "--help") {
      EXPECT_EQ(out.str(), CompanionSimUsageText());
    }
  }
  std::ostringstream out, err;
  int exitCode = -1;
  // The folder is resolved to the single root inside it, and an unset brand folder stays empty
  // after parsing.
  const auto options = ParseCompanionSimArgs({folder, "--port", "9000", "--brand-name", "Y"}, out, err, exitCode);
  ASSERT_TRUE(options.has_value());
  EXPECT_EQ(options->Folder, dir.path() / "examples" / "SingularPad");
  EXPECT_EQ(options->Port, 9000);
  EXPECT_EQ(options->BrandDisplayName, "Y");
  EXPECT_TRUE(options->BrandFolder.empty());
}

}  // namespace
}  // namespace velmaro
