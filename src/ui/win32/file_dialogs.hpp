#pragma once
// The system's file and folder dialogs (IFileOpenDialog).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sources/shell_item.hpp"

namespace velmaro::win32 {

// Path: file-system path (UTF-8), empty when the item has none; then Item
// (from the item's SIGDN_DESKTOPABSOLUTEPARSING name through ShellItemFromUri)
// is the device folder.
struct TChosenFolder {
  std::string Path;
  TShellItemRef Item;
};

// FOS_PICKFOLDERS | FOS_ALLNONFILESYSTEMITEMS: This PC with phones too.
std::optional<TChosenFolder> ChooseFolder(HWND owner, const std::string& title);
// The export folder: file-system folders only.
std::optional<std::string> ChooseFileSystemFolder(HWND owner, const std::string& title);
// `filter`: {"Sablon fájlok (*.tpl)", "*.tpl"}, ...; empty: no filter.
std::optional<std::string> ChooseOpenFile(HWND owner, const std::string& title,
                                          const std::vector<std::pair<std::string, std::string>>& filter,
                                          const std::string& defaultExtension, const std::string& initialPath);

// The dialog's file types as wide strings (what COMDLG_FILTERSPEC points to),
// in the order given.
std::vector<std::pair<std::wstring, std::wstring>> FileTypeFilter(
    const std::vector<std::pair<std::string, std::string>>& filter);

}  // namespace velmaro::win32
