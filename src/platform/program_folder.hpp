#pragma once
// Where the running program lives, where it finds its data files (Templates/,
// "PointTypes.txt") and where it keeps its settings ("Velmaro_Survey_Report.ini"
// and the note of the last opened folder).
//
// A portable copy or a build keeps everything in the program's folder, as long
// as that folder is writable. A copy the user cannot write to (one under
// Program Files, one on a read-only medium) keeps its settings in the user's
// own settings folder instead. A program installed by the system's package
// manager (the program in <prefix>/bin, its data in
// <prefix>/share/velmaro-survey-report) reads its data from there and always
// keeps its settings in the user's folder, even when it could write to bin
// (as root can).
#include <filesystem>
#include <functional>

namespace velmaro {

// The folder of the running program; the current folder when the system
// cannot tell.
std::filesystem::path ExecutableDir();

// This user's own folder for the program's settings, whether it exists yet or
// not: $XDG_CONFIG_HOME/velmaro-survey-report (~/.config/... when unset) on
// Linux, %APPDATA%\Velmaro Survey Report on Windows. Empty when the system
// names no such place (no home folder).
std::filesystem::path UserSettingsDir();

// True when a file can be made in `folder` now (permissions, a read-only
// medium, Windows' access lists); false for a missing folder.
bool FolderIsWritable(const std::filesystem::path& folder);

// The name of the data folder under <prefix>/share of an installed program.
inline constexpr const char* kInstalledDataName = "velmaro-survey-report";

struct TProgramFolders {
  std::filesystem::path Data;      // holds Templates/ and "PointTypes.txt"
  std::filesystem::path Settings;  // holds the ini file and the last-folder note
  bool Installed = false;          // laid out by the system's package manager
};

// What the choice asks of the file system; the tests answer for it.
struct TFolderProbe {
  std::function<bool(const std::filesystem::path&)> IsFolder;
  std::function<bool(const std::filesystem::path&)> IsWritable;
};

// The choice for a program in `exeDir`, `userSettingsDir` being
// UserSettingsDir():
//  - installed, when `exeDir` is named "bin", holds no Templates folder and
//    <exeDir>/../share/velmaro-survey-report is a folder: the data there, the
//    settings in `userSettingsDir`;
//  - otherwise the data in `exeDir`, and the settings there too when it is
//    writable, else in `userSettingsDir`.
// Without a `userSettingsDir` the settings stay in `exeDir`, where the user
// at least sees why they are not kept.
TProgramFolders ChooseProgramFolders(const std::filesystem::path& exeDir, const std::filesystem::path& userSettingsDir,
                                     const TFolderProbe& probe);

// The running program's folders, chosen at the first call with the real file
// system.
const TProgramFolders& ProgramFolders();
inline std::filesystem::path DataFolder() { return ProgramFolders().Data; }
inline std::filesystem::path SettingsFolder() { return ProgramFolders().Settings; }

}  // namespace velmaro
