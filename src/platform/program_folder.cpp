#include "platform/program_folder.hpp"

#include <system_error>

namespace velmaro {

namespace fs = std::filesystem;

TProgramFolders ChooseProgramFolders(const fs::path& exeDir, const fs::path& userSettingsDir,
                                     const TFolderProbe& probe) {
  TProgramFolders folders;
  // A build and a portable copy have their templates beside the program; a
  // package leaves bin to the programs. Both conditions must hold, so that a
  // portable copy unpacked into some "bin" beside an unrelated "share" still
  // keeps to itself.
  const fs::path installedData = exeDir.parent_path() / "share" / kInstalledDataName;
  if (exeDir.filename() == "bin" && !probe.IsFolder(exeDir / "Templates") && probe.IsFolder(installedData)) {
    folders.Installed = true;
    folders.Data = installedData;
    folders.Settings = userSettingsDir.empty() ? exeDir : userSettingsDir;
    return folders;
  }
  folders.Data = exeDir;
  folders.Settings = userSettingsDir.empty() || probe.IsWritable(exeDir) ? exeDir : userSettingsDir;
  return folders;
}

const TProgramFolders& ProgramFolders() {
  static const TProgramFolders folders = [] {
    const TFolderProbe probe{[](const fs::path& path) {
                               std::error_code ec;
                               return fs::is_directory(path, ec);
                             },
                             FolderIsWritable};
    return ChooseProgramFolders(ExecutableDir(), UserSettingsDir(), probe);
  }();
  return folders;
}

}  // namespace velmaro
