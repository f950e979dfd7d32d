// The "App Paths" lookup of installed browsers: which registrations count and
// in which order, over a stand-in registry; on Windows also over the real one.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "common/file_io.hpp"
#include "exports/browser_locator.hpp"
#include "support/temp_dir.hpp"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace velmaro {
namespace {

namespace fs = std::filesystem;

// UTF-8 text of a path on every system.
std::string Utf8(const fs::path& path) {
  // u8string gives UTF-8 whatever the platform's native path encoding, and its char8_t units are
  // copied into a plain string.
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A program file the platform would start: executable here, ".exe" there.
std::string WriteProgram(const fs::path& path) {
  // Creates the missing folders, writes a stub file and sets the owner's execute bit, so the file
  // counts as a program on POSIX too.
  fs::create_directories(path.parent_path());
  WriteFileAtomic(path, "MZ");
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  return Utf8(path);
}

using TRegistryValues = std::map<std::pair<TRegistryRoot, std::string>, std::string>;

// Looks values up in the map instead of a registry, returning nullopt for any root and key pair
// that is not there. The map is captured by value, so the lookup does not depend on the caller's
// map staying alive.
TAppPathsLookup LookupOver(const TRegistryValues& values) {
  return TAppPathsLookup([values](TRegistryRoot root, const std::string& key) -> std::optional<std::string> {
    const auto found = values.find({root, key});
    if (found == values.end()) return std::nullopt;
    return found->second;
  });
}

// The key of an executable is kAppPathsKey with the exe name appended.
std::string AppPathsKey(const std::string& exeName) { return std::string(kAppPathsKey) + exeName; }

class BrowserAppPaths : public ::testing::Test {
 protected:
  test::TempDir tmp_;
  // Members are initialised in declaration order, so tmp_ exists before the programs are written
  // into it. missing_ is a path only; no file is written there.
  std::string edge_ = WriteProgram(tmp_.path() / "Edge" / "msedge.exe");
  std::string chrome_ = WriteProgram(tmp_.path() / "Chrome Dir" / "chrome.exe");
  std::string userChrome_ = WriteProgram(tmp_.path() / "User" / "chrome.exe");
  std::string missing_ = Utf8(tmp_.path() / "Gone" / "msedge.exe");
};

// LocalMachine is asked before CurrentUser, and a value that names no program falls through to the
// next key. Blanks and quotes around a value are dropped, and an exe name holding a separator or a
// drive is refused.
TEST_F(BrowserAppPaths, RegisteredPathsCountOnlyWhereAProgramIs) {
  using R = TRegistryRoot;
  const struct {
    const char* Name;
    TRegistryValues Values;
    std::string ExeName;
    std::string Expected;  // "" when not found
  } cases[] = {
      {"machine-wide key", {{{R::LocalMachine, AppPathsKey("msedge.exe")}, edge_}}, "msedge.exe", edge_},
      {"the user's own key", {{{R::CurrentUser, AppPathsKey("chrome.exe")}, userChrome_}}, "chrome.exe", userChrome_},
      {"machine-wide before the user's",
       {{{R::LocalMachine, AppPathsKey("chrome.exe")}, chrome_},
        {{R::CurrentUser, AppPathsKey("chrome.exe")}, userChrome_}},
       "chrome.exe",
       chrome_},
      {"a removed program passes on to the user's key",
       {{{R::LocalMachine, AppPathsKey("chrome.exe")}, missing_},
        {{R::CurrentUser, AppPathsKey("chrome.exe")}, userChrome_}},
       "chrome.exe",
       userChrome_},
      {"quoted, with blanks around",
       {{{R::LocalMachine, AppPathsKey("chrome.exe")}, " \"" + chrome_ + "\" "}},
       "chrome.exe",
       chrome_},
      {"an empty value", {{{R::LocalMachine, AppPathsKey("msedge.exe")}, ""}}, "msedge.exe", ""},
      {"only quotes", {{{R::LocalMachine, AppPathsKey("msedge.exe")}, "\"\""}}, "msedge.exe", ""},
      {"a removed program", {{{R::LocalMachine, AppPathsKey("msedge.exe")}, missing_}}, "msedge.exe", ""},
      {"a folder", {{{R::LocalMachine, AppPathsKey("msedge.exe")}, Utf8(tmp_.path() / "Edge")}}, "msedge.exe", ""},
      {"another program's key", {{{R::LocalMachine, AppPathsKey("chrome.exe")}, chrome_}}, "msedge.exe", ""},
      {"a path is no executable name", {{{R::LocalMachine, AppPathsKey("x\\msedge.exe")}, edge_}}, "x\\msedge.exe", ""},
      {"a drive is no executable name", {{{R::LocalMachine, AppPathsKey("C:msedge.exe")}, edge_}}, "C:msedge.exe", ""},
      {"nothing registered", {}, "msedge.exe", ""},
      {"no name", {{{R::LocalMachine, AppPathsKey("")}, edge_}}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A failed lookup must leave the output as "unchanged".
    std::string found = "unchanged";
    const bool ok = LookupOver(c.Values).FindAppPath(c.ExeName, found);
    EXPECT_EQ(ok, !c.Expected.empty());
    EXPECT_EQ(found, c.Expected.empty() ? std::string("unchanged") : c.Expected);
  }
}

// Edge is registered but its file was removed: Chrome's registration is next,
// then the first fixed location that exists.
TEST_F(BrowserAppPaths, LookupGoesOnFromARemovedEdge) {
  // Only this fixed path exists; the Edge path placed before it in FixedPaths is never written.
  const std::string fixedChrome = WriteProgram(tmp_.path() / "Program Files" / "chrome.exe");
  TBrowserCandidates candidates;
  candidates.AppNames = {"msedge.exe", "chrome.exe"};
  candidates.FixedPaths = {Utf8(tmp_.path() / "Program Files (x86)" / "msedge.exe"), fixedChrome};
  // '/', '\\' and ':' are the marks, so edge_ counts as a path on either platform while
  // "chrome.exe" counts as an exe name.
  candidates.PathMarks = "/\\:";

  const TRegistryValues both = {{{TRegistryRoot::LocalMachine, AppPathsKey("msedge.exe")}, missing_},
                                {{TRegistryRoot::LocalMachine, AppPathsKey("chrome.exe")}, chrome_}};
  // Edge's registered file is gone, so Chrome's registration wins.
  EXPECT_EQ(LocateBrowser({}, LookupOver(both), candidates), chrome_);
  const TRegistryValues edgeOnly = {{{TRegistryRoot::LocalMachine, AppPathsKey("msedge.exe")}, missing_}};
  // Without a Chrome registration, the first fixed path that exists is used: the x86 Edge path is
  // skipped and fixedChrome is chosen.
  EXPECT_EQ(LocateBrowser({}, LookupOver(edgeOnly), candidates), fixedChrome);
  // A browser the user named by its path, with the platform's separators.
  EXPECT_EQ(LocateBrowser({edge_}, LookupOver({}), candidates), edge_);
  // ... or by its executable name.
  EXPECT_EQ(LocateBrowser({"chrome.exe"}, LookupOver(both), candidates), chrome_);
}

#ifdef _WIN32
// The lookup over wine's (or Windows') own registry, under the current user's
// key the test may write.
class RegistryAppPaths : public BrowserAppPaths {
 protected:
  void SetUp() override {
    // The process id keeps the key name apart from other test processes running at the same time.
    exeName_ = "velmaro-test-" + std::to_string(::GetCurrentProcessId()) + ".exe";
    key_ = std::string(kAppPathsKey) + exeName_;
  }
  // The key and everything under it are removed after each test, including one that failed.
  void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, Wide(key_).c_str()); }

  static std::wstring Wide(const std::string& text) {
    // The text is read as UTF-8 through a char8_t path, and wstring gives the UTF-16 form the W
    // registry calls take.
    const fs::path path(std::u8string(text.begin(), text.end()));
    return path.wstring();
  }

  void Register(const std::string& path) {
    const std::wstring value = Wide(path);
    // A nullptr value name sets the key's default value, and the byte size includes the
    // terminating null.
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, Wide(key_).c_str(), nullptr, REG_SZ, value.c_str(),
                                static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }

  std::string exeName_;
  std::string key_;
};

TEST_F(RegistryAppPaths, DefaultValueOfTheUsersKeyIsFound) {
  std::string found;
  // Before Register, the key does not exist, so nothing is found.
  EXPECT_FALSE(TAppPathsLookup().FindAppPath(exeName_, found));

  const std::string program = WriteProgram(tmp_.path() / u8"Böngésző" / "browser.exe");
  Register(program);
  // An empty value name reads the default value; the key has no "Path" value and no LocalMachine
  // copy.
  EXPECT_EQ(ReadRegistryString(TRegistryRoot::CurrentUser, key_, ""), program);
  EXPECT_FALSE(ReadRegistryString(TRegistryRoot::CurrentUser, key_, "Path"));
  EXPECT_FALSE(ReadRegistryString(TRegistryRoot::LocalMachine, key_, ""));
  ASSERT_TRUE(TAppPathsLookup().FindAppPath(exeName_, found));
  EXPECT_EQ(found, program);

  // Registering a path with no file behind it makes the lookup fail again.
  Register(Utf8(tmp_.path() / "missing.exe"));
  EXPECT_FALSE(TAppPathsLookup().FindAppPath(exeName_, found));
}

TEST(PlatformBrowserTable, EdgeThenChromeThenTheFixedLocations) {
  const TBrowserCandidates& c = PlatformBrowserCandidates();
  // Edge comes before Chrome, and the fixed paths are tried in exactly this order.
  EXPECT_EQ(c.AppNames, (std::vector<std::string>{"msedge.exe", "chrome.exe"}));
  EXPECT_EQ(c.FixedPaths,
            (std::vector<std::string>{"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
                                      "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe",
                                      "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
                                      "C:\\Program Files (x86)\\Google\\Chrome\\Application\\chrome.exe"}));
}
#endif

}  // namespace
}  // namespace velmaro
