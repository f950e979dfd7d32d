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
#include "win32/main_window_fixture.hpp"
#include "ui/vitel_rows.hpp"
#include "ui/win32/ui_metrics.hpp"
#include "ui/window_placement.hpp"

namespace velmaro::win32::window_test {
namespace {

namespace fs = std::filesystem;

TEST_F(MainWindowTest, StartsWithoutIniFileWithDefaultsAndClearedBoxes) {
  auto w = MakeWindow();
  // rfind with position 0 tests for a prefix, so the title may carry more text after the product
  // name.
  EXPECT_EQ(Text(w->Handle()).rfind("Velmaro Survey Report", 0), 0u);
  EXPECT_EQ(FrameSize(WindowBounds(w->Handle())), DesignedFrameSize(*w));
  EXPECT_FALSE(Enabled(w->Control(kIdGenerate)));
  EXPECT_FALSE(Enabled(w->Control(kIdExport)));
  EXPECT_FALSE(HasVisibleStyle(w->Control(kIdTopStrip)));
  // Only the cable page has a tab.
  EXPECT_FALSE(w->WifiPageActive());
  // The connection tab control holds one tab, the cable one; the WiFi page has none.
  EXPECT_EQ(SendMessageW(w->Control(kIdConnection), TCM_GETITEMCOUNT, 0, 0), 1);
  EXPECT_TRUE(HasVisibleStyle(w->Control(kIdCablePage)));
  EXPECT_FALSE(HasVisibleStyle(w->Control(kIdWifiPage)));
  // The third project column, which holds the raw-data marker, starts with zero width.
  EXPECT_EQ(SendMessageW(w->Control(kIdProjects), LVM_GETCOLUMNWIDTH, 2, 0), 0);
  // The initial order is column 1 descending, with no arrow on the name column.
  EXPECT_EQ(SortFormat(w->Control(kIdProjects), 1), HDF_SORTDOWN);
  EXPECT_EQ(SortFormat(w->Control(kIdProjects), 0), 0);
  EXPECT_EQ(w->PreviewPage(), 0);
  EXPECT_TRUE(HasVisibleStyle(w->Control(kIdFieldbookPage)));
  EXPECT_FALSE(HasVisibleStyle(w->Control(kIdSettingsPage)));
  EXPECT_EQ(MemoText(w->Control(kIdFieldbook)),
            "Válassz ki egy projektet a bal oldali listából,\nmajd kattints a \"Jegyzőkönyv generálása\" gombra.");
  // The status names the missing ini file by its full path, and that path is the ini in the
  // program folder.
  EXPECT_EQ(w->StatusText(), "Nem található a beállítófájl: " + w->Logic().ConfigFilePath);
  EXPECT_EQ(PathFromUtf8(w->Logic().ConfigFilePath), IniPath());
  for (HWND box : {w->Control(kIdZipProject), w->Control(kIdSavePointsToDXF), w->Control(kIdExportImages),
                   w->Control(kIdExportGisPolygons), w->Control(kIdExportGisPolygonPoints), w->Control(kIdExportKmz)}) {
    SCOPED_TRACE(Text(box));
    EXPECT_FALSE(Checked(box));
  }
  EXPECT_EQ(Text(w->Control(kIdExportKmz)), "Google Earth (KMZ)");
  // Among the defaults, only the EOV projection box starts checked, and the insert scale is 1.0.
  EXPECT_TRUE(Checked(w->Control(kIdWriteEovProjection)));
  EXPECT_DOUBLE_EQ(w->InsertScaleValue(), 1.0);
  EXPECT_TRUE(Text(w->Control(kIdOperator)).empty());
  // The VITEL grid still has one row when no licence is stored.
  EXPECT_EQ(w->SettingsPage().VitelGrid().Rows().size(), 1u);
  EXPECT_TRUE(messages.empty());
}

TEST_F(MainWindowTest, StartsWithIniFileValuesAndWifiPageWithoutConnecting) {
  // Every [DEFAULTS] value differs from its default, so each check below proves the ini was read
  // rather than the default kept.
  WriteFileAtomic(PathToUtf8(IniPath()),
                  "[Velmaro_Survey_Report]\r\nOperator=Kovács Péter\r\n"
                  "[VITEL]\r\nLG1=2024-1\r\nLG2=2024-2\r\n"
                  "[DEFAULTS]\r\nZipProject=1\r\nSavePointsToDXF=0\r\nExportImages=1\r\nExportGisPolygons=0\r\n"
                  "ExportGisPolygonPoints=1\r\nExportKmz=1\r\nWriteEovProjection=0\r\nInsertScale=2.5\r\n"
                  "ExportGeoPackage=1\r\nExportLandXml=0\r\nExportGeoEasy=1\r\n"
                  "[NETWORK]\r\nLastOctet=171\r\nLastModeWifi=1\r\n");
  auto w = MakeWindow();
  EXPECT_TRUE(Checked(w->Control(kIdExportKmz)));
  // The further formats sit on the settings page and are read with the export boxes.
  EXPECT_TRUE(Checked(w->Control(kIdExportGeoPackage)));
  EXPECT_FALSE(Checked(w->Control(kIdExportLandXml)));
  EXPECT_TRUE(Checked(w->Control(kIdExportGeoEasy)));
  // After two boxes are flipped by hand, ExportChoices reports the current check states, not the
  // ini values.
  SendMessageW(w->Control(kIdExportLandXml), BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(w->Control(kIdExportGeoEasy), BM_SETCHECK, BST_UNCHECKED, 0);
  {
    const TExportChoices choices = w->ExportChoices();
    EXPECT_TRUE(choices.ExportGeoPackage && choices.ExportLandXml && !choices.ExportGeoEasy);
  }
  EXPECT_FALSE(Checked(w->Control(kIdWriteEovProjection)));
  EXPECT_TRUE(Checked(w->Control(kIdZipProject)));
  EXPECT_FALSE(Checked(w->Control(kIdSavePointsToDXF)));
  EXPECT_TRUE(Checked(w->Control(kIdExportImages)));
  EXPECT_FALSE(Checked(w->Control(kIdExportGisPolygons)));
  EXPECT_TRUE(Checked(w->Control(kIdExportGisPolygonPoints)));
  EXPECT_DOUBLE_EQ(w->InsertScaleValue(), 2.5);
  EXPECT_EQ(Text(w->Control(kIdOperator)), "Kovács Péter");
  EXPECT_EQ(w->SettingsPage().VitelGrid().Rows(),
            (std::vector<std::pair<std::string, std::string>>{{"LG1", "2024-1"}, {"LG2", "2024-2"}}));
  EXPECT_EQ(Text(w->Control(kIdWifiOctet)), "171");
  // The WiFi page is active without a tab of its own (no tab is selected), and
  // start-up itself never connects.
  EXPECT_TRUE(w->WifiPageActive());
  EXPECT_EQ(SendMessageW(w->Control(kIdConnection), TCM_GETITEMCOUNT, 0, 0), 1);
  // -1 means no tab is selected, which is how the WiFi page is shown without a tab of its own.
  EXPECT_EQ(SendMessageW(w->Control(kIdConnection), TCM_GETCURSEL, 0, 0), -1);
  EXPECT_TRUE(HasVisibleStyle(w->Control(kIdWifiPage)));
  EXPECT_FALSE(HasVisibleStyle(w->Control(kIdCablePage)));
  // A Source kind of None with an empty status shows that no connection was tried at start-up.
  EXPECT_EQ(w->Logic().Source.Kind, TFileSourceKind::None);
  EXPECT_TRUE(w->StatusText().empty());
  EXPECT_TRUE(messages.empty());

  // Choosing the cable tab leaves the WiFi page.
  SendMessageW(w->Control(kIdConnection), TCM_SETCURSEL, 0, 0);
  // The TCN_SELCHANGE notification is built by hand and sent to the main window, as the tab
  // control would send it after the selection change above.
  NMHDR change{w->Control(kIdConnection), kIdConnection, TCN_SELCHANGE};
  SendMessageW(w->Handle(), WM_NOTIFY, kIdConnection, reinterpret_cast<LPARAM>(&change));
  EXPECT_FALSE(w->WifiPageActive());
  EXPECT_EQ(SendMessageW(w->Control(kIdConnection), TCM_GETITEMCOUNT, 0, 0), 1);
  EXPECT_TRUE(HasVisibleStyle(w->Control(kIdCablePage)));
  EXPECT_TRUE(messages.empty());
}

TEST_F(MainWindowTest, HeaderClicksSortEachColumnBothWays) {
  TSampleWorkspace ws = MakeWorkspace();
  std::map<std::string, const TSampleProject*> byName;
  for (const TSampleProject& p : ws.Projects) byName[p.DisplayName] = &p;

  auto w = MakeWindow();
  w->Logic().LoadProjects(MakeLocalSource(PathToUtf8(ws.Root)));
  // The sample workspace holds exactly three projects.
  ASSERT_EQ(ListedNames(*w).size(), 3u);
  // The newest project comes first as delivered.
  EXPECT_EQ(ListedNames(*w).front(),
            std::max_element(ws.Projects.begin(), ws.Projects.end(), [](const auto& a, const auto& b) {
              return a.Modified < b.Modified;
            })->DisplayName);

  // Uppercases ASCII letters only and leaves other bytes, such as UTF-8 accents, as they are; name
  // ordering is checked case-insensitively under that rule.
  auto upper = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    return s;
  };
  // Clicks come in pairs per column. A first click on a column sorts ascending and a repeated
  // click reverses it, so starting from column 1 descending the sequence runs 0 up, 0 down, 1 up,
  // 1 down, 2 up, 2 down.
  const struct {
    int column;
    bool ascending;
  } clicks[] = {{0, true}, {0, false}, {1, true}, {1, false}, {2, true}, {2, false}};
  for (const auto& click : clicks) {
    SCOPED_TRACE(testing::Message() << "column " << click.column << (click.ascending ? " ascending" : " descending"));
    // A row is selected before each click, so the checks after it show that re-listing drops the
    // selection.
    SelectRow(*w, RowNamed(*w, ws.Projects[0].DisplayName));
    ClickHeader(*w, click.column);
    // Only the clicked column carries an arrow, pointing up for ascending and down for descending.
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(SortFormat(w->Control(kIdProjects), c), c != click.column ? 0
                                                        : click.ascending ? HDF_SORTUP
                                                                          : HDF_SORTDOWN);
    const std::vector<std::string> listed = ListedNames(*w);
    ASSERT_EQ(listed.size(), 3u);
    // Adjacent pairs are compared with <= or >=, so equal keys may stand in either order.
    for (size_t i = 1; i < listed.size(); ++i) {
      const TSampleProject& a = *byName.at(listed[i - 1]);
      const TSampleProject& b = *byName.at(listed[i]);
      bool inOrder = true;
      switch (click.column) {
        case 0:
          inOrder = click.ascending ? upper(a.DisplayName) <= upper(b.DisplayName)
                                    : upper(a.DisplayName) >= upper(b.DisplayName);
          break;
        case 1:
          inOrder = click.ascending ? a.Modified <= b.Modified : a.Modified >= b.Modified;
          break;
        default: {
          // Column 2 compares raw-data presence as bool, with false before true: ascending lists
          // the database-only project first.
          const bool rawA = a.Kind != TSampleProjectKind::DatabaseOnly,
                     rawB = b.Kind != TSampleProjectKind::DatabaseOnly;
          inOrder = click.ascending ? rawA <= rawB : rawA >= rawB;
        }
      }
      EXPECT_TRUE(inOrder) << listed[i - 1] << " / " << listed[i];
    }
    // Re-listing clears the selection and both buttons.
    EXPECT_EQ(SendMessageW(w->Control(kIdProjects), LVM_GETSELECTEDCOUNT, 0, 0), 0);
    EXPECT_FALSE(Enabled(w->Control(kIdGenerate)));
    EXPECT_FALSE(Enabled(w->Control(kIdExport)));
  }
}

TEST_F(MainWindowTest, RowsShowTheirDataAndSelectingOneWithoutRawDataExplainsWhy) {
  TSampleWorkspace ws = MakeWorkspace();
  auto w = MakeWindow();
  w->Logic().LoadProjects(MakeLocalSource(PathToUtf8(ws.Root)));
  // The status reports the project count after loading.
  EXPECT_EQ(w->StatusText(), "3 projekt található.");
  for (const TSampleProject& p : ws.Projects) {
    SCOPED_TRACE(p.DisplayName);
    const int row = RowNamed(*w, p.DisplayName);
    ASSERT_GE(row, 0);
    // Column 2 reads "nincs" for the database-only project and "van" for the others.
    EXPECT_EQ(ItemText(w->Control(kIdProjects), row, 2), p.Kind == TSampleProjectKind::DatabaseOnly ? "nincs" : "van");
    EXPECT_NE(ItemText(w->Control(kIdProjects), row, 1), "-");
    SelectRow(*w, row);
    // Generate is enabled only for projects with raw data; selecting the other one also puts the
    // reason in the status.
    EXPECT_EQ(Enabled(w->Control(kIdGenerate)), p.Kind != TSampleProjectKind::DatabaseOnly);
    if (p.Kind == TSampleProjectKind::DatabaseOnly) {
      EXPECT_EQ(w->StatusText(), "Ehhez a projekthez nincs .raw/.rw5 adat.");
    }
  }
}

class GeneratedWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ws = MakeWorkspace();
    // Relies on the first sample project being the full one, which the assertion below confirms.
    full = &ws.Projects[0];
    for (const TSampleProject& p : ws.Projects)
      if (p.Kind == TSampleProjectKind::DatabaseOnly) noRaw = &p;
    ASSERT_EQ(full->Kind, TSampleProjectKind::Full);
    ASSERT_NE(noRaw, nullptr);
    w = MakeWindow();
    // A licence is stored for the receiver's serial before loading, so generating never needs the
    // instrument prompt; the empty prompts list is checked later.
    w->Logic().Config.SetVitel(full->ReceiverSerial, "V-9");
    w->Logic().LoadProjects(MakeLocalSource(PathToUtf8(ws.Root)));
    ASSERT_EQ(ListedNames(*w).size(), 3u);
  }

  // Export becoming enabled is the sign that generation succeeded. On failure the first message
  // box text, or the status, is shown.
  void Generate() {
    const int row = RowNamed(*w, full->DisplayName);
    ASSERT_GE(row, 0);
    SelectRow(*w, row);
    ASSERT_TRUE(Enabled(w->Control(kIdGenerate)));
    Click(w->Control(kIdGenerate));
    ASSERT_TRUE(Enabled(w->Control(kIdExport))) << (messages.empty() ? w->StatusText() : messages.front());
  }

  TSampleWorkspace ws;
  const TSampleProject* full = nullptr;
  const TSampleProject* noRaw = nullptr;
  std::unique_ptr<TfrmMain> w;
};

TEST_F(GeneratedWindowTest, GeneratingFillsBothPreviewsAndEnablesExport) {
  // Starting on page 2 shows that generating switches the previews back to page 0.
  w->SetPreviewPage(2);
  Generate();
  EXPECT_NE(MemoText(w->Control(kIdFieldbook)).find(full->Name), std::string::npos);
  EXPECT_NE(MemoText(w->Control(kIdPoints)).find("Koordináta jegyzék"), std::string::npos);
  // The edit boxes get CR LF line ends whatever the documents use.
  const std::string raw = Text(w->Control(kIdPoints));
  EXPECT_NE(raw.find("\r\n"), std::string::npos);
  // Each LF must follow a CR. The at > 0 assertion keeps raw[at - 1] in range.
  for (size_t at = raw.find('\n'); at != std::string::npos; at = raw.find('\n', at + 1)) {
    ASSERT_GT(at, 0u);
    ASSERT_EQ(raw[at - 1], '\r');
  }
  EXPECT_EQ(w->PreviewPage(), 0);
  EXPECT_TRUE(HasVisibleStyle(w->Control(kIdFieldbookPage)));
  EXPECT_FALSE(HasVisibleStyle(w->Control(kIdSettingsPage)));
  // The status is built from the project name, the report's point count, the receiver serial and
  // its VITEL licence, followed by any quality warning.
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
  // NM_DBLCLK is negative, hence the cast to UINT for the code field.
  activate.hdr = NMHDR{w->Control(kIdProjects), kIdProjects, static_cast<UINT>(NM_DBLCLK)};
  activate.iItem = row;
  SendMessageW(w->Handle(), WM_NOTIFY, kIdProjects, reinterpret_cast<LPARAM>(&activate));
  EXPECT_EQ(w->Logic().LastProjectName, full->Name);
  EXPECT_TRUE(Enabled(w->Control(kIdExport)));
}

TEST_F(GeneratedWindowTest, ProjectWithoutRawDataDisablesGenerateButKeepsExport) {
  Generate();
  SelectRow(*w, RowNamed(*w, noRaw->DisplayName));
  EXPECT_FALSE(Enabled(w->Control(kIdGenerate)));
  // Export stays enabled because it still refers to the report generated earlier.
  EXPECT_TRUE(Enabled(w->Control(kIdExport)));
  EXPECT_EQ(w->StatusText(), "Ehhez a projekthez nincs .raw/.rw5 adat.");
}

TEST_F(GeneratedWindowTest, ExportWritesTheChosenFiles) {
  Generate();
  // A folder name with a space and "ő" exercises the UTF-8 path conversions on export.
  const fs::path out = dir.path() / "kimenet ő";
  fs::create_directories(out);
  int chooserCalls = 0;
  w->ExportFolderChooser = [&] {
    ++chooserCalls;
    return std::optional<std::string>(PathToUtf8(out));
  };
  // Both boxes start unchecked, so each click checks it.
  Click(w->Control(kIdZipProject));
  Click(w->Control(kIdSavePointsToDXF));
  ASSERT_TRUE(Checked(w->Control(kIdZipProject)));
  ASSERT_TRUE(Checked(w->Control(kIdSavePointsToDXF)));
  Click(w->Control(kIdExport));
  EXPECT_EQ(chooserCalls, 1);
  EXPECT_TRUE(messages.empty()) << messages.front();
  const std::string stem = SafeFileNameComponent(full->Name);
  // The DXF and ZIP files appear only because their boxes were checked; the fieldbook and point
  // list files are always written.
  for (const std::string& file : {stem + ".mjk.md", stem + ".pnt.txt", stem + ".cad.dxf", stem + ".zip"}) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(fs::exists(out / PathFromUtf8(file)));
  }
  const std::string fieldbook = ReadFileBytes(out / PathFromUtf8(stem + ".mjk.md"));
  // The written fieldbook uses CR LF line ends.
  EXPECT_NE(fieldbook.find("\r\n"), std::string::npos);
  EXPECT_EQ(w->StatusText().rfind("Exportálva: ", 0), 0u) << w->StatusText();
  EXPECT_FALSE(w->IsBusy());

  // A cancelled chooser writes nothing and changes nothing.
  const std::string status = w->StatusText();
  // An empty optional means the chooser was cancelled: nothing is written and the status stays as
  // it was.
  w->ExportFolderChooser = [] { return std::optional<std::string>(); };
  Click(w->Control(kIdExport));
  EXPECT_EQ(w->StatusText(), status);
}

// Enter presses "Jegyzőkönyv generálása" as a dialog's default button, except
// where the focused control uses Enter itself.
TEST_F(GeneratedWindowTest, EnterGeneratesUnlessTheFocusedControlUsesIt) {
  // The window is shown and pumped so that its controls can take keyboard focus.
  w->Show();
  Pump();
  // An empty local address makes a WiFi connection attempt end with the noLocalAddress message,
  // without any network traffic.
  w->Logic().LocalIPv4Source = [] { return std::string(); };
  const std::string noLocalAddress =
      "Nem sikerült megállapítani ennek a gépnek a helyi IP-címét, ezért csak a teljes cím megadásával lehet "
      "csatlakozni (pl. 192.168.1.171).";
  int exportChosen = 0;
  w->ExportFolderChooser = [&] {
    ++exportChosen;
    return std::optional<std::string>();
  };
  // For each focused control, the table gives whether Enter generates, how often the export
  // chooser runs, and the messages expected.
  const struct {
    const char* name;
    std::function<HWND()> focus;
    bool generates;
    int exports;
    std::vector<std::string> messages;
  } cases[] = {
      {"project list", [&] { return w->Control(kIdProjects); }, true, 0, {}},
      {"device list", [&] { return w->Control(kIdDevices); }, true, 0, {}},
      {"export check box", [&] { return w->Control(kIdZipProject); }, true, 0, {}},
      {"operator box",
       [&] {
         w->SetPreviewPage(2);
         return w->Control(kIdOperator);
       },
       true,
       0,
       {}},
      {"focused export button presses itself", [&] { return w->Control(kIdExport); }, false, 1, {}},
      {"WiFi address box connects instead",
       [&] {
         w->SetConnectionPage(true);
         SetWindowTextW(w->Control(kIdWifiOctet), L"171");
         return w->Control(kIdWifiOctet);
       },
       false,
       0,
       {noLocalAddress}},
      {"VITEL cell being edited",
       [&] {
         w->SetPreviewPage(2);
         w->SettingsPage().VitelGrid().BeginEdit(0, 0);
         return w->SettingsPage().VitelGrid().Editor();
       },
       false,
       0,
       {}},
      {"preview box",
       [&] {
         w->SetPreviewPage(0);
         return w->Control(kIdFieldbook);
       },
       false,
       0,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh selection: nothing generated yet for this case.
    w->Logic().lvProjectsColumnClick(0);
    SelectRow(*w, RowNamed(*w, full->DisplayName));
    ASSERT_TRUE(Enabled(w->Control(kIdGenerate)));
    ASSERT_FALSE(Enabled(w->Control(kIdExport)));
    // Only the export-button case enables Export by hand, so that Enter on it can run the chooser.
    if (c.exports > 0) EnableWindow(w->Control(kIdExport), TRUE);
    messages.clear();
    exportChosen = 0;
    HWND target = c.focus();
    ASSERT_NE(target, nullptr);
    SetFocus(target);
    if (GetFocus() != target) GTEST_SKIP() << "the window system here gives no keyboard focus";
    // The key message is built by hand and sent through PreTranslateMessage first, as the
    // application's loop would; only a message it does not take is translated and dispatched.
    MSG key{target, WM_KEYDOWN, VK_RETURN, 1, GetTickCount(), {}};
    if (!w->PreTranslateMessage(key)) {
      TranslateMessage(&key);
      DispatchMessageW(&key);
    }
    Pump(20);
    // An enabled Export is the sign of generation. In the export case it was enabled by hand, so
    // c.exports > 0 excludes it and generates stays false.
    EXPECT_EQ(Enabled(w->Control(kIdExport)) && c.exports == 0, c.generates);
    EXPECT_EQ(exportChosen, c.exports);
    EXPECT_EQ(messages, c.messages);
    // Closes any open VITEL editor without keeping its text and leaves the WiFi page, so the next
    // case starts from the same state.
    if (w->SettingsPage().VitelGrid().Editor() != nullptr) w->SettingsPage().VitelGrid().EndEdit(false);
    w->SetConnectionPage(false);
  }
}

TEST_F(MainWindowTest, HugePreviewsShowTheirBeginningWithANote) {
  auto w = MakeWindow();
  std::string big;
  // Builds at least 5 MiB (5 << 20 = 5,242,880 bytes) of accented lines for the fieldbook preview.
  for (int i = 0; big.size() < (size_t{5} << 20); ++i) big += "sor " + std::to_string(i) + " – ékezetes\n";
  w->SetPreviews(big, "kicsi");
  const std::string shown = MemoText(w->Control(kIdFieldbook));
  EXPECT_EQ(shown.rfind("sor 0 – ékezetes\nsor 1 – ékezetes\n", 0), 0u);
  // The box shows the first lines, stays shorter than the full text and ends with the note; the
  // small points preview is shown unchanged.
  EXPECT_LT(shown.size(), size_t{5} << 20);
  const std::string note = "az exportált fájl a teljes szöveget tartalmazza.)";
  ASSERT_GE(shown.size(), note.size());
  EXPECT_EQ(shown.substr(shown.size() - note.size()), note);
  EXPECT_EQ(MemoText(w->Control(kIdPoints)), "kicsi");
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
    // An empty ini string means no file is written at all.
    if (*c.ini != '\0') WriteFileAtomic(PathToUtf8(IniPath()), c.ini);
    auto w = MakeWindow();
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(w->Handle(), MONITOR_DEFAULTTOPRIMARY), &monitor));
    const RECT& work = monitor.rcWork;
    const RECT frame = WindowBounds(w->Handle());
    // The expected corner comes from CentredInWorkArea, using the window's actual frame and the
    // primary monitor's work area.
    const TScreenPoint expected =
        CentredInWorkArea(frame.right - frame.left, frame.bottom - frame.top,
                          TScreenRect{work.left, work.top, work.right - work.left, work.bottom - work.top});
    EXPECT_EQ(frame.left, expected.X);
    EXPECT_EQ(frame.top, expected.Y);
  }
}

TEST_F(MainWindowTest, WindowPlacementIsRestoredOnlyWhenOnScreen) {
  // The virtual screen spans every monitor, so each off-screen case below lies outside all of
  // them.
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
      // A rejected placement falls back to the designed size and is not placed at the stored
      // corner.
      EXPECT_EQ(FrameSize(frame), DesignedFrameSize(*w));
      EXPECT_FALSE(frame.left == c.left && frame.top == c.top);
    }
  }
}

TEST_F(MainWindowTest, ClosingSavesPlacementAndControls) {
  {
    auto w = MakeWindow();
    // The window is moved and sized to 40,30 at 960 x 640; these exact values must come back from
    // the ini.
    SetWindowPos(w->Handle(), nullptr, 40, 30, 960, 640, SWP_NOZORDER | SWP_NOACTIVATE);
    Click(w->Control(kIdSavePointsToDXF));
    Click(w->Control(kIdExportImages));
    SetWindowTextW(w->Control(kIdFieldbookTemplate), L"saját.md.tpl");
    w->SetConnectionPage(true);
    SendMessageW(w->Handle(), WM_CLOSE, 0, 0);
    // WM_CLOSE destroys the window, and Handle() reads null afterwards.
    EXPECT_EQ(w->Handle(), nullptr);
  }
  TReportConfig saved;
  saved.LoadFromFile(PathToUtf8(IniPath()));
  EXPECT_EQ(saved.WindowLeft, 40);
  EXPECT_EQ(saved.WindowTop, 30);
  EXPECT_EQ(saved.WindowWidth, 960);
  EXPECT_EQ(saved.WindowHeight, 640);
  EXPECT_FALSE(saved.WindowMaximized);
  // ZipProject was never clicked, so it is saved as unchecked.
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
  EXPECT_TRUE(Checked(again->Control(kIdSavePointsToDXF)));
  EXPECT_TRUE(again->WifiPageActive());
}

TEST_F(MainWindowTest, ClosingMaximisedStoresRestoredBoundsAndMinimisedKeepsThem) {
  {
    auto w = MakeWindow();
    SetWindowPos(w->Handle(), nullptr, 40, 30, 960, 640, SWP_NOZORDER | SWP_NOACTIVATE);
    // The window is maximised after being placed at 40,30 with 960 x 640. What is saved is that
    // restored rectangle plus the maximised flag, not the maximised frame.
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
    // The next start opens maximised again.
    EXPECT_TRUE(IsZoomed(w->Handle()));
    ShowWindow(w->Handle(), SW_MINIMIZE);
    Pump();
    // Where minimising does not work, only the first half has been checked and the test ends here.
    if (!IsIconic(w->Handle())) {
      std::printf("minimising is not supported here; that half is not checked\n");
      return;
    }
    SendMessageW(w->Handle(), WM_CLOSE, 0, 0);
  }
  TReportConfig after;
  after.LoadFromFile(PathToUtf8(IniPath()));
  // Closing while minimised keeps the maximised flag and the restored bounds from before.
  EXPECT_TRUE(after.WindowMaximized);
  EXPECT_EQ(after.WindowLeft, 40);
  EXPECT_EQ(after.WindowWidth, 960);
}

// Activating a window without a source scans for devices; the poll timer
// fills the drop-down list when the scan ends.
TEST_F(MainWindowTest, ActivationScansForDevicesAndTheTimerFillsTheList) {
  // deviceNames feeds the fixture's scan callback, so the scan finds one device without supported
  // software.
  deviceNames = {"Telefon"};
  auto w = MakeWindow();
  w->Show();
  SetActiveWindow(w->Handle());
  Pump();
  // Skips only when no scan happened and the window also failed to become active.
  if (!w->DeviceScan().IsScanning() && w->DeviceScan().Devices().empty()) {
    if (GetActiveWindow() != w->Handle()) GTEST_SKIP() << "the window system here does not activate windows";
  }
  // Waits at most 200 pumps of 20 ms for the scan to end.
  for (int i = 0; i < 200 && w->DeviceScan().IsScanning(); ++i) Pump(20);
  ASSERT_FALSE(w->DeviceScan().IsScanning());
  EXPECT_EQ(w->StatusText(), "1 eszköz található.");
  ASSERT_EQ(SendMessageW(w->Control(kIdDevices), CB_GETCOUNT, 0, 0), 1);
  wchar_t item[128] = {};
  SendMessageW(w->Control(kIdDevices), CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item));
  EXPECT_EQ(Utf8FromWide(item), "Telefon (nem támogatott eszköz)");
  EXPECT_TRUE(Enabled(w->Control(kIdDevices)));
  EXPECT_TRUE(Enabled(w->Control(kIdScanDevices)));

  // Choosing the device without supported software explains why it cannot be used.
  SendMessageW(w->Control(kIdDevices), CB_SETCURSEL, 0, 0);
  SendMessageW(w->Handle(), WM_COMMAND, MAKEWPARAM(kIdDevices, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(w->Control(kIdDevices)));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("\"Telefon\""), std::string::npos);
  // After the explanation, the device selection is cleared again.
  EXPECT_EQ(SendMessageW(w->Control(kIdDevices), CB_GETCURSEL, 0, 0), CB_ERR);
}

// The project list's icons belong to the window: the list lets go of them
// without freeing them, also when a new DPI brings new ones.
TEST_F(MainWindowTest, ProjectIconsAreFreedOnceByTheWindow) {
  auto w = MakeWindow();
  // LVS_SHAREIMAGELISTS stops the list view from destroying its image lists, which leaves freeing
  // them to the window.
  EXPECT_NE(GetWindowLongPtrW(w->Control(kIdProjects), GWL_STYLE) & LVS_SHAREIMAGELISTS, 0);
  const HIMAGELIST first = ListView_GetImageList(w->Control(kIdProjects), LVSIL_SMALL);
  ASSERT_NE(first, nullptr);
  int cx = 0, cy = 0;
  ASSERT_TRUE(ImageList_GetIconSize(first, &cx, &cy));
  EXPECT_EQ(cx, ScaleForDpi(16, w->Dpi()));

  RECT bounds = WindowBounds(w->Handle());
  // 192 DPI is twice 96, so the 16-pixel icons must be rebuilt at 32 pixels.
  SendMessageW(w->Handle(), WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&bounds));
  const HIMAGELIST second = ListView_GetImageList(w->Control(kIdProjects), LVSIL_SMALL);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(ImageList_GetIconSize(second, &cx, &cy));
  EXPECT_EQ(cx, 32);

  // The list itself gone, its icons are still the window's to free.
  DestroyWindow(w->Control(kIdProjects));
  EXPECT_TRUE(ImageList_GetIconSize(second, &cx, &cy));
}

// The hint a tool tip of this thread gives for `control`, "" when none does.
std::string HintOf(HWND control) {
  struct TSearch {
    HWND control;
    std::string hint;
  } search{control, {}};
  // EnumThreadWindows visits every top-level window of the thread; the search state travels
  // through the LPARAM.
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<TSearch*>(data);
        wchar_t className[64] = {};
        GetClassNameW(window, className, 64);
        if (std::wstring(className) != TOOLTIPS_CLASSW) return TRUE;
        wchar_t hint[80] = {};
        TTTOOLINFOW tool{};
        // A tool is found by its parent window and the control's handle used as uId. The hint is
        // read into an 80-character buffer.
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.hwnd = GetParent(s.control);
        tool.uId = reinterpret_cast<UINT_PTR>(s.control);
        tool.lpszText = hint;
        SendMessageW(window, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&tool));
        s.hint = Utf8FromWide(hint);
        // Returning FALSE stops the enumeration at the first tool tip that has a hint; an empty
        // hint moves on to the next.
        return s.hint.empty() ? TRUE : FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.hint;
}

// The previews use "Courier New"; the template reset buttons are small, named
// by their hint.
TEST_F(MainWindowTest, PreviewFontAndResetButtonsAsDesigned) {
  auto w = MakeWindow();
  for (HWND memo : {w->Control(kIdFieldbook), w->Control(kIdPoints)}) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(memo, WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_EQ(std::wstring(font.lfFaceName), L"Courier New");
  }
  for (HWND reset : {w->Control(kIdFieldbookTemplateDefault), w->Control(kIdPointsTemplateDefault)}) {
    // The reset buttons are at most 30 design units wide, scaled to the window's DPI.
    EXPECT_LE(FrameSize(WindowBounds(reset)).first, ScaleForDpi(30, w->Dpi()));
    EXPECT_EQ(HintOf(reset), "Alapértelmezett");
  }
  SetWindowTextW(w->Control(kIdPointsTemplate), L"saját.tpl");
  Click(w->Control(kIdPointsTemplateDefault));
  // The reset button empties its template box.
  EXPECT_TRUE(Text(w->Control(kIdPointsTemplate)).empty());
}

// Logging off or shutting down ends the program without a close: the window
// saves what closing saves.
TEST_F(MainWindowTest, EndingTheSessionSavesAsClosingDoes) {
  auto w = MakeWindow();
  Click(w->Control(kIdExportImages));
  SetWindowTextW(w->Control(kIdFieldbookTemplate), L"saját.md.tpl");
  // Returning TRUE from WM_QUERYENDSESSION lets the session end.
  EXPECT_EQ(SendMessageW(w->Handle(), WM_QUERYENDSESSION, 0, 0), TRUE);
  SendMessageW(w->Handle(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  TReportConfig saved;
  saved.LoadFromFile(PathToUtf8(IniPath()));
  EXPECT_TRUE(saved.ExportImages);
  EXPECT_EQ(saved.FieldbookTemplate, "saját.md.tpl");
  // A saved width of at least 200 shows that the placement was stored as well as the controls.
  EXPECT_GE(saved.WindowWidth, 200);
}

// Holding Enter in the WiFi box, or pressing it again while a connection
// keeps the window waiting, tries once.
TEST_F(MainWindowTest, EnterHeldInTheWifiBoxConnectsOnce) {
  auto w = MakeWindow();
  SetWindowTextW(w->Control(kIdWifiOctet), L"171");
  int attempts = 0;
  // The source is called once per connection attempt, so it counts attempts. While the first
  // attempt runs, it queues three repeats, with bit 30 set as for a key already down, and one
  // fresh press.
  w->Logic().LocalIPv4Source = [&] {
    ++attempts;
    // What the keyboard queues meanwhile: the held key's repeats, a new press.
    for (int i = 0; i < 3; ++i) PostMessageW(w->Control(kIdWifiOctet), WM_KEYDOWN, VK_RETURN, 1 | (LPARAM{1} << 30));
    PostMessageW(w->Control(kIdWifiOctet), WM_KEYDOWN, VK_RETURN, 1);
    return std::string();
  };
  SendMessageW(w->Control(kIdWifiOctet), WM_KEYDOWN, VK_RETURN, 1);
  Pump();
  // After pumping, none of the queued keys started another attempt, and the one message is the
  // no-address error.
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(messages.size(), 1u);
  // A later press tries again.
  SendMessageW(w->Control(kIdWifiOctet), WM_KEYDOWN, VK_RETURN, 1);
  Pump();
  // A press after the attempt has ended starts a new one.
  EXPECT_EQ(attempts, 2);
}

// While an export runs (here: while its folder chooser is open), a close and
// the end of a device scan wait until it is over.
TEST_F(GeneratedWindowTest, CloseAndScanResultsWaitForTheRunningJob) {
  Generate();
  deviceNames = {"Telefon"};
  Click(w->Control(kIdScanDevices));
  ASSERT_TRUE(w->DeviceScan().IsScanning());
  const HWND window = w->Handle();
  bool windowDuringJob = false, scanningDuringJob = false;
  w->ExportFolderChooser = [&] {
    // Waits up to 400 x 5 ms for the scan thread, so that its result is ready while the job still
    // runs.
    for (int i = 0; i < 400 && !w->DeviceScan().ScanThreadFinished(); ++i) Sleep(5);
    PostMessageW(window, WM_CLOSE, 0, 0);
    // Pumping inside the chooser stands in for a real chooser's own message loop, which would
    // deliver the posted close and the timer.
    Pump(600);  // the chooser's own loop: timers and posted messages
    windowDuringJob = IsWindow(window) != FALSE;
    scanningDuringJob = w->DeviceScan().IsScanning();
    return std::optional<std::string>();
  };
  Click(w->Control(kIdExport));
  EXPECT_TRUE(windowDuringJob);
  EXPECT_TRUE(scanningDuringJob);
  // The source is still the local workspace after the job.
  EXPECT_EQ(w->Logic().Source.Kind, TFileSourceKind::Local);
  Pump(300);
  // The close asked for during the job runs only after the job ends.
  EXPECT_FALSE(IsWindow(window)) << "the close asked for during the job happens after it";
  TReportConfig saved;
  saved.LoadFromFile(PathToUtf8(IniPath()));
  EXPECT_GE(saved.WindowWidth, 200);
}

}  // namespace
}  // namespace velmaro::win32::window_test
