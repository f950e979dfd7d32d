#include "ui/win32/file_dialogs.hpp"

#include <shobjidl.h>

#include "platform/win32/com_apartment.hpp"
#include "platform/win32/com_ref.hpp"
#include "platform/win32/shell_item_com.hpp"
#include "ui/win32/ui_metrics.hpp"

namespace velmaro::win32 {
namespace {

// A name the Shell gives an item, "" when it has none of that kind.
std::string ItemName(IShellItem& item, SIGDN kind) {
  wchar_t* name = nullptr;
  if (FAILED(item.GetDisplayName(kind, &name)) || name == nullptr) return {};
  std::string text = Utf8FromWide(name);
  ::CoTaskMemFree(name);
  return text;
}

TComRef<IShellItem> ItemAt(const std::wstring& path) {
  IShellItem* item = nullptr;
  if (path.empty() || FAILED(::SHCreateItemFromParsingName(path.c_str(), nullptr, IID_PPV_ARGS(&item)))) {
    return nullptr;
  }
  return TComRef<IShellItem>(item);
}

// Shows an open dialog with the given options added; the chosen item, or
// nullptr when the user cancelled or the dialog could not be shown.
template <typename Prepare>
TComRef<IShellItem> RunOpenDialog(HWND owner, const std::string& title, FILEOPENDIALOGOPTIONS extra, Prepare prepare) {
  IFileOpenDialog* created = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&created)))) {
    return nullptr;
  }
  TComRef<IFileOpenDialog> dialog(created);
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  dialog->SetOptions(DialogOptions(options, extra));
  dialog->SetTitle(WideFromUtf8(title).c_str());
  prepare(*dialog);
  if (FAILED(dialog->Show(owner))) return nullptr;
  IShellItem* chosen = nullptr;
  if (FAILED(dialog->GetResult(&chosen))) return nullptr;
  return TComRef<IShellItem>(chosen);
}

void NoPreparation(IFileOpenDialog&) {}

}  // namespace

FILEOPENDIALOGOPTIONS DialogOptions(FILEOPENDIALOGOPTIONS current, FILEOPENDIALOGOPTIONS extra) {
  FILEOPENDIALOGOPTIONS options = current | extra;
  // Items outside the file system exclude the file-system-only flag.
  if ((options & FOS_ALLNONSTORAGEITEMS) != 0) options &= ~static_cast<FILEOPENDIALOGOPTIONS>(FOS_FORCEFILESYSTEM);
  return options;
}

FILEOPENDIALOGOPTIONS SourceFolderDialogOptions() {
  return FOS_PICKFOLDERS | FOS_PATHMUSTEXIST | FOS_FORCESHOWHIDDEN | FOS_ALLNONSTORAGEITEMS;
}

// A phone's folders are offered too, so that choosing one tells the user why
// it cannot be the target instead of the dialog refusing it silently.
FILEOPENDIALOGOPTIONS ExportFolderDialogOptions() {
  return FOS_PICKFOLDERS | FOS_PATHMUSTEXIST | FOS_ALLNONSTORAGEITEMS;
}

std::vector<std::pair<std::wstring, std::wstring>> FileTypeFilter(
    const std::vector<std::pair<std::string, std::string>>& filter) {
  std::vector<std::pair<std::wstring, std::wstring>> types;
  types.reserve(filter.size());
  for (const auto& [name, pattern] : filter) types.emplace_back(WideFromUtf8(name), WideFromUtf8(pattern));
  return types;
}

std::wstring DialogDefaultExtension(const std::string& extension) {
  const size_t start = extension.find_first_not_of('.');
  return start == std::string::npos ? std::wstring() : WideFromUtf8(std::string_view(extension).substr(start));
}

TDialogStart DialogStartOf(const std::string& initialPath) {
  const std::wstring path = WideFromUtf8(initialPath);
  const size_t cut = path.find_last_of(L"\\/");
  if (cut == std::wstring::npos) {
    // "C:name" is a name in the drive's current folder: only the name is kept.
    const size_t drive = path.find(L':');
    return {L"", drive == std::wstring::npos ? path : path.substr(drive + 1)};
  }
  TDialogStart start{path.substr(0, cut), path.substr(cut + 1)};
  if (start.Folder.empty() || start.Folder.back() == L':') start.Folder += L'\\';
  return start;
}

std::optional<TChosenFolder> ChooseFolder(HWND owner, const std::string& title) {
  TComApartment apartment;
  TComRef<IShellItem> chosen = RunOpenDialog(owner, title, SourceFolderDialogOptions(), NoPreparation);
  if (!chosen) return std::nullopt;
  return ChosenFolderOf(*chosen);
}

TChosenFolder ChosenFolderOf(IShellItem& chosen) {
  TChosenFolder folder;
  folder.Path = ItemName(chosen, SIGDN_FILESYSPATH);
  if (folder.Path.empty()) {
    // A folder on a phone: the rest of the program reaches it by its parsing
    // name, on this thread; a device that does not parse its own names back
    // is reached through the chosen item itself.
    const std::string parsingName = ItemName(chosen, SIGDN_DESKTOPABSOLUTEPARSING);
    if (!parsingName.empty()) folder.Item = ShellItemFromUri(parsingName);
    if (!folder.Item) folder.Item = ShellItemOfComItem(&chosen);
  }
  return folder;
}

std::optional<std::string> ChooseExportFolder(HWND owner, const std::string& title) {
  TComApartment apartment;
  TComRef<IShellItem> chosen = RunOpenDialog(owner, title, ExportFolderDialogOptions(), NoPreparation);
  if (!chosen) return std::nullopt;
  return ExportFolderOf(*chosen);
}

std::string ExportFolderOf(IShellItem& chosen) {
  std::string path = ItemName(chosen, SIGDN_FILESYSPATH);
  if (!path.empty()) return path;
  // No local path: its name in the Shell, which is never a local folder (a
  // bare display name could be one, relative to the working folder).
  path = ItemName(chosen, SIGDN_DESKTOPABSOLUTEPARSING);
  if (path.empty()) path = "::" + ItemName(chosen, SIGDN_NORMALDISPLAY);
  return path;
}

std::optional<std::string> ChooseOpenFile(HWND owner, const std::string& title,
                                          const std::vector<std::pair<std::string, std::string>>& filter,
                                          const std::string& defaultExtension, const std::string& initialPath) {
  TComApartment apartment;
  const auto types = FileTypeFilter(filter);
  const std::wstring extension = DialogDefaultExtension(defaultExtension);
  const TDialogStart start = DialogStartOf(initialPath);
  TComRef<IShellItem> chosen = RunOpenDialog(owner, title, FOS_FILEMUSTEXIST | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR,
                                             [&](IFileOpenDialog& dialog) {
                                               if (!types.empty()) {
                                                 std::vector<COMDLG_FILTERSPEC> specs;
                                                 for (const auto& [name, pattern] : types)
                                                   specs.push_back({name.c_str(), pattern.c_str()});
                                                 dialog.SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
                                                 dialog.SetFileTypeIndex(1);
                                               }
                                               if (!extension.empty()) dialog.SetDefaultExtension(extension.c_str());
                                               if (TComRef<IShellItem> folder = ItemAt(start.Folder))
                                                 dialog.SetFolder(folder.Get());
                                               if (!start.FileName.empty()) dialog.SetFileName(start.FileName.c_str());
                                             });
  if (!chosen) return std::nullopt;
  std::string path = ItemName(*chosen, SIGDN_FILESYSPATH);
  if (path.empty()) return std::nullopt;
  return path;
}

}  // namespace velmaro::win32
