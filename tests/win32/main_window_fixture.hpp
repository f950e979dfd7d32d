#pragma once
// The main window under test: created with its message boxes, export folder
// and instrument prompts recorded instead of shown, and driven through window
// messages as a user's clicks and keys reach it. Runs headless under wine (its
// null graphics driver).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sample/sample_workspace.hpp"
#include "sources/file_source.hpp"
#include "support/program_folder.hpp"
#include "support/temp_dir.hpp"
#include "ui/win32/main_window.hpp"
#include "ui/win32/ui_metrics.hpp"

namespace velmaro::win32::window_test {

// Lets the window handle what is waiting for it (timers, posted messages).
inline void Pump(DWORD milliseconds = 50) {
  const ULONGLONG until = GetTickCount64() + milliseconds;
  MSG message;
  do {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(5);
  } while (GetTickCount64() < until);
}

inline std::string Text(HWND control) { return WindowTextUtf8(control); }

// An edit box's text with its CR LF line ends read back as LF.
inline std::string MemoText(HWND memo) {
  std::string text = Text(memo), plain;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) plain += text[i];
  return plain;
}

inline bool Checked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }
inline bool Enabled(HWND control) { return IsWindowEnabled(control) != FALSE; }
inline bool HasVisibleStyle(HWND control) { return (GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0; }

inline void Click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

inline std::string ItemText(HWND list, int row, int column) {
  std::wstring buffer(512, L'\0');
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = buffer.data();
  item.cchTextMax = static_cast<int>(buffer.size());
  const LRESULT n = SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  buffer.resize(static_cast<size_t>(n));
  return Utf8FromWide(buffer);
}

inline int SortFormat(HWND list, int column) {
  HDITEMW item{};
  item.mask = HDI_FORMAT;
  SendMessageW(reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0)), HDM_GETITEMW,
               static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
  return item.fmt & (HDF_SORTUP | HDF_SORTDOWN);
}

// The click on a column header as the list view reports it to the window.
inline void ClickHeader(TfrmMain& w, int column) {
  NMLISTVIEW click{};
  click.hdr.hwndFrom = w.Control(kIdProjects);
  click.hdr.idFrom = kIdProjects;
  click.hdr.code = LVN_COLUMNCLICK;
  click.iItem = -1;
  click.iSubItem = column;
  SendMessageW(GetParent(w.Control(kIdProjects)), WM_NOTIFY, kIdProjects, reinterpret_cast<LPARAM>(&click));
}

inline RECT WindowBounds(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

using TSize = std::pair<long, long>;  // width, height
inline TSize FrameSize(const RECT& r) { return {r.right - r.left, r.bottom - r.top}; }

// The frame around a client area of 1086 x 650 (at 96 DPI); no window is
// larger than the system allows (a screen smaller than that, as wine's
// display-less driver has, cuts it down).
inline TSize DesignedFrameSize(TfrmMain& w) {
  RECT frame{0, 0, ScaleForDpi(1086, w.Dpi()), ScaleForDpi(650, w.Dpi())};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(w.Handle(), GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(w.Handle(), GWL_EXSTYLE)));
  return {std::min<long>(frame.right - frame.left, GetSystemMetrics(SM_CXMAXTRACK)),
          std::min<long>(frame.bottom - frame.top, GetSystemMetrics(SM_CYMAXTRACK))};
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES |
                     ICC_BAR_CLASSES | ICC_UPDOWN_CLASS;
    InitCommonControlsEx(&controls);
    programDir = dir.path() / "program";
    test::MakeProgramFolder(programDir);
  }

  std::filesystem::path IniPath() const { return programDir / "Velmaro_Survey_Report.ini"; }

  // A window whose message boxes are recorded instead of shown, and whose
  // device scan finds `devices`.
  std::unique_ptr<TfrmMain> MakeWindow() {
    auto w = std::make_unique<TfrmMain>(PathToUtf8(programDir), [this] { return ScanResult(); });
    w->MessageHook = [this](const std::string& text) { messages.push_back(text); };
    w->ExportFolderChooser = [] { return std::optional<std::string>(); };
    w->InstrumentPrompter = [this](const std::string& guess) {
      prompts.push_back(guess);
      return TInstrumentAnswer{};
    };
    return w;
  }

  TDetectedDeviceArray ScanResult() const {
    TDetectedDeviceArray result;
    for (const std::string& name : deviceNames) result.push_back(TDetectedDevice{name, TSupportedSoftware::None, {}});
    return result;
  }

  TSampleWorkspace MakeWorkspace(int points = 25) {
    TSampleOptions options;
    options.OutDir = dir.path() / "ws";
    options.Points = points;
    return GenerateSampleWorkspace(options);
  }

  static int RowNamed(TfrmMain& w, const std::string& name) {
    const int count = static_cast<int>(SendMessageW(w.Control(kIdProjects), LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
      if (ItemText(w.Control(kIdProjects), i, 0) == name) return i;
    return -1;
  }

  static void SelectRow(TfrmMain& w, int row) {
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(w.Control(kIdProjects), LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
  }

  static std::vector<std::string> ListedNames(TfrmMain& w) {
    std::vector<std::string> names;
    const int count = static_cast<int>(SendMessageW(w.Control(kIdProjects), LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) names.push_back(ItemText(w.Control(kIdProjects), i, 0));
    return names;
  }

  test::TempDir dir;
  std::filesystem::path programDir;
  std::vector<std::string> messages;
  std::vector<std::string> prompts;
  std::vector<std::string> deviceNames;
};

}  // namespace velmaro::win32::window_test
