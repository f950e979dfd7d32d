/*
 * Checks how a browser for PDF printing is chosen. TSearchPathLookup splits a colon-separated
 * search path into absolute folders and resolves program names in them. LocateBrowser tries the
 * named browsers first, then candidate names on that path, then fixed locations. FindPdfBrowser
 * puts a setting and an environment variable ahead of that search. The fixture builds real folders
 * and scripts in a temporary directory for each test.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "exports/browser_locator.hpp"
#include "exports/pdf_export.hpp"
#include "exports/pdf_test_support.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Two PATH folders with browsers in the "wrong" folder order, a Chrome that may
// not be executed, a folder named like a browser, and three fixed locations of
// which the second and third exist.
class PdfBrowserLocator : public ::testing::Test {
 protected:
  // chromium sits in the first PATH folder and microsoft-edge in the second, so a folder-by-folder
  // search would pick chromium; LookupOrder expects the candidate name order to win instead. The
  // first fixed location is never created.
  void SetUp() override {
    fs::create_directories(bin1_);
    fs::create_directories(bin2_);
    fs::create_directories(fixed_);
    test::WriteScript(bin1_ / "chromium", "#!/bin/sh\n");
    test::WriteScript(bin2_ / "microsoft-edge", "#!/bin/sh\n");
    WriteFileAtomic(bin1_ / "google-chrome", "#!/bin/sh\n");  // not executable
    fs::create_directories(bin2_ / "chromium-browser");       // a folder, not a program
    test::WriteScript(fixed_ / "second", "#!/bin/sh\n");
    test::WriteScript(fixed_ / "third", "#!/bin/sh\n");
    candidates_.AppNames = {"microsoft-edge", "google-chrome", "chromium", "chromium-browser"};
    candidates_.FixedPaths = {(fixed_ / "first").string(), (fixed_ / "second").string(), (fixed_ / "third").string()};
  }

  // Declared before the paths because members are initialised in declaration order and each path
  // is built from tmp_.path().
  TempDir tmp_;
  fs::path bin1_ = tmp_.path() / "bin one";
  fs::path bin2_ = tmp_.path() / "bin2";
  fs::path fixed_ = tmp_.path() / "opt";
  TBrowserCandidates candidates_;
};

TEST_F(PdfBrowserLocator, SearchPathKeepsOnlyAbsoluteFolders) {
  // Relative entries, the empty ones from '::' and the trailing ':', and '.' are all dropped.
  // Absolute entries are kept as written, trailing slash included.
  const TSearchPathLookup lookup("relative/bin:/usr/bin::.:/opt/x/:");
  EXPECT_EQ(lookup.Folders(), (std::vector<std::string>{"/usr/bin", "/opt/x/"}));
  EXPECT_TRUE(TSearchPathLookup("").Folders().empty());
}

TEST_F(PdfBrowserLocator, LookupOrder) {
  const std::string both = bin1_.string() + ":" + bin2_.string();
  const std::string edgeOnly = bin2_.string();
  const std::string chromiumOnly = bin1_.string();
  const std::string preferredExe = (fixed_ / "third").string();
  // Each case lists browsers to try first, a PATH value and whether the fixed locations are
  // offered. With only bin one on the path, microsoft-edge is absent and google-chrome is not
  // executable, so chromium is returned. With an empty path, the missing first fixed location
  // gives way to the second.
  const struct {
    const char* name;
    std::vector<std::string> preferred;
    std::string searchPath;
    bool withFixed;
    std::string expected;
  } cases[] = {
      {"a named browser comes first", {preferredExe}, both, true, preferredExe},
      {"empty and missing names are passed over",
       {"", (tmp_.path() / "missing").string()},
       both,
       true,
       (bin2_ / "microsoft-edge").string()},
      {"a bare name is looked up on the path", {"chromium"}, both, true, (bin1_ / "chromium").string()},
      {"Edge before Chromium whatever the folder order", {}, both, true, (bin2_ / "microsoft-edge").string()},
      {"a Chrome that may not run is skipped", {}, chromiumOnly, true, (bin1_ / "chromium").string()},
      {"Edge alone", {}, edgeOnly, false, (bin2_ / "microsoft-edge").string()},
      {"nothing on the path: first fixed location that exists", {}, "", true, (fixed_ / "second").string()},
      {"a path folder that does not exist", {}, (bin2_ / "nothing").string(), true, (fixed_ / "second").string()},
      {"nothing anywhere", {}, "", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Copied per case, so clearing FixedPaths for one case leaves the fixture's list intact for
    // the next.
    TBrowserCandidates where = candidates_;
    if (!c.withFixed) where.FixedPaths.clear();
    const TSearchPathLookup lookup(c.searchPath);
    EXPECT_EQ(LocateBrowser(c.preferred, lookup, where), c.expected);
  }
}

TEST_F(PdfBrowserLocator, FolderNamedLikeBrowserIsNotFoundOnPath) {
  const TSearchPathLookup lookup(bin2_.string());
  // Starts with a marker so the test can see that every refused lookup leaves the output
  // untouched.
  std::string found = "unchanged";
  EXPECT_FALSE(lookup.FindAppPath("chromium-browser", found));
  EXPECT_FALSE(lookup.FindAppPath("../bin2/microsoft-edge", found));
  EXPECT_FALSE(lookup.FindAppPath("", found));
  EXPECT_EQ(found, "unchanged");
  EXPECT_TRUE(lookup.FindAppPath("microsoft-edge", found));
  EXPECT_EQ(found, (bin2_ / "microsoft-edge").string());
}

TEST_F(PdfBrowserLocator, PlatformTableTakesHeadlessShellsThenEdgeChromeChromium) {
  const TBrowserCandidates& c = PlatformBrowserCandidates();
  EXPECT_EQ(c.AppNames, (std::vector<std::string>{"chromium-headless-shell", "chrome-headless-shell", "microsoft-edge",
                                                  "google-chrome", "chromium", "chromium-browser"}));
  EXPECT_EQ(c.FixedPaths,
            (std::vector<std::string>{"/usr/bin/chromium-headless-shell", "/opt/microsoft/msedge/msedge",
                                      "/usr/bin/microsoft-edge", "/opt/google/chrome/chrome", "/usr/bin/google-chrome",
                                      "/usr/bin/chromium", "/snap/bin/chromium"}));
}

TEST_F(PdfBrowserLocator, SettingThenEnvironmentVariableComeFirst) {
  const std::string fromEnv = (fixed_ / "second").string();
  const std::string fromSetting = (fixed_ / "third").string();
  // The variable names the existing second location, so it is returned when no setting is given.
  // An existing setting outranks it, and a setting naming the never-created first location falls
  // back to the variable.
  test::TScopedEnv env(kPdfBrowserEnvVar, fromEnv.c_str());
  EXPECT_EQ(FindPdfBrowser(), fromEnv);
  EXPECT_EQ(FindPdfBrowser(fromSetting), fromSetting);
  EXPECT_EQ(FindPdfBrowser((fixed_ / "first").string()), fromEnv);  // a setting naming nothing is passed over
}

}  // namespace
}  // namespace velmaro
