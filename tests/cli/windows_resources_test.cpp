// The resources compiled into the Windows programs: velmaro-report.exe's own
// version information, icon and manifest, read from the file as Explorer and
// the loader read them, and what the manifest does to a process that carries
// it (the resource probe, built with the same resources).
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/program_folder.hpp"
#include "platform/win32/wide_text.hpp"

namespace velmaro {
namespace {

namespace fs = std::filesystem;

// The wide forms of RT_MANIFEST and RT_GROUP_ICON (the tests are built without UNICODE).
LPCWSTR ManifestType() { return MAKEINTRESOURCEW(24); }
LPCWSTR GroupIconType() { return MAKEINTRESOURCEW(14); }

fs::path ReportExe() { return ExecutableDir() / "velmaro-report.exe"; }

// The four numbers of the project's version, as the build gives them.
std::vector<WORD> ExpectedVersion() {
  std::vector<WORD> parts;
  const std::string text = VELMARO_FOUR_PART_VERSION;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t dot = text.find('.', start);
    parts.push_back(static_cast<WORD>(std::stoul(text.substr(start, dot - start))));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

class ReportExeVersion : public ::testing::Test {
 protected:
  void SetUp() override {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(ReportExe().c_str(), &ignored);
    ASSERT_GT(size, 0u) << "velmaro-report.exe has no version resource";
    block_.resize(size);
    ASSERT_TRUE(::GetFileVersionInfoW(ReportExe().c_str(), 0, size, block_.data()));
  }

  std::wstring String(const wchar_t* name) {
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040E04B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(block_.data(), key.c_str(), &value, &length) || value == nullptr) return L"<missing>";
    std::wstring text(static_cast<const wchar_t*>(value), length);
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
  }

  std::vector<unsigned char> block_;
};

TEST_F(ReportExeVersion, FixedPartHoldsTheProjectVersion) {
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(block_.data(), L"\\", &value, &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  const std::vector<WORD> v = ExpectedVersion();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(v[1], v[0]));
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(v[3], v[2]));
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "no debug, pre-release or patched flags";
}

TEST_F(ReportExeVersion, HungarianStringTable) {
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(block_.data(), L"\\VarFileInfo\\Translation", &value, &length));
  ASSERT_GE(length, 4u);
  const auto* translation = static_cast<const WORD*>(value);
  EXPECT_EQ(translation[0], 0x040E);
  EXPECT_EQ(translation[1], 1200);

  const std::wstring version = WideFromUtf8(VELMARO_FOUR_PART_VERSION);
  // The description carries accented letters: the resource compiler read the
  // generated file as UTF-8.
  const struct {
    const wchar_t* name;
    std::wstring expected;
  } cases[] = {
      {L"CompanyName", L"Velmaro"},
      {L"ProductName", L"Velmaro Survey Report"},
      {L"FileDescription", WideFromUtf8("Velmaro Survey Report parancssori jelentéskészítő")},
      {L"FileVersion", version},
      {L"ProductVersion", version},
      {L"OriginalFilename", L"velmaro-report.exe"},
      {L"InternalName", L"velmaro-report"},
  };
  for (const auto& c : cases) EXPECT_EQ(String(c.name), c.expected) << "key " << fs::path(c.name).string();
  EXPECT_NE(String(L"LegalCopyright").find(WideFromUtf8("© ")), std::wstring::npos);
  EXPECT_NE(String(L"LegalCopyright").find(L"Velmaro"), std::wstring::npos);
}

// The program's file opened for its resources only, as Explorer does.
class ReportExeResources : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = ::LoadLibraryExW(ReportExe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << "cannot open velmaro-report.exe for its resources";
  }
  void TearDown() override {
    if (module_ != nullptr) ::FreeLibrary(module_);
  }

  std::string Resource(const wchar_t* type, WORD id) {
    const HRSRC found = ::FindResourceW(module_, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) return {};
    const HGLOBAL loaded = ::LoadResource(module_, found);
    const void* data = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (data == nullptr) return {};
    return std::string(static_cast<const char*>(data), ::SizeofResource(module_, found));
  }

  static BOOL CALLBACK CountName(HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
  }
  static BOOL CALLBACK CountLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD, LONG_PTR count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
  }

  HMODULE module_ = nullptr;
};

TEST_F(ReportExeResources, OneManifestWithTheProgramsSettings) {
  // Exactly one manifest in one language: a default manifest linked in by the
  // toolchain beside ours would leave the loader a choice.
  int names = 0;
  ::EnumResourceNamesW(module_, ManifestType(), CountName, reinterpret_cast<LONG_PTR>(&names));
  EXPECT_EQ(names, 1);
  int languages = 0;
  ::EnumResourceLanguagesW(module_, ManifestType(), MAKEINTRESOURCEW(1), CountLanguage,
                           reinterpret_cast<LONG_PTR>(&languages));
  EXPECT_EQ(languages, 1);

  const std::string manifest = Resource(ManifestType(), 1);
  ASSERT_FALSE(manifest.empty()) << "no RT_MANIFEST resource with id 1";
  for (const char* needle :
       {R"(<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>)",
        R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")", R"(publicKeyToken="6595b64144ccf1df")",
        R"(<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2</dpiAwareness>)",
        R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>)",
        R"(<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>)",
        R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)", R"(level="asInvoker")"}) {
    EXPECT_NE(manifest.find(needle), std::string::npos) << "the manifest lacks " << needle;
  }
  EXPECT_NE(manifest.find(std::string(R"(version=")") + VELMARO_FOUR_PART_VERSION + "\""), std::string::npos);
}

TEST_F(ReportExeResources, IconGroupOneHoldsEverySize) {
  const std::string group = Resource(GroupIconType(), 1);
  ASSERT_GE(group.size(), 6u) << "no icon group with id 1";
  // GRPICONDIR: reserved, type 1, count; then 14-byte entries whose first byte
  // is the width (0 for 256).
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(group[i]); };
  EXPECT_EQ(byte(2) | (byte(3) << 8), 1);
  const int count = byte(4) | (byte(5) << 8);
  ASSERT_EQ(group.size(), 6u + 14u * static_cast<size_t>(count));
  std::vector<int> widths;
  for (int i = 0; i < count; ++i) widths.push_back(byte(6 + 14 * static_cast<size_t>(i)));
  EXPECT_EQ(widths, (std::vector<int>{16, 24, 32, 48, 0}));

  const HICON icon = ::LoadIconW(module_, MAKEINTRESOURCEW(1));
  EXPECT_NE(icon, nullptr) << "LoadIconW(instance, MAKEINTRESOURCEW(1)) finds no icon";
}

// Runs the resource probe with one argument and returns its exit code.
DWORD RunProbe(const wchar_t* argument) {
  const fs::path probe = ExecutableDir() / "velmaro-resource-probe.exe";
  std::wstring command = L"\"" + probe.wstring() + L"\" " + argument;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(probe.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process)) {
    ADD_FAILURE() << "cannot start " << probe.string() << ": error " << ::GetLastError();
    return 0;
  }
  DWORD code = 0;
  if (::WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.hProcess, 1);
    ADD_FAILURE() << "the probe did not end in 60 s";
  } else {
    ::GetExitCodeProcess(process.hProcess, &code);
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return code;
}

TEST(ManifestInEffect, ProcessCodePageIsUtf8) {
  // The tests themselves run with the system's code page (so they notice text
  // that goes through it); the programs with the manifest get UTF-8. wine
  // honours the setting as Windows 10 1903 and later do.
  EXPECT_EQ(RunProbe(L"acp"), static_cast<DWORD>(CP_UTF8));
}

TEST(ManifestInEffect, CommonControlsSix) { EXPECT_EQ(RunProbe(L"comctl32"), 6u); }

}  // namespace
}  // namespace velmaro

#endif  // _WIN32
