#include "platform/private_folder.hpp"

#include <windows.h>

#include <sddl.h>

#include <memory>
#include <random>
#include <vector>

#include "platform/file_status.hpp"
#include "platform/win32/handle.hpp"
#include "platform/win32/wide_text.hpp"
#include "platform/win32/win32_error.hpp"

namespace velmaro {

namespace fs = std::filesystem;

namespace {

std::wstring EnvironmentValue(const wchar_t* name) {
  std::wstring value(64, L'\0');
  for (;;) {
    const DWORD n = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) return std::wstring();
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    value.resize(n);  // n counts the terminating zero when it did not fit
  }
}

// The security descriptor of a folder open to this user (and the system
// itself, which backs files up and indexes them) and nobody else, whatever
// the folder it is made in passes on. Null when it cannot be built; the
// folder then takes the rights of its parent, which in the user's own
// temporary folder are the user's.
struct TLocalFreeDeleter {
  void operator()(void* p) const { ::LocalFree(p); }
};
using TPrivateDescriptor = std::unique_ptr<void, TLocalFreeDeleter>;

TPrivateDescriptor PrivateDescriptor() {
  HANDLE rawToken = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return nullptr;
  const TWinHandle token(rawToken);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return nullptr;
  std::vector<unsigned char> buffer(size);
  if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return nullptr;
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  wchar_t* sid = nullptr;
  if (!::ConvertSidToStringSidW(user->User.Sid, &sid)) return nullptr;
  const std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")(A;OICI;FA;;;SY)";
  ::LocalFree(sid);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    return nullptr;
  return TPrivateDescriptor(descriptor);
}

// Creates the folder open to this user only.
bool CreatePrivateDirectory(const fs::path& folder) {
  const TPrivateDescriptor descriptor = PrivateDescriptor();
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  attributes.lpSecurityDescriptor = descriptor.get();
  attributes.bInheritHandle = FALSE;
  return ::CreateDirectoryW(ExtendedPath(folder).c_str(), descriptor ? &attributes : nullptr) != FALSE;
}

}  // namespace

fs::path TempBase() {
  for (const wchar_t* name : {L"TEMP", L"TMP"}) {
    const std::wstring value = EnvironmentValue(name);
    if (!value.empty()) return fs::path(value);
  }
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
  if (n > 0 && n <= MAX_PATH) {
    fs::path base(std::wstring(buffer, n));
    // Given with a closing backslash, which a path of a folder does not need.
    if (!base.has_filename() && base.has_relative_path()) base = base.parent_path();
    return base;
  }
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  return ec || base.empty() ? fs::path(L"C:\\Windows\\Temp") : base;
}

// The temporary folder of a Windows user sits in the user's own profile, so
// the name needs nothing to keep users apart.
std::string PerUserFolderName(const fs::path& /*base*/, std::string_view name) { return std::string(name); }

TPrivateFolderResult MakePrivateFolder(const fs::path& folder) {
  TPrivateFolderResult result;
  if (!CreatePrivateDirectory(folder)) {
    const DWORD code = ::GetLastError();
    if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS) {
      result.Error = Win32ErrorCode(code);
      return result;
    }
  }
  TFileStatus status;
  if (const std::error_code error = LinkStatus(folder, status)) {
    result.Error = error;
    return result;
  }
  if (status.Kind == TFileKind::SymbolicLink) {
    result.Refusal = TPrivateFolderRefusal::SymbolicLink;
  } else if (status.Kind != TFileKind::Directory) {
    result.Refusal = TPrivateFolderRefusal::NotAFolder;
  }
  return result;
}

bool MakeUniquePrivateFolder(const fs::path& prefix, fs::path& made) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  std::wstring stem = prefix.wstring();
  while (stem.size() > 1 && (stem.back() == L'\\' || stem.back() == L'/')) stem.pop_back();
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Letters of one case: names differing only in case are one name here.
    std::wstring name = stem;
    for (int i = 0; i < 8; ++i) name.push_back(static_cast<wchar_t>(kLetters[pick(random)]));
    const fs::path candidate(name);
    if (CreatePrivateDirectory(candidate)) {
      made = candidate;
      return true;
    }
    const DWORD code = ::GetLastError();
    if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

}  // namespace velmaro
