// Where the program finds its data and keeps its settings: the choice with the
// file system's answers given by the test (root may write anywhere on Linux,
// so a read-only folder cannot be made for it), and the real probes on a
// folder of the test's own.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "platform/program_folder.hpp"
#include "support/environment.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

namespace fs = std::filesystem;

// One scenario for ChooseProgramFolders: the program's folder and the user's settings folder as
// inputs, a made-up file system given by the Folders and Writable sets, and the Data folder,
// Settings folder and Installed flag that must come out.
struct TChoiceCase {
  const char* Name;
  const char* ExeDir;
  const char* UserDir;             // "" for none
  std::set<std::string> Folders;   // what exists as a folder
  std::set<std::string> Writable;  // what may be written to
  const char* Data;
  const char* Settings;
  bool Installed;
};

// Slash-separated paths, made native by fs::path on both systems.
const TChoiceCase kChoices[] = {
    {"portable copy in a writable folder",
     "/home/anna/velmaro",
     "/home/anna/.config/v",
     {"/home/anna/velmaro", "/home/anna/velmaro/Templates"},
     {"/home/anna/velmaro"},
     "/home/anna/velmaro",
     "/home/anna/velmaro",
     false},
    {"portable copy in a folder it cannot write",
     "/pf/Velmaro",
     "/appdata/Velmaro Survey Report",
     {"/pf/Velmaro", "/pf/Velmaro/Templates"},
     {},
     "/pf/Velmaro",
     "/appdata/Velmaro Survey Report",
     false},
    {"unwritable and no user folder known",
     "/pf/Velmaro",
     "",
     {"/pf/Velmaro", "/pf/Velmaro/Templates"},
     {},
     "/pf/Velmaro",
     "/pf/Velmaro",
     false},
    {"a build's bin folder with its templates",
     "/src/build/bin",
     "/home/anna/.config/v",
     {"/src/build/bin", "/src/build/bin/Templates", "/src/build/share/velmaro-survey-report"},
     {"/src/build/bin"},
     "/src/build/bin",
     "/src/build/bin",
     false},
    {"installed by the package",
     "/usr/bin",
     "/home/anna/.config/velmaro-survey-report",
     {"/usr/bin", "/usr/share/velmaro-survey-report"},
     {},
     "/usr/share/velmaro-survey-report",
     "/home/anna/.config/velmaro-survey-report",
     true},
    {"installed, run by root who may write bin",
     "/usr/bin",
     "/root/.config/velmaro-survey-report",
     {"/usr/bin", "/usr/share/velmaro-survey-report"},
     {"/usr/bin"},
     "/usr/share/velmaro-survey-report",
     "/root/.config/velmaro-survey-report",
     true},
    {"installed, unpacked under another root",
     "/tmp/x/usr/bin",
     "/home/anna/.config/v",
     {"/tmp/x/usr/bin", "/tmp/x/usr/share/velmaro-survey-report"},
     {"/tmp/x/usr/bin"},
     "/tmp/x/usr/share/velmaro-survey-report",
     "/home/anna/.config/v",
     true},
    {"installed, no user folder known",
     "/usr/local/bin",
     "",
     {"/usr/local/bin", "/usr/local/share/velmaro-survey-report"},
     {},
     "/usr/local/share/velmaro-survey-report",
     "/usr/local/bin",
     true},
    {"a bin folder without the shared data",
     "/opt/tools/bin",
     "/home/anna/.config/v",
     {"/opt/tools/bin"},
     {"/opt/tools/bin"},
     "/opt/tools/bin",
     "/opt/tools/bin",
     false},
    {"shared data, but not a bin folder",
     "/usr/lib/velmaro",
     "/home/anna/.config/v",
     {"/usr/lib/velmaro", "/usr/share/velmaro-survey-report", "/usr/lib/share/velmaro-survey-report"},
     {},
     "/usr/lib/velmaro",
     "/home/anna/.config/v",
     false},
    {"templates beside the program win over shared data",
     "/usr/bin",
     "/home/anna/.config/v",
     {"/usr/bin", "/usr/bin/Templates", "/usr/share/velmaro-survey-report"},
     {"/usr/bin"},
     "/usr/bin",
     "/usr/bin",
     false},
};

// Each case runs against its own simulated file system, so the table covers layouts that cannot be
// built for real, such as a folder that root cannot write.
TEST(ChooseProgramFolders, Cases) {
  for (const TChoiceCase& c : kChoices) {
    SCOPED_TRACE(c.Name);
    // Paths are made native once, both when stored in the sets and when compared, so
    // slash-separated table entries match on Windows as well.
    const auto native = [](const std::string& p) { return fs::path(p).make_preferred(); };
    std::set<fs::path> folders, writable;
    for (const std::string& p : c.Folders) folders.insert(native(p));
    for (const std::string& p : c.Writable) writable.insert(native(p));
    // The first callable answers "is a folder" from folders and the second "may be written" from
    // writable. Each looks up the lexically normal form, so a queried path with "..", like
    // bin/../share/x, still matches its stored entry. Both capture the sets by reference, so the
    // probe is only valid inside this iteration.
    const TFolderProbe probe{[&](const fs::path& p) { return folders.count(p.lexically_normal()) > 0; },
                             [&](const fs::path& p) { return writable.count(p.lexically_normal()) > 0; }};
    // An empty UserDir becomes an empty path, which stands for "no user folder known".
    const TProgramFolders chosen = ChooseProgramFolders(native(c.ExeDir), native(c.UserDir), probe);
    // Only the chosen paths are normalized. For example, in "installed by the package" /usr/bin
    // has the shared data folder beside it and no templates, so Data is
    // /usr/share/velmaro-survey-report and Settings is the user folder.
    EXPECT_EQ(chosen.Data.lexically_normal(), native(c.Data));
    EXPECT_EQ(chosen.Settings.lexically_normal(), native(c.Settings));
    EXPECT_EQ(chosen.Installed, c.Installed);
  }
}

// The test programs run from the build's bin folder, beside the templates the
// build copies there: a portable layout.
TEST(ProgramFolders, TheTestProgramIsAPortableCopy) {
  // As in the "templates beside the program" cases, templates next to the executable make it a
  // portable copy, so the data comes from the executable's own folder.
  EXPECT_EQ(DataFolder(), ExecutableDir());
  EXPECT_FALSE(ProgramFolders().Installed);
  // Settings stay beside a portable copy only while that folder is writable. Otherwise they go to
  // the user folder, so the check depends on the build machine.
  if (FolderIsWritable(ExecutableDir())) {
    EXPECT_EQ(SettingsFolder(), ExecutableDir());
  }
}

// These are the real probes, not the simulated ones. A folder counts only if it exists, is a
// directory and accepts writes.
TEST(FolderIsWritable, RealFolders) {
  test::TempDir dir;
  EXPECT_TRUE(FolderIsWritable(dir.path()));
  EXPECT_FALSE(FolderIsWritable(dir.path() / "missing"));
  std::ofstream(dir.path() / "file.txt") << "x";
  // A plain file is never a writable folder, even though the file itself can be written.
  EXPECT_FALSE(FolderIsWritable(dir.path() / "file.txt"));
  // The check leaves nothing behind.
  size_t entries = 0;
  // Exactly one entry, file.txt, must remain, so anything FolderIsWritable creates to test a write
  // must be gone afterwards.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u);
#ifndef _WIN32
  const fs::path locked = dir.path() / "locked";
  fs::create_directory(locked);
  // Mode 0555 clears every write bit on the folder. It is set back to 0755 at the end, so the
  // folder is writable again when the temporary folder is cleaned up.
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  // Root writes whatever the permission bits say.
  if (::geteuid() != 0) {
    EXPECT_FALSE(FolderIsWritable(locked));
  }
  ::chmod(locked.c_str(), 0755);
#endif
}

#ifdef _WIN32
// On Windows the settings folder is an absolute path whose last component is the program's own
// folder name.
TEST(UserSettingsDir, InTheRoamingApplicationData) {
  const fs::path dir = UserSettingsDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_TRUE(dir.is_absolute());
  EXPECT_EQ(dir.filename(), fs::path(L"Velmaro Survey Report"));
}
#else
// XDG_CONFIG_HOME is used only when it is set, non-empty and absolute. In every other case the
// folder is HOME/.config, as the empty and relative cases show.
TEST(UserSettingsDir, FollowsTheXdgRules) {
  struct TCase {
    std::optional<std::string> Xdg, Home;
    const char* Expected;
  };
  const TCase cases[] = {
      {"/cfg", "/home/anna", "/cfg/velmaro-survey-report"},
      {std::nullopt, "/home/anna", "/home/anna/.config/velmaro-survey-report"},
      {"", "/home/anna", "/home/anna/.config/velmaro-survey-report"},
      {"relative/cfg", "/home/anna", "/home/anna/.config/velmaro-survey-report"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Expected);
    // std::nullopt stands for an unset variable. Both variables are scoped to one case, so the
    // cases do not leak into each other.
    test::TScopedEnv xdg("XDG_CONFIG_HOME", c.Xdg);
    test::TScopedEnv home("HOME", c.Home);
    EXPECT_EQ(UserSettingsDir(), fs::path(c.Expected));
  }
  // Without HOME the user database still knows a home folder.
  test::TScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  test::TScopedEnv home("HOME", std::nullopt);
  const fs::path dir = UserSettingsDir();
  // An empty result is accepted, because a user with no home folder in the database leaves nothing
  // to build a path from.
  if (!dir.empty()) {
    EXPECT_EQ(dir.filename(), fs::path("velmaro-survey-report"));
  }
}
#endif

}  // namespace
}  // namespace velmaro
