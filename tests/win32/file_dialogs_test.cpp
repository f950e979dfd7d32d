// The set-up of the Open dialogs that needs no dialog. The dialogs themselves
// (IFileOpenDialog::Show) are modal system windows that wine does not let a
// test drive reliably; they are left to a run on Windows.
#include "ui/win32/file_dialogs.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/win32/com_apartment.hpp"
#include "support/same_place_win32.hpp"

namespace velmaro::win32 {
namespace {

using test::SamePlace;

// Hidden folders are shown where a source is chosen (a phone's application
// folder may be hidden); both folder dialogs offer folders without a local
// path, phones included.
TEST(FileDialogs, FolderDialogsShowHiddenAndNonFileSystemFolders) {
  const FILEOPENDIALOGOPTIONS dialogsOwn = FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR;
  const struct {
    const char* name;
    FILEOPENDIALOGOPTIONS options;
    bool hidden;
  } cases[] = {{"source", DialogOptions(dialogsOwn, SourceFolderDialogOptions()), true},
               {"export", DialogOptions(dialogsOwn, ExportFolderDialogOptions()), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(c.options & FOS_PICKFOLDERS, 0u);
    EXPECT_NE(c.options & FOS_PATHMUSTEXIST, 0u);
    EXPECT_NE(c.options & FOS_ALLNONSTORAGEITEMS, 0u);
    EXPECT_EQ(c.options & FOS_FORCEFILESYSTEM, 0u);
    EXPECT_EQ((c.options & FOS_FORCESHOWHIDDEN) != 0, c.hidden);
    EXPECT_NE(c.options & FOS_NOCHANGEDIR, 0u) << "the dialog's own options stay";
  }
}

// A chosen folder without a local path is handed to the export by a name that
// is never an existing local folder, so the export says why it cannot write
// there; one with a path by its path.
TEST(FileDialogs, ChosenFoldersGiveTheirPathOrShellItem) {
  TComApartment apartment;
  const std::filesystem::path local = std::filesystem::temp_directory_path();
  IShellItem* thisPc = nullptr;
  IShellItem* folder = nullptr;
  ASSERT_TRUE(SUCCEEDED(
      ::SHCreateItemFromParsingName(L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", nullptr, IID_PPV_ARGS(&thisPc))));
  ASSERT_TRUE(SUCCEEDED(::SHCreateItemFromParsingName(local.wstring().c_str(), nullptr, IID_PPV_ARGS(&folder))));

  const std::string exportToThisPc = ExportFolderOf(*thisPc);
  EXPECT_FALSE(exportToThisPc.empty());
  EXPECT_FALSE(std::filesystem::is_directory(std::filesystem::u8path(exportToThisPc)));
  EXPECT_TRUE(SamePlace(std::filesystem::u8path(ExportFolderOf(*folder)), local));

  const TChosenFolder device = ChosenFolderOf(*thisPc);
  EXPECT_TRUE(device.Path.empty());
  ASSERT_TRUE(device.Item);
  EXPECT_FALSE(device.Item->FileSysPath());
  const TChosenFolder onDisk = ChosenFolderOf(*folder);
  EXPECT_TRUE(SamePlace(std::filesystem::u8path(onDisk.Path), local));
  thisPc->Release();
  folder->Release();
}

TEST(FileDialogs, FilterKeepsItsOrderAndAccents) {
  EXPECT_TRUE(FileTypeFilter({}).empty());
  const auto types = FileTypeFilter({{"Sablon fájlok (*.tpl)", "*.tpl"}, {"Minden fájl", "*.*"}});
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(types[0].first, L"Sablon fájlok (*.tpl)");
  EXPECT_EQ(types[0].second, L"*.tpl");
  EXPECT_EQ(types[1].first, L"Minden fájl");
  EXPECT_EQ(types[1].second, L"*.*");
}

TEST(FileDialogs, DefaultExtensionLosesItsDot) {
  EXPECT_EQ(DialogDefaultExtension(".tpl"), L"tpl");
  EXPECT_EQ(DialogDefaultExtension("tpl"), L"tpl");
  EXPECT_EQ(DialogDefaultExtension(""), L"");
  EXPECT_EQ(DialogDefaultExtension("."), L"");
}

TEST(FileDialogs, StartsInTheFolderOfTheBoxsFile) {
  struct TCase {
    const char* path;
    std::wstring folder, fileName;
  };
  const TCase cases[] = {
      {"", L"", L""},
      {"sablon.tpl", L"", L"sablon.tpl"},
      {"C:\\Sablonok\\jegyzőkönyv.tpl", L"C:\\Sablonok", L"jegyzőkönyv.tpl"},
      {"C:/Sablonok/pont.tpl", L"C:/Sablonok", L"pont.tpl"},
      {"C:\\pont.tpl", L"C:\\", L"pont.tpl"},
      {"C:pont.tpl", L"", L"pont.tpl"},
      {"\\\\szerver\\megosztás\\a.tpl", L"\\\\szerver\\megosztás", L"a.tpl"},
      {"C:\\Sablonok\\", L"C:\\Sablonok", L""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.path);
    const TDialogStart start = DialogStartOf(c.path);
    EXPECT_EQ(start.Folder, c.folder);
    EXPECT_EQ(start.FileName, c.fileName);
  }
}

}  // namespace
}  // namespace velmaro::win32
