// Carries the same resources as the shipped programs (version, icon, manifest)
// and reports through its exit code what the manifest changed in its process:
//   resource_probe acp       -> GetACP()
//   resource_probe comctl32  -> 6 when comctl32.dll came from the side-by-side
//                               Common Controls 6 assembly, 5 when from the
//                               system folder (the old controls)
#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && std::wcscmp(argv[1], L"acp") == 0) return static_cast<int>(::GetACP());
  if (argc == 2 && std::wcscmp(argv[1], L"comctl32") == 0) {
    const HMODULE comctl = ::LoadLibraryW(L"comctl32.dll");
    if (comctl == nullptr) return -1;
    wchar_t buffer[MAX_PATH * 4] = {};
    const DWORD length = ::GetModuleFileNameW(comctl, buffer, MAX_PATH * 4);
    std::wstring path(buffer, length);
    for (wchar_t& c : path) c = static_cast<wchar_t>(std::towlower(c));
    return path.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6.") != std::wstring::npos ? 6 : 5;
  }
  return -100;
}
