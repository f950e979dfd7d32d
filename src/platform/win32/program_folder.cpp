#include "platform/program_folder.hpp"

#include <windows.h>

#include <string>

namespace velmaro {

std::filesystem::path ExecutableDir() {
  // The name may be longer than MAX_PATH; a buffer that was filled to the
  // brim may have been cut short, so it grows until the name fits.
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) break;
    if (n < name.size()) {
      name.resize(n);
      return std::filesystem::path(name).parent_path();
    }
    if (name.size() >= 32768) break;
    name.resize(name.size() * 2);
  }
  std::error_code ec;
  return std::filesystem::current_path(ec);
}

}  // namespace velmaro
