// The serial number -> VITEL licence grid, driven through its own methods and
// the messages a user's keys send: what it is given comes back unchanged, the
// row operations follow the rules of the settings page, and the in-place
// editor commits or cancels as the user expects.
#include "ui/win32/vitel_grid.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ui/win32/ui_metrics.hpp"
#include "win32/modal_driver.hpp"

namespace velmaro::win32 {
namespace {

using TRows = std::vector<std::pair<std::string, std::string>>;

// Each test gets a fresh visible parent window with the grid as child 4001 at 96 DPI; TearDown
// destroys the parent, and its child windows go with it.
class VitelGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list view classes have to be registered before the grid can create its control.
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&controls);
    parent_ = ::CreateWindowExW(0, L"STATIC", L"settings", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0,
                                600, 400, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent_, nullptr);
    ASSERT_NE(grid_.Create(parent_, 4001, 96), nullptr);
    grid_.SetBounds({10, 10, 410, 210});
  }
  void TearDown() override {
    // The null check is needed because a failed ASSERT in SetUp can leave the parent uncreated.
    if (parent_ != nullptr) ::DestroyWindow(parent_);
  }

  // Returns a marker instead of reading a null handle, so a missing editor shows up as a readable
  // mismatch.
  std::wstring EditorText() const {
    HWND editor = grid_.Editor();
    if (editor == nullptr) return L"<no editor>";
    return WideFromUtf8(WindowTextUtf8(editor));
  }
  // Sends the key straight to the window and bypasses the message queue, so its effect is complete
  // when Key returns.
  void Key(HWND window, WPARAM key) { ::SendMessageW(window, WM_KEYDOWN, key, 0); }

  HWND parent_ = nullptr;
  TVitelGrid grid_;
};

TEST_F(VitelGridTest, GivesBackTheRowsItWasGiven) {
  // Text longer than any small fixed buffer, with a multibyte ending, checks that nothing is cut
  // or mis-split.
  const std::string longText(300, 'x');
  const TRows cases[] = {
      {{"LG2", "2024-2"}},
      {{"ÁRVÍZTŰRŐ tükörfúrógép", "őŐűŰ áÁ"}, {"", "csak licenc"}, {"csak szám", ""}},
      {{longText, longText + "é"}},
  };
  for (const TRows& rows : cases) {
    grid_.SetRows(rows);
    EXPECT_EQ(grid_.Rows(), rows);
  }
}

// After a refill the first row is current, so that "Kijelölt sor törlése"
// acts without a click first.
TEST_F(VitelGridTest, RefillingMakesTheFirstRowCurrent) {
  // The empty case still expects row 0 to be current, because an empty grid keeps one blank row
  // (see AlwaysShowsARowToTypeInto).
  const TRows cases[] = {{}, {{"LG2", "1"}}, {{"A", "1"}, {"B", "2"}, {"C", "3"}}};
  for (const TRows& rows : cases) {
    SCOPED_TRACE(rows.size());
    grid_.SetCurrentRow(-1);
    grid_.SetRows(rows);
    EXPECT_EQ(grid_.CurrentRow(), 0);
  }
  // No click or SetCurrentRow comes before this, so the deletion relies on the refill having made
  // row 0 current.
  grid_.DeleteCurrentRow();
  EXPECT_EQ(grid_.Rows(), (TRows{{"B", "2"}, {"C", "3"}}));
}

// A move to a screen of another DPI scales the columns with the text.
TEST_F(VitelGridTest, ColumnsFollowADpiChange) {
  const auto widths = [&] {
    return std::pair{ListView_GetColumnWidth(grid_.Handle(), 0), ListView_GetColumnWidth(grid_.Handle(), 1)};
  };
  ListView_SetColumnWidth(grid_.Handle(), 0, 120);
  ListView_SetColumnWidth(grid_.Handle(), 1, 90);
  // Widths scale from the grid's current DPI, not from 96: 120 and 90 at 96 become 240 and 180 at
  // 192, then 240*144/192 = 180 and 180*144/192 = 135.
  grid_.SetDpi(192);
  EXPECT_EQ(widths(), (std::pair{240, 180}));
  grid_.SetDpi(144);
  EXPECT_EQ(widths(), (std::pair{180, 135}));
}

TEST_F(VitelGridTest, AlwaysShowsARowToTypeInto) {
  // An empty list still leaves one blank row, both in Rows() and in the control's item count.
  grid_.SetRows({});
  EXPECT_EQ(grid_.Rows(), (TRows{{"", ""}}));
  EXPECT_EQ(::SendMessageW(grid_.Handle(), LVM_GETITEMCOUNT, 0, 0), 1);
}

TEST_F(VitelGridTest, HasItsHeadersAndSplitsTheWidthOnceThenKeepsTheUsersWidths) {
  wchar_t text[64] = {};
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT;
  column.pszText = text;
  column.cchTextMax = 64;
  ::SendMessageW(grid_.Handle(), LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  EXPECT_EQ(std::wstring(text), L"Gyári szám");
  ::SendMessageW(grid_.Handle(), LVM_GETCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
  EXPECT_EQ(std::wstring(text), L"VITEL licenc");

  RECT client{};
  ::GetClientRect(grid_.Handle(), &client);
  const auto width = [&](int index) {
    return static_cast<int>(::SendMessageW(grid_.Handle(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(index), 0));
  };
  // The first layout gives column 0 half the client width and column 1 the rest, so the two add up
  // to the full width even when it is odd.
  EXPECT_EQ(width(0), client.right / 2);
  EXPECT_EQ(width(0) + width(1), client.right);

  ::SendMessageW(grid_.Handle(), LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(70, 0));
  // After the user has set a column width, a later resize keeps it, so the even split happens only
  // once.
  grid_.SetBounds({10, 10, 510, 310});
  EXPECT_EQ(width(0), 70);
}

TEST_F(VitelGridTest, AddRowAppendsAnEmptyRow) {
  grid_.SetRows({{"A1", "V1"}});
  grid_.AddRow();
  EXPECT_EQ(grid_.Rows(), (TRows{{"A1", "V1"}, {"", ""}}));
}

TEST_F(VitelGridTest, DeleteCurrentRowEmptiesTheOnlyRowAndRemovesAnyOther) {
  struct TCase {
    const char* name;
    TRows rows;
    int current;
    TRows expected;
    int expectedCurrent;
  };
  // Deleting a middle row keeps the same index current, which now points at the next row; deleting
  // the last row moves current to the new last row; with no current row, nothing changes.
  const TCase cases[] = {
      {"the only row is emptied", {{"only", "V"}}, 0, {{"", ""}}, 0},
      {"a middle row is removed", {{"A", "1"}, {"B", "2"}, {"C", "3"}}, 1, {{"A", "1"}, {"C", "3"}}, 1},
      {"the last row is removed", {{"A", "1"}, {"B", "2"}}, 1, {{"A", "1"}}, 0},
      {"the first row is removed", {{"A", "1"}, {"B", "2"}}, 0, {{"B", "2"}}, 0},
      {"no current row, nothing happens", {{"A", "1"}, {"B", "2"}}, -1, {{"A", "1"}, {"B", "2"}}, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    grid_.SetRows(c.rows);
    grid_.SetCurrentRow(c.current);
    EXPECT_EQ(grid_.CurrentRow(), c.current);
    grid_.DeleteCurrentRow();
    EXPECT_EQ(grid_.Rows(), c.expected);
    EXPECT_EQ(grid_.CurrentRow(), c.expectedCurrent);
  }
}

TEST_F(VitelGridTest, RowsCommitsAnOpenEditor) {
  grid_.SetRows({{"A1", "V1"}, {"B2", "V2"}});
  // The arguments are row then column, so this opens row 1's second cell and makes row 1 current.
  grid_.BeginEdit(1, 1);
  ASSERT_NE(grid_.Editor(), nullptr);
  EXPECT_EQ(EditorText(), L"V2");
  EXPECT_EQ(grid_.CurrentRow(), 1);
  SetWindowTextUtf8(grid_.Editor(), "Új érték ő");
  // Reading the rows commits the editor's text into the cell and closes the editor.
  EXPECT_EQ(grid_.Rows(), (TRows{{"A1", "V1"}, {"B2", "Új érték ő"}}));
  EXPECT_EQ(grid_.Editor(), nullptr);
}

TEST_F(VitelGridTest, EndEditFalseDropsTheTyping) {
  grid_.SetRows({{"A1", "V1"}});
  grid_.BeginEdit(0, 0);
  ASSERT_NE(grid_.Editor(), nullptr);
  SetWindowTextUtf8(grid_.Editor(), "eldobott");
  grid_.EndEdit(false);
  EXPECT_EQ(grid_.Editor(), nullptr);
  EXPECT_EQ(grid_.Rows(), (TRows{{"A1", "V1"}}));
}

// Enter keeps the typed text, and Esc discards it and restores the committed value.
TEST_F(VitelGridTest, EditorKeysCommitCancelAndMove) {
  grid_.SetRows({{"A1", "V1"}, {"B2", "V2"}});

  grid_.BeginEdit(0, 0);
  SetWindowTextUtf8(grid_.Editor(), "Enterrel");
  Key(grid_.Editor(), VK_RETURN);
  EXPECT_EQ(grid_.Editor(), nullptr);
  EXPECT_EQ(grid_.Rows()[0].first, "Enterrel");

  grid_.BeginEdit(0, 0);
  SetWindowTextUtf8(grid_.Editor(), "Esc-kel");
  Key(grid_.Editor(), VK_ESCAPE);
  EXPECT_EQ(grid_.Editor(), nullptr);
  EXPECT_EQ(grid_.Rows()[0].first, "Enterrel");

  // Tab commits the cell and opens the next one, across the row end.
  grid_.BeginEdit(0, 1);
  SetWindowTextUtf8(grid_.Editor(), "Tabbal");
  // Tab from the last column of row 0 commits "Tabbal" and opens column 0 of row 1; the final
  // EndEdit(false) leaves that cell as "B2".
  Key(grid_.Editor(), VK_TAB);
  ASSERT_NE(grid_.Editor(), nullptr);
  EXPECT_EQ(EditorText(), L"B2");
  EXPECT_EQ(grid_.CurrentRow(), 1);
  grid_.EndEdit(false);
  EXPECT_EQ(grid_.Rows(), (TRows{{"Enterrel", "Tabbal"}, {"B2", "V2"}}));
}

// A character typed on the grid itself opens an editor on the current row's first cell, seeded
// with that character in place of the old text.
TEST_F(VitelGridTest, TypingOnTheGridStartsEditingTheCurrentRow) {
  grid_.SetRows({{"A1", "V1"}, {"B2", "V2"}});
  grid_.SetCurrentRow(1);
  ::SendMessageW(grid_.Handle(), WM_CHAR, L'Ő', 0);
  ASSERT_NE(grid_.Editor(), nullptr);
  EXPECT_EQ(EditorText(), L"Ő");
  EXPECT_EQ(grid_.Rows(), (TRows{{"A1", "V1"}, {"Ő", "V2"}}));
}

TEST_F(VitelGridTest, ClickingACellOpensItsEditor) {
  grid_.SetRows({{"A1", "V1"}, {"B2", "V2"}});
  RECT cell{};
  cell.top = 1;
  // For LVM_GETSUBITEMRECT, top carries the subitem index and left the rectangle kind; the
  // message's wParam gives the item, so this is row 1, column 1.
  cell.left = LVIR_BOUNDS;
  ::SendMessageW(grid_.Handle(), LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&cell));
  const LPARAM at = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
  ::PostMessageW(grid_.Handle(), WM_LBUTTONUP, 0, at);  // ends the list view's drag detection
  ::SendMessageW(grid_.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  // The release is queued before the press is sent, so it is already waiting when the list view
  // checks for a drag during the press.
  ASSERT_NE(grid_.Editor(), nullptr);
  EXPECT_EQ(EditorText(), L"V2");
  EXPECT_EQ(grid_.CurrentRow(), 1);
  grid_.EndEdit(false);
}

TEST_F(VitelGridTest, RowOperationsCommitTheEditorFirst) {
  grid_.SetRows({{"A1", "V1"}});
  grid_.BeginEdit(0, 1);
  SetWindowTextUtf8(grid_.Editor(), "V9");
  // AddRow commits the open edit (V9) before it appends, whereas SetRows below discards the
  // typing.
  grid_.AddRow();
  EXPECT_EQ(grid_.Editor(), nullptr);
  EXPECT_EQ(grid_.Rows(), (TRows{{"A1", "V9"}, {"", ""}}));

  // New rows replace whatever was being typed.
  grid_.BeginEdit(1, 0);
  SetWindowTextUtf8(grid_.Editor(), "elvész");
  grid_.SetRows({{"B2", "V2"}});
  EXPECT_EQ(grid_.Editor(), nullptr);
  EXPECT_EQ(grid_.Rows(), (TRows{{"B2", "V2"}}));
}

// The pmVitel menu, opened by a right click's WM_CONTEXTMENU and driven with
// the keys a user would press in it.
TEST_F(VitelGridTest, ContextMenuAddsAndDeletesRows) {
  // Builds a single driver step that reports false until a popup menu is visible, then posts the
  // given number of Down presses followed by Enter and reports true.
  const auto chooseItem = [](int downPresses) {
    return std::vector<testing::TModalDriver::TStep>{[=] {
      // "#32768" is the window class Windows gives popup menus.
      HWND menu = ::FindWindowW(L"#32768", nullptr);
      if (menu == nullptr || !::IsWindowVisible(menu)) return false;
      for (int i = 0; i < downPresses; ++i) ::PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
      ::PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
      return true;
    }};
  };
  grid_.SetRows({{"A", "1"}, {"B", "2"}});
  // WM_CONTEXTMENU carries screen coordinates, so the client point is converted first.
  POINT corner{20, 40};
  ::ClientToScreen(grid_.Handle(), &corner);
  const LPARAM at = MAKELPARAM(corner.x, corner.y);
  {
    // Judging by the results, one Down press picks the item that appends a blank row and two Down
    // presses pick the one that deletes the current row.
    testing::TModalDriver driver(chooseItem(1));
    ::SendMessageW(grid_.Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(grid_.Handle()), at);
    ASSERT_TRUE(driver.Finished());
    ASSERT_FALSE(driver.TimedOut());
  }
  EXPECT_EQ(grid_.Rows(), (TRows{{"A", "1"}, {"B", "2"}, {"", ""}}));
  // Row 0 ("A") is made current so the delete item removes it.
  grid_.SetCurrentRow(0);
  {
    testing::TModalDriver driver(chooseItem(2));
    ::SendMessageW(grid_.Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(grid_.Handle()), at);
    ASSERT_TRUE(driver.Finished());
    ASSERT_FALSE(driver.TimedOut());
  }
  EXPECT_EQ(grid_.Rows(), (TRows{{"B", "2"}, {"", ""}}));
}

TEST_F(VitelGridTest, ClaimsOnlyItsOwnNotifications) {
  // The result starts at 1 so the test can see HandleNotify set it to 0 for the grid's own
  // notification.
  LRESULT result = 1;
  NMHDR own{grid_.Handle(), 4001, static_cast<UINT>(NM_CLICK)};
  EXPECT_TRUE(grid_.HandleNotify(own, result));
  EXPECT_EQ(result, 0);
  // A notification from another window with another id is left for someone else, and so is a
  // context menu from the parent.
  NMHDR other{parent_, 4002, static_cast<UINT>(NM_CLICK)};
  EXPECT_FALSE(grid_.HandleNotify(other, result));
  EXPECT_FALSE(grid_.HandleContextMenu(parent_, {0, 0}));
}

}  // namespace
}  // namespace velmaro::win32
