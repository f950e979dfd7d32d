#include "platform/program_folder.hpp"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <string>

#include "platform/win32/handle.hpp"
#include "platform/win32/wide_text.hpp"

namespace velmaro {

namespace fs = std::filesystem;

fs::path ExecutableDir() {
  // The name may be longer than MAX_PATH; a buffer that was filled to the
  // brim may have been cut short, so it grows until the name fits.
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) break;
    if (n < name.size()) {
      name.resize(n);
      return fs::path(name).parent_path();
    }
    if (name.size() >= 32768) break;
    name.resize(name.size() * 2);
  }
  std::error_code ec;
  return fs::current_path(ec);
}

// The roaming application data, which follows the user between the machines
// of a domain as the settings should.
fs::path UserSettingsDir() {
  PWSTR folder = nullptr;
  fs::path base;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DONT_VERIFY, nullptr, &folder)) &&
      folder != nullptr && folder[0] != L'\0')
    base = fs::path(folder);
  ::CoTaskMemFree(folder);
  if (base.empty()) {
    std::wstring value(MAX_PATH, L'\0');
    const DWORD n = ::GetEnvironmentVariableW(L"APPDATA", value.data(), static_cast<DWORD>(value.size()));
    if (n == 0 || n >= value.size()) return fs::path();
    value.resize(n);
    base = fs::path(value);
  }
  return base / L"Velmaro Survey Report";
}

// The attributes say nothing of the access lists that keep Program Files from
// users, so a file is made there for a moment: a hidden temporary one, gone
// again when its handle closes. The manifest asks for no elevation, so
// Windows does not quietly redirect the write elsewhere.
bool FolderIsWritable(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return false;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::wstring name = L".velmaro-write-check-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(attempt);
    const TWinHandle file(::CreateFileW(ExtendedPath(folder / name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                        nullptr));
    if (file) return true;
    if (::GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

}  // namespace velmaro
