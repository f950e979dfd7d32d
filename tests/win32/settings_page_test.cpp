// The settings page of the Windows main window: its values, the insert scale
// box, the tolerances, its scrolling and the VITEL grid within it.
#include "ui/win32/settings_page.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/file_io.hpp"
#include "reference/config.hpp"
#include "ui/vitel_rows.hpp"
#include "win32/main_window_fixture.hpp"

namespace velmaro::win32::window_test {
namespace {

using SettingsPageTest = MainWindowTest;

TEST_F(SettingsPageTest, SavingSettingsRewritesTheVitelSection) {
  auto w = MakeWindow();
  SetWindowTextUtf8(w->Control(kIdOperator), "  Nagy Anna ");
  // Typed with the other decimal separator too.
  SetWindowTextW(w->Control(kIdInsertScale), L"2,5");
  // The grid starts with one empty row; "Új sor" adds the rest; the first
  // cell is typed into its in-place editor.
  w->SettingsPage().VitelGrid().BeginEdit(0, 0);
  ASSERT_NE(w->SettingsPage().VitelGrid().Editor(), nullptr);
  SetWindowTextW(w->SettingsPage().VitelGrid().Editor(), L"A1");
  w->SettingsPage().VitelGrid().EndEdit(true);
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"A1", "V1"}, {" B2 ", " V2 "}, {"", "orphan"}, {"A1", "V3"}, {"   ", ""}};
  w->SettingsPage().VitelGrid().SetRows(rows);
  Click(w->Control(kIdSaveSettings));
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
  EXPECT_EQ(w->SettingsPage().VitelGrid().Rows(),
            (std::vector<std::pair<std::string, std::string>>{{"A1", "V3"}, {"B2", "V2"}}));
  EXPECT_EQ(Text(w->Control(kIdOperator)), "Nagy Anna");
  TReportConfig saved;
  saved.LoadFromFile(PathToUtf8(IniPath()));
  EXPECT_DOUBLE_EQ(saved.InsertScale, 2.5);
}

// The arrows step the insert scale by tenths within 0.1 to 100; text that is
// no number leaves the last value.
TEST_F(SettingsPageTest, InsertScaleArrowsStepByTenthsWithinTheRange) {
  auto w = MakeWindow();
  const struct {
    const wchar_t* typed;  // nullptr: keep the box as it is
    int delta;
    double expected;
  } steps[] = {{L"2.5", +1, 2.6},  {nullptr, -1, 2.5}, {nullptr, -1, 2.4}, {L"99.95", +1, 100.0}, {nullptr, +1, 100.0},
               {L"0,15", -1, 0.1}, {nullptr, -1, 0.1}, {L"abc", +1, 0.2},  {L"7", 0, 7.0}};
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::Message() << step.expected);
    if (step.typed != nullptr) SetWindowTextW(w->Control(kIdInsertScale), step.typed);
    if (step.delta != 0) {
      NMUPDOWN change{};
      change.hdr = NMHDR{w->Control(kIdInsertScaleSpin), kIdInsertScaleSpin, static_cast<UINT>(UDN_DELTAPOS)};
      change.iDelta = step.delta;
      SendMessageW(GetParent(w->Control(kIdInsertScaleSpin)), WM_NOTIFY, kIdInsertScaleSpin,
                   reinterpret_cast<LPARAM>(&change));
    } else {
      w->SettingsValues();
    }
    EXPECT_NEAR(w->InsertScaleValue(), step.expected, 1e-9);
  }
  EXPECT_DOUBLE_EQ(w->SettingsValues().InsertScale, 7.0);
}

// The "Tűréshatárok" group shows the limits of the settings file and saves
// what is typed; a box without a valid value saves nothing and says which.
TEST_F(SettingsPageTest, TolerancesAreEditedOnTheSettingsPage) {
  WriteFileAtomic(PathToUtf8(IniPath()), "[TOLERANCES]\r\nMaxHRMS=0.02\r\nFloatIsBreach=0\r\n");
  auto w = MakeWindow();
  EXPECT_EQ(GetDlgItem(w->Control(kIdSettingsPage), kIdToleranceEdits), w->Control(kIdToleranceEdits));
  EXPECT_EQ(WindowTextUtf8(w->Control(kIdToleranceEdits)), "0.020");
  EXPECT_EQ(WindowTextUtf8(w->Control(kIdToleranceEdits + 2)), "4.0");
  EXPECT_EQ(WindowTextUtf8(w->Control(kIdToleranceLabels)), "Max. HRMS (m):");
  EXPECT_EQ(SendMessageW(w->Control(kIdFloatIsBreach), BM_GETCHECK, 0, 0), BST_UNCHECKED);

  SetWindowTextW(w->Control(kIdToleranceEdits + 1), L"0,04");
  SetWindowTextW(w->Control(kIdToleranceEdits + 3), L"7");
  Click(w->Control(kIdFloatIsBreach));
  Click(w->Control(kIdSaveSettings));
  EXPECT_TRUE(messages.empty());
  TReportConfig saved;
  saved.LoadFromFile(PathToUtf8(IniPath()));
  EXPECT_EQ(saved.Tolerances.MaxHRMS, 0.02);
  EXPECT_EQ(saved.Tolerances.MaxVRMS, 0.04);
  EXPECT_EQ(saved.Tolerances.MinSatellites, 7);
  EXPECT_TRUE(saved.Tolerances.FloatIsBreach);
  EXPECT_EQ(WindowTextUtf8(w->Control(kIdToleranceEdits + 1)), "0.040");

  SetWindowTextW(w->Control(kIdToleranceEdits + 2), L"sok");
  Click(w->Control(kIdSaveSettings));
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
TEST_F(SettingsPageTest, SettingsPageScrollsRatherThanSqueezing) {
  auto w = MakeWindow();
  const TSize designed = DesignedFrameSize(*w);
  for (const TSize& size : {designed, TSize{100, 100}}) {  // the second is cut to the smallest the window allows
    SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
    SetWindowPos(w->Handle(), nullptr, 0, 0, size.first, size.second, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(w->Control(kIdSettingsPage), WM_VSCROLL, SB_TOP, 0);
    const RECT grid = PlaceOf(w->SettingsPage().VitelGrid().Handle());
    EXPECT_GE(grid.bottom - grid.top, w->SettingsPage().VitelGrid().HeightForRows(kMinVisibleVitelRows));
    EXPECT_LT(grid.bottom, PlaceOf(w->Control(kIdTemplatesGroup)).top);
    EXPECT_LE(PlaceOf(w->Control(kIdTemplatesGroup)).bottom, PlaceOf(w->Control(kIdDxfGroup)).top);
    EXPECT_LE(PlaceOf(w->Control(kIdGisGroup)).bottom, PlaceOf(w->Control(kIdTolerancesGroup)).top);
    EXPECT_LE(PlaceOf(w->Control(kIdTolerancesGroup)).bottom, PlaceOf(w->Control(kIdSaveSettings)).top);
    const RECT gis = PlaceOf(w->Control(kIdGisGroup)), check = PlaceOf(w->Control(kIdWriteEovProjection));
    EXPECT_TRUE(check.top >= gis.top && check.bottom <= gis.bottom && check.right <= gis.right);

    RECT page{};
    GetClientRect(w->Control(kIdSettingsPage), &page);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    const bool scrolls = GetScrollInfo(w->Control(kIdSettingsPage), SB_VERT, &info) &&
                         info.nMax + 1 > static_cast<int>(info.nPage) && info.nPage > 0;
    if (!scrolls) {
      EXPECT_LE(PlaceOf(w->Control(kIdSaveSettings)).bottom, page.bottom);
      continue;
    }
    // Scrolled to the end, the save button is in sight; back at the top, the operator's box.
    EXPECT_GT(PlaceOf(w->Control(kIdSaveSettings)).bottom, page.bottom);
    SendMessageW(w->Control(kIdSettingsPage), WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_LE(PlaceOf(w->Control(kIdSaveSettings)).bottom, page.bottom);
    EXPECT_LT(PlaceOf(w->Control(kIdOperator)).top, 0);
    SendMessageW(w->Control(kIdSettingsPage), WM_VSCROLL, SB_TOP, 0);
    EXPECT_GE(PlaceOf(w->Control(kIdOperator)).top, 0);
  }
}

// After a move to a screen of another DPI the VITEL grid's columns keep their
// share of the wider grid.
TEST_F(SettingsPageTest, VitelColumnsFollowADpiChange) {
  auto w = MakeWindow();
  const HWND grid = w->SettingsPage().VitelGrid().Handle();
  const int before = ListView_GetColumnWidth(grid, 0) + ListView_GetColumnWidth(grid, 1);
  ASSERT_GT(before, 0);
  const UINT dpi = w->Dpi();
  RECT bounds = WindowBounds(w->Handle());
  SendMessageW(w->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi * 2, dpi * 2), reinterpret_cast<LPARAM>(&bounds));
  EXPECT_EQ(ListView_GetColumnWidth(grid, 0) + ListView_GetColumnWidth(grid, 1), 2 * before);
  EXPECT_EQ(w->SettingsPage().VitelGrid().CurrentRow(), 0) << "the refilled grid has a current row";
}

}  // namespace
}  // namespace velmaro::win32::window_test
