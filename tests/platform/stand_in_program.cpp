// A small Windows program that stands in for the browser (and its helper
// processes) in the tests of child processes. What it does is chosen by the
// name it is copied under, as the program under test always passes the same
// arguments; files it writes go beside itself.
//   recording-browser  each argument as a UTF-8 line of "args.txt"; a small
//                      PDF wherever "--print-to-pdf=" points
//   silent-browser     ends at once, writes nothing
//   quick              ends at once with exit code 3
//   hanging-browser    starts a helper (itself with "--helper"), which starts
//                      a helper of its own (itself with "--sleep") and writes
//                      its id to "grandchild.pid"; once that is there, writes
//                      half a PDF where "--print-to-pdf=" points and then the
//                      ids of itself and its helper to "self.pid" and
//                      "child.pid" (the last file written), and never ends
//   document-browser   one of several conversions at once: the line of
//                      "plan.txt" whose first word is in the page's address
//                      (the last argument) says what to do: "pdf" writes a
//                      small PDF once every word of the plan has its
//                      "<word>.started" (at most 60 s), "fail" ends without
//                      one, "hang" never ends; first it writes its arguments
//                      to "<word>.args", its id to "<word>.pid" and then
//                      "<word>.started"
//   probe              writes the kinds of its standard handles to "std.txt"
//                      and whether the handle numbered by its first argument
//                      is open in it ("leak.txt")
#include <windows.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win32/wide_text.hpp"

namespace {

std::wstring OwnPath() {
  std::wstring name(32768, L'\0');
  name.resize(::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size())));
  return name;
}

std::wstring Folder(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/") + 1); }

std::wstring Stem(const std::wstring& path) {
  std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
  name = name.substr(0, name.rfind(L'.'));
  for (wchar_t& c : name) c = static_cast<wchar_t>(::towlower(c));
  return name;
}

void WriteWhole(const std::wstring& path, const std::string& bytes) {
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD put = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  ::CloseHandle(file);
}

void WritePdf(int argc, wchar_t** argv, const std::string& content) {
  constexpr std::wstring_view kOption = L"--print-to-pdf=";
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view arg(argv[i]);
    if (arg.substr(0, kOption.size()) == kOption) WriteWhole(std::wstring(arg.substr(kOption.size())), content);
  }
}

const char* KindOf(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return "none";
  switch (::GetFileType(handle)) {
    case FILE_TYPE_CHAR:
      return "char";
    case FILE_TYPE_DISK:
      return "disk";
    case FILE_TYPE_PIPE:
      return "pipe";
    default:
      return "unknown";
  }
}

bool HasContent(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  return ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) &&
         (data.nFileSizeLow != 0 || data.nFileSizeHigh != 0);
}

// Starts this program again with one argument, without waiting for it.
bool StartItself(const std::wstring& self, const wchar_t* argument, DWORD& pid) {
  std::wstring line = L"\"" + self + L"\" " + argument;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &started))
    return false;
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  pid = started.dwProcessId;
  return true;
}

[[noreturn]] void SleepForever() {
  for (;;) ::Sleep(1000);
}

std::string ReadWhole(const std::wstring& path) {
  std::string bytes;
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  ::CloseHandle(file);
  return bytes;
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The words of "plan.txt" with their actions, one "<word> <action>" a line.
std::vector<std::pair<std::string, std::string>> ReadPlan(const std::wstring& folder) {
  std::vector<std::pair<std::string, std::string>> plan;
  const std::string text = ReadWhole(folder + L"plan.txt");
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t blank = line.find(' ');
    if (blank != std::string::npos) plan.emplace_back(line.substr(0, blank), line.substr(blank + 1));
    start = end + 1;
  }
  return plan;
}

int DocumentBrowser(int argc, wchar_t** argv, const std::wstring& folder) {
  if (argc < 2) return 0;
  const std::string page = velmaro::Utf8FromWide(argv[argc - 1]);
  const auto plan = ReadPlan(folder);
  std::string word, action;
  for (const auto& [w, a] : plan) {
    if (page.find(w) == std::string::npos) continue;
    word = w;
    action = a;
  }
  if (word.empty()) return 0;
  const std::wstring base = folder + velmaro::WideFromUtf8(word);
  std::string lines;
  for (int i = 1; i < argc; ++i) lines += velmaro::Utf8FromWide(argv[i]) + "\n";
  WriteWhole(base + L".args", lines);
  WriteWhole(base + L".pid", std::to_string(::GetCurrentProcessId()) + "\n");
  WriteWhole(base + L".started", "");
  if (action == "fail") return 0;
  if (action == "hang") SleepForever();
  int waited = 0;
  for (const auto& entry : plan) {
    while (!Exists(folder + velmaro::WideFromUtf8(entry.first) + L".started")) {
      if (++waited > 600) return 0;
      ::Sleep(100);
    }
  }
  WritePdf(argc, argv, "%PDF-1.4\n");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc > 1 && std::wstring_view(argv[1]) == L"--sleep") SleepForever();
  const std::wstring self = OwnPath();
  const std::wstring folder = Folder(self);
  const std::wstring mode = Stem(self);
  if (argc > 1 && std::wstring_view(argv[1]) == L"--helper") {
    DWORD grandchild = 0;
    if (!StartItself(self, L"--sleep", grandchild)) return 2;
    WriteWhole(folder + L"grandchild.pid", std::to_string(grandchild) + "\n");
    SleepForever();
  }

  if (mode == L"recording-browser") {
    std::string lines;
    for (int i = 1; i < argc; ++i) lines += velmaro::Utf8FromWide(argv[i]) + "\n";
    WriteWhole(folder + L"args.txt", lines);
    WritePdf(argc, argv, "%PDF-1.4\n");
    return 0;
  }
  if (mode == L"document-browser") return DocumentBrowser(argc, argv, folder);
  if (mode == L"quick") return 3;
  if (mode == L"hanging-browser") {
    ::DeleteFileW((folder + L"grandchild.pid").c_str());  // from an earlier run
    DWORD helper = 0;
    if (!StartItself(self, L"--helper", helper)) return 2;
    // The whole tree runs before anyone is told so.
    for (int i = 0; i < 2000 && !HasContent(folder + L"grandchild.pid"); ++i) ::Sleep(10);
    WritePdf(argc, argv, "%PDF-1.4 half");
    WriteWhole(folder + L"child.pid", std::to_string(helper) + "\n");
    WriteWhole(folder + L"self.pid", std::to_string(::GetCurrentProcessId()) + "\n");
    SleepForever();
  }
  if (mode == L"probe") {
    std::string kinds;
    kinds += std::string(KindOf(::GetStdHandle(STD_INPUT_HANDLE))) + "\n";
    kinds += std::string(KindOf(::GetStdHandle(STD_OUTPUT_HANDLE))) + "\n";
    kinds += std::string(KindOf(::GetStdHandle(STD_ERROR_HANDLE))) + "\n";
    WriteWhole(folder + L"std.txt", kinds);
    if (argc > 1) {
      // The number may well be taken by a handle of the child's own; only
      // the parent's file under it counts.
      const auto handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::stoull(velmaro::Utf8FromWide(argv[1]))));
      bool leaked = false;
      if (::GetFileType(handle) == FILE_TYPE_DISK) {
        alignas(FILE_NAME_INFO) unsigned char buffer[4096] = {};
        auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer);
        if (::GetFileInformationByHandleEx(handle, FileNameInfo, info, sizeof buffer - sizeof(wchar_t))) {
          const std::wstring_view name(info->FileName, info->FileNameLength / sizeof(wchar_t));
          leaked = name.size() >= 4 && name.substr(name.size() - 4) == L"leak";
        }
      }
      WriteWhole(folder + L"leak.txt", leaked ? "open\n" : "closed\n");
    }
    return 0;
  }
  // silent-browser and any other name
  return 0;
}
