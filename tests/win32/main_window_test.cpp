// The Windows main window, driven through window messages as a user's clicks
// and keys reach it. Runs headless under wine (its null graphics driver).
#include "ui/win32/main_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/file_io.hpp"
#include "reference/config.hpp"
#include "sample/sample_workspace.hpp"
#include "sources/file_source.hpp"
#include "support/program_folder.hpp"
#include "support/temp_dir.hpp"
#include "ui/vitel_rows.hpp"
#include "ui/win32/ui_metrics.hpp"
#include "ui/window_placement.hpp"

namespace velmaro::win32 {
namespace {

namespace fs = std::filesystem;

// Lets the window handle what is waiting for it (timers, posted messages).
void Pump(DWORD milliseconds = 50) {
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

std::string Text(HWND control) { return WindowTextUtf8(control); }

// An edit box's text with its CR LF line ends read back as LF.
std::string MemoText(HWND memo) {
  std::string text = Text(memo), plain;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) plain += text[i];
  return plain;
}

bool Checked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }
bool Enabled(HWND control) { return IsWindowEnabled(control) != FALSE; }
bool HasVisibleStyle(HWND control) { return (GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0; }

void Click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

std::string ItemText(HWND list, int row, int column) {
  std::wstring buffer(512, L'\0');
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = buffer.data();
  item.cchTextMax = static_cast<int>(buffer.size());
  const LRESULT n = SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  buffer.resize(static_cast<size_t>(n));
  return Utf8FromWide(buffer);
}

int SortFormat(HWND list, int column) {
  HDITEMW item{};
  item.mask = HDI_FORMAT;
  SendMessageW(reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0)), HDM_GETITEMW,
               static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
  return item.fmt & (HDF_SORTUP | HDF_SORTDOWN);
}

// The click on a column header as the list view reports it to the window.
void ClickHeader(TfrmMain& w, int column) {
  NMLISTVIEW click{};
  click.hdr.hwndFrom = w.lvProjects;
  click.hdr.idFrom = kIdProjects;
  click.hdr.code = LVN_COLUMNCLICK;
  click.iItem = -1;
  click.iSubItem = column;
  SendMessageW(GetParent(w.lvProjects), WM_NOTIFY, kIdProjects, reinterpret_cast<LPARAM>(&click));
}

RECT WindowBounds(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

using TSize = std::pair<long, long>;  // width, height
TSize FrameSize(const RECT& r) { return {r.right - r.left, r.bottom - r.top}; }

// The frame around a client area of 1086 x 650 (at 96 DPI); no window is
// larger than the system allows (a screen smaller than that, as wine's
// display-less driver has, cuts it down).
TSize DesignedFrameSize(TfrmMain& w) {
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

  fs::path IniPath() const { return programDir / "Velmaro_Survey_Report.ini"; }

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

  SampleWorkspace MakeWorkspace(int points = 25) {
    SampleOptions options;
    options.OutDir = dir.path() / "ws";
    options.Points = points;
    return GenerateSampleWorkspace(options);
  }

  static int RowNamed(TfrmMain& w, const std::string& name) {
    const int count = static_cast<int>(SendMessageW(w.lvProjects, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
      if (ItemText(w.lvProjects, i, 0) == name) return i;
    return -1;
  }

  static void SelectRow(TfrmMain& w, int row) {
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(w.lvProjects, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
  }

  static std::vector<std::string> ListedNames(TfrmMain& w) {
    std::vector<std::string> names;
    const int count = static_cast<int>(SendMessageW(w.lvProjects, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) names.push_back(ItemText(w.lvProjects, i, 0));
    return names;
  }

  test::TempDir dir;
  fs::path programDir;
  std::vector<std::string> messages;
  std::vector<std::string> prompts;
  std::vector<std::string> deviceNames;
};

TEST_F(MainWindowTest, StartsWithoutIniFileWithDefaultsAndClearedBoxes) {
  auto w = MakeWindow();
  EXPECT_EQ(Text(w->Handle()).rfind("Velmaro Survey Report", 0), 0u);
  EXPECT_EQ(FrameSize(WindowBounds(w->Handle())), DesignedFrameSize(*w));
  EXPECT_FALSE(Enabled(w->btnGenerate));
  EXPECT_FALSE(Enabled(w->btnExport));
  EXPECT_FALSE(HasVisibleStyle(w->pnlTop));
  // Only the cable page has a tab.
  EXPECT_FALSE(w->WifiPageActive());
  EXPECT_EQ(SendMessageW(w->pgConnection, TCM_GETITEMCOUNT, 0, 0), 1);
  EXPECT_TRUE(HasVisibleStyle(w->tsCable));
  EXPECT_FALSE(HasVisibleStyle(w->tsWifi));
  EXPECT_EQ(SendMessageW(w->lvProjects, LVM_GETCOLUMNWIDTH, 2, 0), 0);
  EXPECT_EQ(SortFormat(w->lvProjects, 1), HDF_SORTDOWN);
  EXPECT_EQ(SortFormat(w->lvProjects, 0), 0);
  EXPECT_EQ(w->PreviewPage(), 0);
  EXPECT_TRUE(HasVisibleStyle(w->tsFieldbook));
  EXPECT_FALSE(HasVisibleStyle(w->tsSettings));
  EXPECT_EQ(MemoText(w->memoFieldbook),
            "Válassz ki egy projektet a bal oldali listából,\nmajd kattints a \"Jegyzőkönyv generálása\" gombra.");
  EXPECT_EQ(w->StatusText(), "Nem található Velmaro_Survey_Report.ini a program mellett: " + w->Logic().ConfigFilePath);
  EXPECT_EQ(PathFromUtf8(w->Logic().ConfigFilePath), IniPath());
  for (HWND box : {w->chkZipProject, w->chkSavePointsToDXF, w->chkExportImages, w->chkExportGisPolygons,
                   w->chkExportGisPolygonPoints, w->chkExportKmz}) {
    SCOPED_TRACE(Text(box));
    EXPECT_FALSE(Checked(box));
  }
  EXPECT_EQ(Text(w->chkExportKmz), "Google Earth (KMZ)");
  EXPECT_TRUE(Checked(w->chkWriteEovProjection));
  EXPECT_DOUBLE_EQ(w->InsertScaleValue(), 1.0);
  EXPECT_TRUE(Text(w->edtOperator).empty());
  EXPECT_EQ(w->sgVitel.Rows().size(), 1u);
  EXPECT_TRUE(messages.empty());
}

TEST_F(MainWindowTest, StartsWithIniFileValuesAndWifiPageWithoutConnecting) {
  WriteFileAtomic(PathToUtf8(IniPath()),
                  "[Velmaro_Survey_Report]\r\nOperator=Kovács Péter\r\n"
                  "[VITEL]\r\nLG1=2024-1\r\nLG2=2024-2\r\n"
                  "[DEFAULTS]\r\nZipProject=1\r\nSavePointsToDXF=0\r\nExportImages=1\r\nExportGisPolygons=0\r\n"
                  "ExportGisPolygonPoints=1\r\nExportKmz=1\r\nWriteEovProjection=0\r\nInsertScale=2.5\r\n"
                  "[NETWORK]\r\nLastOctet=171\r\nLastModeWifi=1\r\n");
  auto w = MakeWindow();
  EXPECT_TRUE(Checked(w->chkExportKmz));
  EXPECT_FALSE(Checked(w->chkWriteEovProjection));
  EXPECT_TRUE(Checked(w->chkZipProject));
  EXPECT_FALSE(Checked(w->chkSavePointsToDXF));
  EXPECT_TRUE(Checked(w->chkExportImages));
  EXPECT_FALSE(Checked(w->chkExportGisPolygons));
  EXPECT_TRUE(Checked(w->chkExportGisPolygonPoints));
  EXPECT_DOUBLE_EQ(w->InsertScaleValue(), 2.5);
  EXPECT_EQ(Text(w->edtOperator), "Kovács Péter");
  EXPECT_EQ(w->sgVitel.Rows(),
            (std::vector<std::pair<std::string, std::string>>{{"LG1", "2024-1"}, {"LG2", "2024-2"}}));
  EXPECT_EQ(Text(w->edtWifiOctet), "171");
  // The WiFi page is active without a tab of its own (no tab is selected), and
  // start-up itself never connects.
  EXPECT_TRUE(w->WifiPageActive());
  EXPECT_EQ(SendMessageW(w->pgConnection, TCM_GETITEMCOUNT, 0, 0), 1);
  EXPECT_EQ(SendMessageW(w->pgConnection, TCM_GETCURSEL, 0, 0), -1);
  EXPECT_TRUE(HasVisibleStyle(w->tsWifi));
  EXPECT_FALSE(HasVisibleStyle(w->tsCable));
  EXPECT_EQ(w->Logic().Source.Kind, TFileSourceKind::None);
  EXPECT_TRUE(w->StatusText().empty());
  EXPECT_TRUE(messages.empty());

  // Choosing the cable tab leaves the WiFi page.
  SendMessageW(w->pgConnection, TCM_SETCURSEL, 0, 0);
  NMHDR change{w->pgConnection, kIdConnection, TCN_SELCHANGE};
  SendMessageW(w->Handle(), WM_NOTIFY, kIdConnection, reinterpret_cast<LPARAM>(&change));
  EXPECT_FALSE(w->WifiPageActive());
  EXPECT_EQ(SendMessageW(w->pgConnection, TCM_GETITEMCOUNT, 0, 0), 1);
  EXPECT_TRUE(HasVisibleStyle(w->tsCable));
  EXPECT_TRUE(messages.empty());
}

TEST_F(MainWindowTest, HeaderClicksSortEachColumnBothWays) {
  SampleWorkspace ws = MakeWorkspace();
  std::map<std::string, const SampleProject*> byName;
  for (const SampleProject& p : ws.Projects) byName[p.DisplayName] = &p;

  auto w = MakeWindow();
  w->Logic().LoadProjects(MakeLocalSource(PathToUtf8(ws.Root)));
  ASSERT_EQ(ListedNames(*w).size(), 3u);
  // The newest project comes first as delivered.
  EXPECT_EQ(ListedNames(*w).front(),
            std::max_element(ws.Projects.begin(), ws.Projects.end(), [](const auto& a, const auto& b) {
              return a.Modified < b.Modified;
            })->DisplayName);

  auto upper = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    return s;
  };
  const struct {
    int column;
    bool ascending;
  } clicks[] = {{0, true}, {0, false}, {1, true}, {1, false}, {2, true}, {2, false}};
  for (const auto& click : clicks) {
    SCOPED_TRACE(testing::Message() << "column " << click.column << (click.ascending ? " ascending" : " descending"));
    SelectRow(*w, RowNamed(*w, ws.Projects[0].DisplayName));
    ClickHeader(*w, click.column);
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(SortFormat(w->lvProjects, c), c != click.column ? 0 : click.ascending ? HDF_SORTUP : HDF_SORTDOWN);
    const std::vector<std::string> listed = ListedNames(*w);
    ASSERT_EQ(listed.size(), 3u);
    for (size_t i = 1; i < listed.size(); ++i) {
      const SampleProject& a = *byName.at(listed[i - 1]);
      const SampleProject& b = *byName.at(listed[i]);
      bool inOrder = true;
      switch (click.column) {
        case 0: inOrder = click.ascending ? upper(a.DisplayName) <= upper(b.DisplayName) : upper(a.DisplayName) >= upper(b.DisplayName); break;
        case 1: inOrder = click.ascending ? a.Modified <= b.Modified : a.Modified >= b.Modified; break;
        default: {
          const bool rawA = a.Kind != SampleProjectKind::DatabaseOnly, rawB = b.Kind != SampleProjectKind::DatabaseOnly;
          inOrder = click.ascending ? rawA <= rawB : rawA >= rawB;
        }
      }
      EXPECT_TRUE(inOrder) << listed[i - 1] << " / " << listed[i];
    }
    // Re-listing clears the selection and both buttons.
    EXPECT_EQ(SendMessageW(w->lvProjects, LVM_GETSELECTEDCOUNT, 0, 0), 0);
    EXPECT_FALSE(Enabled(w->btnGenerate));
    EXPECT_FALSE(Enabled(w->btnExport));
  }
}

TEST_F(MainWindowTest, RowsShowTheirDataAndSelectingOneWithoutRawDataExplainsWhy) {
  SampleWorkspace ws = MakeWorkspace();
  auto w = MakeWindow();
  w->Logic().LoadProjects(MakeLocalSource(PathToUtf8(ws.Root)));
  EXPECT_EQ(w->StatusText(), "3 projekt található.");
  for (const SampleProject& p : ws.Projects) {
    SCOPED_TRACE(p.DisplayName);
    const int row = RowNamed(*w, p.DisplayName);
    ASSERT_GE(row, 0);
    EXPECT_EQ(ItemText(w->lvProjects, row, 2), p.Kind == SampleProjectKind::DatabaseOnly ? "nincs" : "van");
    EXPECT_NE(ItemText(w->lvProjects, row, 1), "-");
    SelectRow(*w, row);
    EXPECT_EQ(Enabled(w->btnGenerate), p.Kind != SampleProjectKind::DatabaseOnly);
    if (p.Kind == SampleProjectKind::DatabaseOnly) {
      EXPECT_EQ(w->StatusText(), "Ehhez a projekthez nincs .raw/.rw5 adat.");
    }
  }
}

class GeneratedWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ws = MakeWorkspace();
    full = &ws.Projects[0];
    for (const SampleProject& p : ws.Projects)
      if (p.Kind == SampleProjectKind::DatabaseOnly) noRaw = &p;
    ASSERT_EQ(full->Kind, SampleProjectKind::Full);
    ASSERT_NE(noRaw, nullptr);
    w = MakeWindow();
    w->Logic().Config.SetVitel(full->ReceiverSerial, "V-9");
    w->Logic().LoadProjects(MakeLocalSource(PathToUtf8(ws.Root)));
    ASSERT_EQ(ListedNames(*w).size(), 3u);
  }

  void Generate() {
    const int row = RowNamed(*w, full->DisplayName);
    ASSERT_GE(row, 0);
    SelectRow(*w, row);
    ASSERT_TRUE(Enabled(w->btnGenerate));
    Click(w->btnGenerate);
    ASSERT_TRUE(Enabled(w->btnExport)) << (messages.empty() ? w->StatusText() : messages.front());
  }

  SampleWorkspace ws;
  const SampleProject* full = nullptr;
  const SampleProject* noRaw = nullptr;
  std::unique_ptr<TfrmMain> w;
};

TEST_F(GeneratedWindowTest, GeneratingFillsBothPreviewsAndEnablesExport) {
  w->SetPreviewPage(2);
  Generate();
  EXPECT_NE(MemoText(w->memoFieldbook).find(full->Name), std::string::npos);
  EXPECT_NE(MemoText(w->memoPoints).find("Koordináta jegyzék"), std::string::npos);
  // The edit boxes get CR LF line ends whatever the documents use.
  const std::string raw = Text(w->memoPoints);
  EXPECT_NE(raw.find("\r\n"), std::string::npos);
  for (size_t at = raw.find('\n'); at != std::string::npos; at = raw.find('\n', at + 1)) {
    ASSERT_GT(at, 0u);
    ASSERT_EQ(raw[at - 1], '\r');
  }
  EXPECT_EQ(w->PreviewPage(), 0);
  EXPECT_TRUE(HasVisibleStyle(w->tsFieldbook));
  EXPECT_FALSE(HasVisibleStyle(w->tsSettings));
  EXPECT_EQ(w->StatusText(), full->Name + ": " + std::to_string(w->Logic().LastReportPointCount) + " pont, műszer " +
                                 full->ReceiverSerial + " (VITEL V-9)." + QualityWarning(w->Logic().Generated));
  EXPECT_FALSE(w->IsBusy());
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(prompts.empty());
}

TEST_F(GeneratedWindowTest, DoubleClickOnARowGenerates) {
  const int row = RowNamed(*w, full->DisplayName);
  SelectRow(*w, row);
  NMITEMACTIVATE activate{};
  activate.hdr = NMHDR{w->lvProjects, kIdProjects, static_cast<UINT>(NM_DBLCLK)};
  activate.iItem = row;
  SendMessageW(w->Handle(), WM_NOTIFY, kIdProjects, reinterpret_cast<LPARAM>(&activate));
  EXPECT_EQ(w->Logic().LastProjectName, full->Name);
  EXPECT_TRUE(Enabled(w->btnExport));
}

TEST_F(GeneratedWindowTest, ProjectWithoutRawDataDisablesGenerateButKeepsExport) {
  Generate();
  SelectRow(*w, RowNamed(*w, noRaw->DisplayName));
  EXPECT_FALSE(Enabled(w->btnGenerate));
  EXPECT_TRUE(Enabled(w->btnExport));
  EXPECT_EQ(w->StatusText(), "Ehhez a projekthez nincs .raw/.rw5 adat.");
}

TEST_F(GeneratedWindowTest, ExportWritesTheChosenFiles) {
  Generate();
  const fs::path out = dir.path() / "kimenet ő";
  fs::create_directories(out);
  int chooserCalls = 0;
  w->ExportFolderChooser = [&] {
    ++chooserCalls;
    return std::optional<std::string>(PathToUtf8(out));
  };
  Click(w->chkZipProject);
  Click(w->chkSavePointsToDXF);
  ASSERT_TRUE(Checked(w->chkZipProject));
  ASSERT_TRUE(Checked(w->chkSavePointsToDXF));
  Click(w->btnExport);
  EXPECT_EQ(chooserCalls, 1);
  EXPECT_TRUE(messages.empty()) << messages.front();
  const std::string stem = SafeFileNameComponent(full->Name);
  for (const std::string& file : {stem + ".mjk.md", stem + ".pnt.txt", stem + ".cad.dxf", stem + ".zip"}) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(fs::exists(out / PathFromUtf8(file)));
  }
  const std::string fieldbook = ReadFileBytes(out / PathFromUtf8(stem + ".mjk.md"));
  EXPECT_NE(fieldbook.find("\r\n"), std::string::npos);
  EXPECT_EQ(w->StatusText().rfind("Exportálva: ", 0), 0u) << w->StatusText();
  EXPECT_FALSE(w->IsBusy());

  // A cancelled chooser writes nothing and changes nothing.
  const std::string status = w->StatusText();
  w->ExportFolderChooser = [] { return std::optional<std::string>(); };
  Click(w->btnExport);
  EXPECT_EQ(w->StatusText(), status);
}

// Enter presses "Jegyzőkönyv generálása" as a dialog's default button, except
// where the focused control uses Enter itself.
TEST_F(GeneratedWindowTest, EnterGeneratesUnlessTheFocusedControlUsesIt) {
  w->Show();
  Pump();
  w->Logic().LocalIPv4Source = [] { return std::string(); };
  const std::string noLocalAddress =
      "Nem sikerült megállapítani ennek a gépnek a helyi IP-címét, ezért csak a teljes cím megadásával lehet "
      "csatlakozni (pl. 192.168.1.171).";
  int exportChosen = 0;
  w->ExportFolderChooser = [&] {
    ++exportChosen;
    return std::optional<std::string>();
  };
  const struct {
    const char* name;
    std::function<HWND()> focus;
    bool generates;
    int exports;
    std::vector<std::string> messages;
  } cases[] = {
      {"project list", [&] { return w->lvProjects; }, true, 0, {}},
      {"device list", [&] { return w->cmbDevices; }, true, 0, {}},
      {"export check box", [&] { return w->chkZipProject; }, true, 0, {}},
      {"operator box",
       [&] {
         w->SetPreviewPage(2);
         return w->edtOperator;
       },
       true, 0, {}},
      {"focused export button presses itself", [&] { return w->btnExport; }, false, 1, {}},
      {"WiFi address box connects instead",
       [&] {
         w->SetConnectionPage(true);
         SetWindowTextW(w->edtWifiOctet, L"171");
         return w->edtWifiOctet;
       },
       false, 0, {noLocalAddress}},
      {"VITEL cell being edited",
       [&] {
         w->SetPreviewPage(2);
         w->sgVitel.BeginEdit(0, 0);
         return w->sgVitel.Editor();
       },
       false, 0, {}},
      {"preview box",
       [&] {
         w->SetPreviewPage(0);
         return w->memoFieldbook;
       },
       false, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh selection: nothing generated yet for this case.
    w->Logic().lvProjectsColumnClick(0);
    SelectRow(*w, RowNamed(*w, full->DisplayName));
    ASSERT_TRUE(Enabled(w->btnGenerate));
    ASSERT_FALSE(Enabled(w->btnExport));
    if (c.exports > 0) EnableWindow(w->btnExport, TRUE);
    messages.clear();
    exportChosen = 0;
    HWND target = c.focus();
    ASSERT_NE(target, nullptr);
    SetFocus(target);
    if (GetFocus() != target) GTEST_SKIP() << "the window system here gives no keyboard focus";
    MSG key{target, WM_KEYDOWN, VK_RETURN, 1, GetTickCount(), {}};
    if (!w->PreTranslateMessage(key)) {
      TranslateMessage(&key);
      DispatchMessageW(&key);
    }
    Pump(20);
    EXPECT_EQ(Enabled(w->btnExport) && c.exports == 0, c.generates);
    EXPECT_EQ(exportChosen, c.exports);
    EXPECT_EQ(messages, c.messages);
    if (w->sgVitel.Editor() != nullptr) w->sgVitel.EndEdit(false);
    w->SetConnectionPage(false);
  }
}

TEST_F(MainWindowTest, HugePreviewsShowTheirBeginningWithANote) {
  auto w = MakeWindow();
  std::string big;
  for (int i = 0; big.size() < (size_t{5} << 20); ++i) big += "sor " + std::to_string(i) + " – ékezetes\n";
  w->SetPreviews(big, "kicsi");
  const std::string shown = MemoText(w->memoFieldbook);
  EXPECT_EQ(shown.rfind("sor 0 – ékezetes\nsor 1 – ékezetes\n", 0), 0u);
  EXPECT_LT(shown.size(), size_t{5} << 20);
  const std::string note = "az exportált fájl a teljes szöveget tartalmazza.)";
  ASSERT_GE(shown.size(), note.size());
  EXPECT_EQ(shown.substr(shown.size() - note.size()), note);
  EXPECT_EQ(MemoText(w->memoPoints), "kicsi");
}

TEST_F(MainWindowTest, SavingSettingsRewritesTheVitelSection) {
  auto w = MakeWindow();
  SetWindowTextUtf8(w->edtOperator, "  Nagy Anna ");
  // Typed with the other decimal separator too.
  SetWindowTextW(w->fseInsertScale, L"2,5");
  // The grid starts with one empty row; "Új sor" adds the rest; the first
  // cell is typed into its in-place editor.
  w->sgVitel.BeginEdit(0, 0);
  ASSERT_NE(w->sgVitel.Editor(), nullptr);
  SetWindowTextW(w->sgVitel.Editor(), L"A1");
  w->sgVitel.EndEdit(true);
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"A1", "V1"}, {" B2 ", " V2 "}, {"", "orphan"}, {"A1", "V3"}, {"   ", ""}};
  w->sgVitel.SetRows(rows);
  Click(w->btnSaveSettings);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(w->StatusText(), "Beállítások elmentve: " + w->Logic().ConfigFilePath);

  const std::string ini = ReadFileBytes(IniPath());
  auto section = [&](const std::string& name) {
    std::vector<std::string> lines;
    bool inside = false;
    size_t start = 0;
    while (start < ini.size()) {
      size_t end = ini.find('\n', start);
      if (end == std::string::npos) end = ini.size();
      std::string line = ini.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line.front() == '[')
        inside = line == "[" + name + "]";
      else if (inside && !line.empty())
        lines.push_back(line);
      start = end + 1;
    }
    return lines;
  };
  // The repeated serial keeps its first place and its last value; empty serials are dropped.
  EXPECT_EQ(section("VITEL"), (std::vector<std::string>{"A1=V3", "B2=V2"}));
  EXPECT_EQ(section("Velmaro_Survey_Report"), (std::vector<std::string>{"Operator=Nagy Anna"}));
  EXPECT_EQ(w->sgVitel.Rows(), (std::vector<std::pair<std::string, std::string>>{{"A1", "V3"}, {"B2", "V2"}}));
  EXPECT_EQ(Text(w->edtOperator), "Nagy Anna");
  TReportConfig saved;
  saved.LoadFromFile(PathToUtf8(IniPath()));
  EXPECT_DOUBLE_EQ(saved.InsertScale, 2.5);
}

// The arrows step the insert scale by tenths within 0.1 to 100; text that is
// no number leaves the last value.
TEST_F(MainWindowTest, InsertScaleArrowsStepByTenthsWithinTheRange) {
  auto w = MakeWindow();
  const struct {
    const wchar_t* typed;  // nullptr: keep the box as it is
    int delta;
    double expected;
  } steps[] = {{L"2.5", +1, 2.6}, {nullptr, -1, 2.5}, {nullptr, -1, 2.4}, {L"99.95", +1, 100.0}, {nullptr, +1, 100.0},
               {L"0,15", -1, 0.1},  {nullptr, -1, 0.1}, {L"abc", +1, 0.2},  {L"7", 0, 7.0}};
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::Message() << step.expected);
    if (step.typed != nullptr) SetWindowTextW(w->fseInsertScale, step.typed);
    if (step.delta != 0) {
      NMUPDOWN change{};
      change.hdr = NMHDR{w->udInsertScale, kIdInsertScaleSpin, static_cast<UINT>(UDN_DELTAPOS)};
      change.iDelta = step.delta;
      SendMessageW(GetParent(w->udInsertScale), WM_NOTIFY, kIdInsertScaleSpin, reinterpret_cast<LPARAM>(&change));
    } else {
      w->SettingsValues();
    }
    EXPECT_NEAR(w->InsertScaleValue(), step.expected, 1e-9);
  }
  EXPECT_DOUBLE_EQ(w->SettingsValues().InsertScale, 7.0);
}

// The "Tűréshatárok" group shows the limits of the settings file and saves
// what is typed; a box without a valid value saves nothing and says which.
TEST_F(MainWindowTest, TolerancesAreEditedOnTheSettingsPage) {
  WriteFileAtomic(PathToUtf8(IniPath()), "[TOLERANCES]\r\nMaxHRMS=0.02\r\nFloatIsBreach=0\r\n");
  auto w = MakeWindow();
  EXPECT_EQ(GetDlgItem(w->tsSettings, kIdToleranceEdits), w->edtTolerances[0]);
  EXPECT_EQ(WindowTextUtf8(w->edtTolerances[0]), "0.020");
  EXPECT_EQ(WindowTextUtf8(w->edtTolerances[2]), "4.0");
  EXPECT_EQ(WindowTextUtf8(w->lblTolerances[0]), "Max. HRMS (m):");
  EXPECT_EQ(SendMessageW(w->chkFloatIsBreach, BM_GETCHECK, 0, 0), BST_UNCHECKED);

  SetWindowTextW(w->edtTolerances[1], L"0,04");
  SetWindowTextW(w->edtTolerances[3], L"7");
  Click(w->chkFloatIsBreach);
  Click(w->btnSaveSettings);
  EXPECT_TRUE(messages.empty());
  TReportConfig saved;
  saved.LoadFromFile(PathToUtf8(IniPath()));
  EXPECT_EQ(saved.Tolerances.MaxHRMS, 0.02);
  EXPECT_EQ(saved.Tolerances.MaxVRMS, 0.04);
  EXPECT_EQ(saved.Tolerances.MinSatellites, 7);
  EXPECT_TRUE(saved.Tolerances.FloatIsBreach);
  EXPECT_EQ(WindowTextUtf8(w->edtTolerances[1]), "0.040");

  SetWindowTextW(w->edtTolerances[2], L"sok");
  Click(w->btnSaveSettings);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Max. PDOP"), std::string::npos) << messages[0];
  TReportConfig unchanged;
  unchanged.LoadFromFile(PathToUtf8(IniPath()));
  EXPECT_EQ(unchanged.Tolerances.MaxPDOP, 4.0);
}

// RECT of a control in its parent's client coordinates.
RECT PlaceOf(HWND control) {
  RECT r = WindowBounds(control);
  MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// However low the window, the settings page's grid shows a few rows and its
// groups do not run into each other: the page scrolls instead.
TEST_F(MainWindowTest, SettingsPageScrollsRatherThanSqueezing) {
  auto w = MakeWindow();
  const TSize designed = DesignedFrameSize(*w);
  for (const TSize& size : {designed, TSize{100, 100}}) {  // the second is cut to the smallest the window allows
    SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
    SetWindowPos(w->Handle(), nullptr, 0, 0, size.first, size.second, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(w->tsSettings, WM_VSCROLL, SB_TOP, 0);
    const RECT grid = PlaceOf(w->sgVitel.Handle());
    EXPECT_GE(grid.bottom - grid.top, w->sgVitel.HeightForRows(kMinVisibleVitelRows));
    EXPECT_LT(grid.bottom, PlaceOf(w->grpTemplates).top);
    EXPECT_LE(PlaceOf(w->grpTemplates).bottom, PlaceOf(w->grpDxf).top);
    EXPECT_LE(PlaceOf(w->grpGis).bottom, PlaceOf(w->grpTolerances).top);
    EXPECT_LE(PlaceOf(w->grpTolerances).bottom, PlaceOf(w->btnSaveSettings).top);
    const RECT gis = PlaceOf(w->grpGis), check = PlaceOf(w->chkWriteEovProjection);
    EXPECT_TRUE(check.top >= gis.top && check.bottom <= gis.bottom && check.right <= gis.right);

    RECT page{};
    GetClientRect(w->tsSettings, &page);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    const bool scrolls = GetScrollInfo(w->tsSettings, SB_VERT, &info) && info.nMax + 1 > static_cast<int>(info.nPage) &&
                         info.nPage > 0;
    if (!scrolls) {
      EXPECT_LE(PlaceOf(w->btnSaveSettings).bottom, page.bottom);
      continue;
    }
    // Scrolled to the end, the save button is in sight; back at the top, the operator's box.
    EXPECT_GT(PlaceOf(w->btnSaveSettings).bottom, page.bottom);
    SendMessageW(w->tsSettings, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_LE(PlaceOf(w->btnSaveSettings).bottom, page.bottom);
    EXPECT_LT(PlaceOf(w->edtOperator).top, 0);
    SendMessageW(w->tsSettings, WM_VSCROLL, SB_TOP, 0);
    EXPECT_GE(PlaceOf(w->edtOperator).top, 0);
  }
}

TEST_F(MainWindowTest, WithoutAStoredPlacementTheWindowIsCentred) {
  const struct {
    const char* name;
    const char* ini;  // "" for no ini file
  } cases[] = {
      {"no ini file", ""},
      {"no placement in the ini file", "[Velmaro_Survey_Report]\r\nOperator=X\r\n"},
      {"stored window too small", "[WINDOW]\r\nLeft=10\r\nTop=10\r\nWidth=150\r\nHeight=100\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(IniPath());
    if (*c.ini != '\0') WriteFileAtomic(PathToUtf8(IniPath()), c.ini);
    auto w = MakeWindow();
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(w->Handle(), MONITOR_DEFAULTTOPRIMARY), &monitor));
    const RECT& work = monitor.rcWork;
    const RECT frame = WindowBounds(w->Handle());
    const TScreenPoint expected =
        CentredInWorkArea(frame.right - frame.left, frame.bottom - frame.top,
                          TScreenRect{work.left, work.top, work.right - work.left, work.bottom - work.top});
    EXPECT_EQ(frame.left, expected.X);
    EXPECT_EQ(frame.top, expected.Y);
  }
}

TEST_F(MainWindowTest, WindowPlacementIsRestoredOnlyWhenOnScreen) {
  const int vx = GetSystemMetrics(SM_XVIRTUALSCREEN), vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int vw = GetSystemMetrics(SM_CXVIRTUALSCREEN), vh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  const struct {
    const char* name;
    int left, top;
    bool restored;
  } cases[] = {
      {"inside", vx + 30, vy + 20, true},
      {"right of every monitor", vx + vw - 40, vy + 20, false},
      {"left of every monitor", vx - 960, vy + 20, false},
      {"below every monitor", vx + 30, vy + vh - 10, false},
      {"title bar above every monitor", vx + 30, vy - 50, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TReportConfig config;
    config.WindowLeft = c.left;
    config.WindowTop = c.top;
    config.WindowWidth = 1000;
    config.WindowHeight = 600;
    config.SaveToFile(PathToUtf8(IniPath()));
    auto w = MakeWindow();
    const RECT frame = WindowBounds(w->Handle());
    if (c.restored) {
      EXPECT_EQ(frame.left, c.left);
      EXPECT_EQ(frame.top, c.top);
      EXPECT_EQ(frame.right - frame.left, 1000);
      EXPECT_EQ(frame.bottom - frame.top, 600);
    } else {
      EXPECT_EQ(FrameSize(frame), DesignedFrameSize(*w));
      EXPECT_FALSE(frame.left == c.left && frame.top == c.top);
    }
  }
}

TEST_F(MainWindowTest, ClosingSavesPlacementAndControls) {
  {
    auto w = MakeWindow();
    SetWindowPos(w->Handle(), nullptr, 40, 30, 960, 640, SWP_NOZORDER | SWP_NOACTIVATE);
    Click(w->chkSavePointsToDXF);
    Click(w->chkExportImages);
    SetWindowTextW(w->edtFieldbookTemplate, L"saját.md.tpl");
    w->SetConnectionPage(true);
    SendMessageW(w->Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(w->Handle(), nullptr);
  }
  TReportConfig saved;
  saved.LoadFromFile(PathToUtf8(IniPath()));
  EXPECT_EQ(saved.WindowLeft, 40);
  EXPECT_EQ(saved.WindowTop, 30);
  EXPECT_EQ(saved.WindowWidth, 960);
  EXPECT_EQ(saved.WindowHeight, 640);
  EXPECT_FALSE(saved.WindowMaximized);
  EXPECT_FALSE(saved.ZipProject);
  EXPECT_TRUE(saved.SavePointsToDXF);
  EXPECT_TRUE(saved.ExportImages);
  EXPECT_TRUE(saved.LastModeWifi);
  EXPECT_EQ(saved.FieldbookTemplate, "saját.md.tpl");

  // The next start takes the stored placement.
  auto again = MakeWindow();
  const RECT frame = WindowBounds(again->Handle());
  EXPECT_EQ(frame.left, 40);
  EXPECT_EQ(frame.top, 30);
  EXPECT_EQ(frame.right - frame.left, 960);
  EXPECT_EQ(frame.bottom - frame.top, 640);
  EXPECT_TRUE(Checked(again->chkSavePointsToDXF));
  EXPECT_TRUE(again->WifiPageActive());
}

TEST_F(MainWindowTest, ClosingMaximisedStoresRestoredBoundsAndMinimisedKeepsThem) {
  {
    auto w = MakeWindow();
    SetWindowPos(w->Handle(), nullptr, 40, 30, 960, 640, SWP_NOZORDER | SWP_NOACTIVATE);
    w->Show(SW_SHOWMAXIMIZED);
    Pump();
    if (!IsZoomed(w->Handle())) GTEST_SKIP() << "this window system does not maximise windows";
    SendMessageW(w->Handle(), WM_CLOSE, 0, 0);
  }
  TReportConfig saved;
  saved.LoadFromFile(PathToUtf8(IniPath()));
  EXPECT_TRUE(saved.WindowMaximized);
  EXPECT_EQ(saved.WindowLeft, 40);
  EXPECT_EQ(saved.WindowTop, 30);
  EXPECT_EQ(saved.WindowWidth, 960);
  EXPECT_EQ(saved.WindowHeight, 640);

  {
    auto w = MakeWindow();
    w->Show();
    Pump();
    EXPECT_TRUE(IsZoomed(w->Handle()));
    ShowWindow(w->Handle(), SW_MINIMIZE);
    Pump();
    if (!IsIconic(w->Handle())) {
      std::printf("minimising is not supported here; that half is not checked\n");
      return;
    }
    SendMessageW(w->Handle(), WM_CLOSE, 0, 0);
  }
  TReportConfig after;
  after.LoadFromFile(PathToUtf8(IniPath()));
  EXPECT_TRUE(after.WindowMaximized);
  EXPECT_EQ(after.WindowLeft, 40);
  EXPECT_EQ(after.WindowWidth, 960);
}

// Activating a window without a source scans for devices; the poll timer
// fills the drop-down list when the scan ends.
TEST_F(MainWindowTest, ActivationScansForDevicesAndTheTimerFillsTheList) {
  deviceNames = {"Telefon"};
  auto w = MakeWindow();
  w->Show();
  SetActiveWindow(w->Handle());
  Pump();
  if (!w->DeviceScan().IsScanning() && w->DeviceScan().Devices().empty()) {
    if (GetActiveWindow() != w->Handle()) GTEST_SKIP() << "the window system here does not activate windows";
  }
  for (int i = 0; i < 200 && w->DeviceScan().IsScanning(); ++i) Pump(20);
  ASSERT_FALSE(w->DeviceScan().IsScanning());
  EXPECT_EQ(w->StatusText(), "1 eszköz található.");
  ASSERT_EQ(SendMessageW(w->cmbDevices, CB_GETCOUNT, 0, 0), 1);
  wchar_t item[128] = {};
  SendMessageW(w->cmbDevices, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item));
  EXPECT_EQ(Utf8FromWide(item), "Telefon (nem támogatott eszköz)");
  EXPECT_TRUE(Enabled(w->cmbDevices));
  EXPECT_TRUE(Enabled(w->btnScanDevices));

  // Choosing the device without supported software explains why it cannot be used.
  SendMessageW(w->cmbDevices, CB_SETCURSEL, 0, 0);
  SendMessageW(w->Handle(), WM_COMMAND, MAKEWPARAM(kIdDevices, CBN_SELCHANGE), reinterpret_cast<LPARAM>(w->cmbDevices));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("\"Telefon\""), std::string::npos);
  EXPECT_EQ(SendMessageW(w->cmbDevices, CB_GETCURSEL, 0, 0), CB_ERR);
}

// The project list's icons belong to the window: the list lets go of them
// without freeing them, also when a new DPI brings new ones.
TEST_F(MainWindowTest, ProjectIconsAreFreedOnceByTheWindow) {
  auto w = MakeWindow();
  EXPECT_NE(GetWindowLongPtrW(w->lvProjects, GWL_STYLE) & LVS_SHAREIMAGELISTS, 0);
  const HIMAGELIST first = ListView_GetImageList(w->lvProjects, LVSIL_SMALL);
  ASSERT_NE(first, nullptr);
  int cx = 0, cy = 0;
  ASSERT_TRUE(ImageList_GetIconSize(first, &cx, &cy));
  EXPECT_EQ(cx, ScaleForDpi(16, w->Dpi()));

  RECT bounds = WindowBounds(w->Handle());
  SendMessageW(w->Handle(), WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&bounds));
  const HIMAGELIST second = ListView_GetImageList(w->lvProjects, LVSIL_SMALL);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(ImageList_GetIconSize(second, &cx, &cy));
  EXPECT_EQ(cx, 32);

  // The list itself gone, its icons are still the window's to free.
  DestroyWindow(w->lvProjects);
  EXPECT_TRUE(ImageList_GetIconSize(second, &cx, &cy));
}

// After a move to a screen of another DPI the VITEL grid's columns keep their
// share of the wider grid.
TEST_F(MainWindowTest, VitelColumnsFollowADpiChange) {
  auto w = MakeWindow();
  const HWND grid = w->sgVitel.Handle();
  const int before = ListView_GetColumnWidth(grid, 0) + ListView_GetColumnWidth(grid, 1);
  ASSERT_GT(before, 0);
  const UINT dpi = w->Dpi();
  RECT bounds = WindowBounds(w->Handle());
  SendMessageW(w->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi * 2, dpi * 2), reinterpret_cast<LPARAM>(&bounds));
  EXPECT_EQ(ListView_GetColumnWidth(grid, 0) + ListView_GetColumnWidth(grid, 1), 2 * before);
  EXPECT_EQ(w->sgVitel.CurrentRow(), 0) << "the refilled grid has a current row";
}

// The previews use "Courier New"; the template reset buttons are small, named
// by their hint.
TEST_F(MainWindowTest, PreviewFontAndResetButtonsAsDesigned) {
  auto w = MakeWindow();
  for (HWND memo : {w->memoFieldbook, w->memoPoints}) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(memo, WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_EQ(std::wstring(font.lfFaceName), L"Courier New");
  }
  ASSERT_NE(w->ttHints, nullptr);
  for (HWND reset : {w->btnFieldbookTemplateDefault, w->btnPointsTemplateDefault}) {
    EXPECT_LE(FrameSize(WindowBounds(reset)).first, ScaleForDpi(30, w->Dpi()));
    wchar_t hint[80] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = GetParent(reset);
    tool.uId = reinterpret_cast<UINT_PTR>(reset);
    tool.lpszText = hint;
    SendMessageW(w->ttHints, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(Utf8FromWide(hint), "Alapértelmezett");
  }
  SetWindowTextW(w->edtPointsTemplate, L"saját.tpl");
  Click(w->btnPointsTemplateDefault);
  EXPECT_TRUE(Text(w->edtPointsTemplate).empty());
}

// Logging off or shutting down ends the program without a close: the window
// saves what closing saves.
TEST_F(MainWindowTest, EndingTheSessionSavesAsClosingDoes) {
  auto w = MakeWindow();
  Click(w->chkExportImages);
  SetWindowTextW(w->edtFieldbookTemplate, L"saját.md.tpl");
  EXPECT_EQ(SendMessageW(w->Handle(), WM_QUERYENDSESSION, 0, 0), TRUE);
  SendMessageW(w->Handle(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  TReportConfig saved;
  saved.LoadFromFile(PathToUtf8(IniPath()));
  EXPECT_TRUE(saved.ExportImages);
  EXPECT_EQ(saved.FieldbookTemplate, "saját.md.tpl");
  EXPECT_GE(saved.WindowWidth, 200);
}

// Holding Enter in the WiFi box, or pressing it again while a connection
// keeps the window waiting, tries once.
TEST_F(MainWindowTest, EnterHeldInTheWifiBoxConnectsOnce) {
  auto w = MakeWindow();
  SetWindowTextW(w->edtWifiOctet, L"171");
  int attempts = 0;
  w->Logic().LocalIPv4Source = [&] {
    ++attempts;
    // What the keyboard queues meanwhile: the held key's repeats, a new press.
    for (int i = 0; i < 3; ++i) PostMessageW(w->edtWifiOctet, WM_KEYDOWN, VK_RETURN, 1 | (LPARAM{1} << 30));
    PostMessageW(w->edtWifiOctet, WM_KEYDOWN, VK_RETURN, 1);
    return std::string();
  };
  SendMessageW(w->edtWifiOctet, WM_KEYDOWN, VK_RETURN, 1);
  Pump();
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(messages.size(), 1u);
  // A later press tries again.
  SendMessageW(w->edtWifiOctet, WM_KEYDOWN, VK_RETURN, 1);
  Pump();
  EXPECT_EQ(attempts, 2);
}

// While an export runs (here: while its folder chooser is open), a close and
// the end of a device scan wait until it is over.
TEST_F(GeneratedWindowTest, CloseAndScanResultsWaitForTheRunningJob) {
  Generate();
  deviceNames = {"Telefon"};
  Click(w->btnScanDevices);
  ASSERT_TRUE(w->DeviceScan().IsScanning());
  const HWND window = w->Handle();
  bool windowDuringJob = false, scanningDuringJob = false;
  w->ExportFolderChooser = [&] {
    for (int i = 0; i < 400 && !w->DeviceScan().ScanThreadFinished(); ++i) Sleep(5);
    PostMessageW(window, WM_CLOSE, 0, 0);
    Pump(600);  // the chooser's own loop: timers and posted messages
    windowDuringJob = IsWindow(window) != FALSE;
    scanningDuringJob = w->DeviceScan().IsScanning();
    return std::optional<std::string>();
  };
  Click(w->btnExport);
  EXPECT_TRUE(windowDuringJob);
  EXPECT_TRUE(scanningDuringJob);
  EXPECT_EQ(w->Logic().Source.Kind, TFileSourceKind::Local);
  Pump(300);
  EXPECT_FALSE(IsWindow(window)) << "the close asked for during the job happens after it";
  TReportConfig saved;
  saved.LoadFromFile(PathToUtf8(IniPath()));
  EXPECT_GE(saved.WindowWidth, 200);
}

}  // namespace
}  // namespace velmaro::win32
