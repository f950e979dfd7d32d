// The set-up of the Open dialogs that needs no dialog. The dialogs themselves
// (IFileOpenDialog::Show) are modal system windows that wine does not let a
// test drive reliably; they are left to a run on Windows.
#include "ui/win32/file_dialogs.hpp"

#include <gtest/gtest.h>

namespace velmaro::win32 {
namespace {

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
