#pragma once
// The system's file and folder dialogs (IFileOpenDialog).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it builds on.
#include <shobjidl.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sources/shell_item.hpp"

namespace velmaro::win32 {

// Path: file-system path (UTF-8), empty when the item has none; then Item is
// the device folder. Both are empty when the chosen item can be reached
// neither way (a phone unplugged meanwhile).
struct TChosenFolder {
  std::string Path;
  TShellItemRef Item;
};

// The source folder: This PC with phones too, hidden folders included.
// nullopt when the user cancels. Each of these dialogs joins the calling
// thread to a single-threaded COM apartment for its run.
std::optional<TChosenFolder> ChooseFolder(HWND owner, const std::string& title);
// What the folder dialog's choice gives: its path, else its device item (by
// its parsing name, else the chosen item itself).
TChosenFolder ChosenFolderOf(IShellItem& chosen);
// The export folder: its file-system path; a folder without one (on a phone)
// gives its Shell parsing name, which the export refuses with its message.
std::optional<std::string> ChooseExportFolder(HWND owner, const std::string& title);
std::string ExportFolderOf(IShellItem& chosen);

// The options the dialogs add to the dialog's own (`current`), and how they
// are combined.
FILEOPENDIALOGOPTIONS SourceFolderDialogOptions();
FILEOPENDIALOGOPTIONS ExportFolderDialogOptions();
FILEOPENDIALOGOPTIONS DialogOptions(FILEOPENDIALOGOPTIONS current, FILEOPENDIALOGOPTIONS extra);
// `filter`: {"Sablon fájlok (*.tpl)", "*.tpl"}, ...; empty: no filter.
std::optional<std::string> ChooseOpenFile(HWND owner, const std::string& title,
                                          const std::vector<std::pair<std::string, std::string>>& filter,
                                          const std::string& defaultExtension, const std::string& initialPath);

// --- The parts of the dialogs' set-up that need no dialog ---

// The dialog's file types as wide strings (what COMDLG_FILTERSPEC points to),
// in the order given.
std::vector<std::pair<std::wstring, std::wstring>> FileTypeFilter(
    const std::vector<std::pair<std::string, std::string>>& filter);
// The default extension as IFileDialog takes it: without the leading dot.
std::wstring DialogDefaultExtension(const std::string& extension);
// Where an open dialog starts for the text of a file box: its folder (a drive
// gets its root "\") and its file name; a bare name has no folder.
struct TDialogStart {
  std::wstring Folder;
  std::wstring FileName;
};
TDialogStart DialogStartOf(const std::string& initialPath);

}  // namespace velmaro::win32
