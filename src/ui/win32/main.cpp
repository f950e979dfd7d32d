// The window program on Windows: one main window and its message loop.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/file_io.hpp"
#include "platform/private_folder.hpp"
#include "platform/program_folder.hpp"
#include "reference/config.hpp"
#include "ui/win32/instrument_prompt_dialog.hpp"
#include "ui/win32/main_window.hpp"
#include "ui/win32/ui_metrics.hpp"

namespace {

namespace fs = std::filesystem;
using velmaro::win32::TfrmMain;

std::vector<std::string> Arguments() {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(velmaro::Utf8FromWide(argv[i]));
  LocalFree(argv);
  return args;
}

// Per-monitor DPI awareness, when the manifest has not set it already.
void BecomeDpiAware() {
  using TSetContext = BOOL(WINAPI*)(HANDLE);
  const auto set = reinterpret_cast<TSetContext>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
  if (set != nullptr) set(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));  // per monitor, version 2
}

// Console output of a program built without a console: the streams it was
// given, else the parent's console when it has one (the screenshot mode
// prints the files it saved).
void AttachParentConsole() {
  const HANDLE given = GetStdHandle(STD_OUTPUT_HANDLE);
  if (given != nullptr && given != INVALID_HANDLE_VALUE) return;
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    FILE* stream = nullptr;
    freopen_s(&stream, "CONOUT$", "w", stdout);
    freopen_s(&stream, "CONOUT$", "w", stderr);
  }
}

int RunWindow(const std::vector<std::string>& args) {
  const velmaro::TProgramFolders& folders = velmaro::ProgramFolders();
  velmaro::PrepareSettingsFolder(folders.Settings, velmaro::ExecutableDir());
  TfrmMain window(velmaro::PathToUtf8(folders.Data), velmaro::PathToUtf8(folders.Settings));
  window.QuitOnDestroy = true;
  // A workspace folder on the command line is opened at once, so it can be
  // reached even while the "Tallózás..." strip is hidden.
  if (!args.empty()) {
    std::error_code ec;
    const fs::path folder = fs::absolute(velmaro::PathFromUtf8(args.front()), ec);
    window.OpenFolder(velmaro::PathToUtf8(ec ? velmaro::PathFromUtf8(args.front()) : folder));
  }
  window.Show(SW_SHOWDEFAULT);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (window.PreTranslateMessage(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

// --- the screenshot mode ---------------------------------------------------

// Runs the message loop for a while, so that the window paints.
void Settle(DWORD milliseconds = 300) {
  const ULONGLONG until = GetTickCount64() + milliseconds;
  MSG message;
  while (GetTickCount64() < until) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(10);
  }
}

// The window as it is on the screen, written as a 24-bit BMP file.
bool SaveWindowPicture(HWND window, const fs::path& file) {
  RECT r{};
  GetWindowRect(window, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // What the screen shows; where the system cannot read the screen back, the
  // window draws itself into the picture.
  bool ok = BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY | CAPTUREBLT) != FALSE;
  if (!ok) ok = PrintWindow(window, memory, 0) != FALSE;
  SelectObject(memory, old);

  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  std::vector<char> pixels(static_cast<size_t>(stride) * static_cast<size_t>(height));
  if (ok)
    ok = GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), reinterpret_cast<BITMAPINFO*>(&info),
                   DIB_RGB_COLORS) == height;
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (!ok) return false;

  BITMAPFILEHEADER header{};
  header.bfType = 0x4D42;  // "BM"
  header.bfOffBits = sizeof header + sizeof info;
  header.bfSize = header.bfOffBits + static_cast<DWORD>(pixels.size());
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes.append(reinterpret_cast<const char*>(&info), sizeof info);
  bytes.append(pixels.data(), pixels.size());
  try {
    velmaro::WriteFileAtomic(file, bytes);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool SavePage(TfrmMain& window, int page, const fs::path& file) {
  window.SetPreviewPage(page);
  Settle();
  if (!SaveWindowPicture(window.Handle(), file)) {
    std::fprintf(stderr, "Nem sikerült menteni: %s\n", velmaro::PathToUtf8(file).c_str());
    return false;
  }
  std::printf("%s\n", velmaro::PathToUtf8(file).c_str());
  return true;
}

// What the prompt's timer needs: the dialog runs its own message loop, so
// the picture is taken from a thread timer that loop dispatches.
struct TPromptShot {
  fs::path File;
  bool Saved = false;
  UINT_PTR Timer = 0;
};
thread_local TPromptShot* promptShot = nullptr;

void CALLBACK TakePromptPicture(HWND, UINT, UINT_PTR, DWORD) {
  if (promptShot == nullptr) return;
  HWND dialog = GetActiveWindow();
  if (dialog == nullptr || GetDlgItem(dialog, velmaro::win32::kIdPromptSerial) == nullptr) return;
  KillTimer(nullptr, promptShot->Timer);
  Settle(200);
  promptShot->Saved = SaveWindowPicture(dialog, promptShot->File);
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

// Hidden mode for checking the look by eye: opens `folder`, generates its
// newest project that has raw data with every export choice ticked, saves a
// picture of every page into `outDir` and exports into `outDir`/export. It works on a private copy of the program
// folder so that the user's settings stay untouched; a settings file beside the workspace folder (as in examples/) is
// used when there is one.
int RunScreenshots(const std::string& outDirText, const std::string& folderText) {
  if (folderText.empty()) {
    std::fprintf(stderr, "Használat: velmaro-survey-report --screenshots MAPPA MUNKATERÜLET\n");
    return 2;
  }
  std::error_code ec;
  const fs::path outDir = fs::absolute(velmaro::PathFromUtf8(outDirText), ec);
  fs::path programDir;
  if (ec || !velmaro::MakeUniquePrivateFolder(velmaro::TempBase() / "velmaro-screenshots-", programDir)) {
    std::fprintf(stderr, "Nem hozható létre a mappa.\n");
    return 1;
  }
  fs::create_directories(outDir, ec);
  struct TRemove {
    fs::path Folder;
    ~TRemove() {
      std::error_code ignored;
      fs::remove_all(Folder, ignored);
    }
  } removeProgramDir{programDir};
  const fs::path dataDir = velmaro::DataFolder();
  fs::copy(dataDir / "Templates", programDir / "Templates", fs::copy_options::recursive, ec);
  fs::copy_file(dataDir / "PointTypes.txt", programDir / "PointTypes.txt", ec);
  const fs::path workspace = fs::absolute(velmaro::PathFromUtf8(folderText), ec);
  const fs::path iniBeside = workspace.parent_path() / "Velmaro_Survey_Report.ini";
  if (fs::exists(iniBeside, ec)) fs::copy_file(iniBeside, programDir / "Velmaro_Survey_Report.ini", ec);

  TfrmMain window(velmaro::PathToUtf8(programDir), [] { return velmaro::TDetectedDeviceArray{}; });
  window.MessageHook = [](const std::string& text) { std::fprintf(stderr, "Üzenet: %s\n", text.c_str()); };
  window.InstrumentPrompter = [](const std::string& guess) {
    return velmaro::TInstrumentAnswer{true, guess.empty() ? std::string("MINTA-001") : guess, "minta"};
  };
  // Opened before the window shows, so that its first activation finds a
  // source and starts no device scan.
  window.OpenFolder(velmaro::PathToUtf8(workspace));
  window.Show(SW_SHOWNORMAL);
  SetForegroundWindow(window.Handle());
  Settle();

  // The newest project with raw data, as a user would most likely pick it.
  const int best = window.Logic().NewestProjectWithRawData();
  if (best < 0) {
    std::fprintf(stderr, "Nincs nyers adattal rendelkező projekt: %s\n", velmaro::PathToUtf8(workspace).c_str());
    return 1;
  }
  const HWND projects = window.Control(velmaro::win32::kIdProjects);
  const int rows = ListView_GetItemCount(projects);
  for (int row = 0; row < rows; ++row) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    ListView_GetItem(projects, &item);
    if (item.lParam == best) {
      ListView_SetItemState(projects, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      ListView_EnsureVisible(projects, row, FALSE);
    }
  }
  // Every export choice, so that the export at the end writes everything it can.
  namespace ids = velmaro::win32;
  for (int box : {ids::kIdZipProject, ids::kIdSavePointsToDXF, ids::kIdExportImages, ids::kIdExportGisPolygons,
                  ids::kIdExportGisPolygonPoints, ids::kIdExportKmz, ids::kIdExportGeoPackage, ids::kIdExportLandXml,
                  ids::kIdExportGeoEasy})
    SendMessageW(window.Control(box), BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(window.Control(ids::kIdGenerate), BM_CLICK, 0, 0);
  Settle();
  if (window.Logic().LastProjectName.empty()) {
    std::fprintf(stderr, "A generálás nem sikerült: %s\n", window.StatusText().c_str());
    return 1;
  }

  bool ok = SavePage(window, 0, outDir / "1-fieldbook.bmp");
  ok = SavePage(window, 1, outDir / "2-points.bmp") && ok;
  ok = SavePage(window, 2, outDir / "3-settings.bmp") && ok;

  TPromptShot shot{outDir / "4-prompt.bmp"};
  promptShot = &shot;
  shot.Timer = SetTimer(nullptr, 0, 400, &TakePromptPicture);
  velmaro::win32::PromptInstrument(window.Handle(), "LG72459377");
  KillTimer(nullptr, shot.Timer);
  promptShot = nullptr;
  if (shot.Saved)
    std::printf("%s\n", velmaro::PathToUtf8(shot.File).c_str());
  else
    ok = false;

  // The export of the generated project, as "Exportálás..." writes it, into
  // `outDir`/export: the files are listed, so the outputs can be checked too.
  const fs::path exportDir = outDir / "export";
  fs::remove_all(exportDir, ec);
  fs::create_directories(exportDir, ec);
  window.ExportFolderChooser = [&] { return std::optional<std::string>(velmaro::PathToUtf8(exportDir)); };
  SendMessageW(window.Control(velmaro::win32::kIdExport), BM_CLICK, 0, 0);
  Settle();
  std::vector<std::string> exported;
  for (const auto& entry : fs::recursive_directory_iterator(exportDir, ec))
    if (entry.is_regular_file(ec)) exported.push_back(velmaro::PathToUtf8(entry.path()));
  std::sort(exported.begin(), exported.end());
  for (const std::string& file : exported) std::printf("%s\n", file.c_str());
  if (exported.empty()) {
    std::fprintf(stderr, "Az exportálás nem írt fájlt: %s\n", window.StatusText().c_str());
    ok = false;
  }
  SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
  return ok ? 0 : 1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  BecomeDpiAware();
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES |
                   ICC_UPDOWN_CLASS;
  InitCommonControlsEx(&controls);
  // The file and folder dialogs and the phones' Shell items are COM objects
  // of this thread's apartment.
  const HRESULT ole = OleInitialize(nullptr);
  int result = 0;
  try {
    const std::vector<std::string> args = Arguments();
    if (!args.empty() && args.front() == "--screenshots") {
      AttachParentConsole();
      result = RunScreenshots(args.size() > 1 ? args[1] : std::string("screenshots"),
                              args.size() > 2 ? args[2] : std::string());
    } else {
      result = RunWindow(args);
    }
  } catch (const std::exception& e) {
    MessageBoxW(nullptr, velmaro::WideFromUtf8(e.what()).c_str(), L"Velmaro Survey Report", MB_OK | MB_ICONERROR);
    result = 1;
  }
  if (SUCCEEDED(ole)) OleUninitialize();
  return result;
}
