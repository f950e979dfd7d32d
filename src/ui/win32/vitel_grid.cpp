/*
 * Runs a two-column list view as an in-place editable grid whose cell texts live only in the list
 * items. A click, F2 or typing opens one edit box, a child of the list placed over the cell; the
 * list's and the editor's subclass procedures route mouse, keys and focus loss to BeginEdit,
 * MoveEditor and FinishEdit. editor_, editRow_ and editColumn_ describe the open edit, and ending_
 * keeps FinishEdit from re-entering itself. Every call that moves, rebuilds or reads the rows
 * first ends the open edit, since the editor would otherwise stand over a stale cell or hold
 * uncommitted text.
 */
#include "ui/win32/vitel_grid.hpp"

#include <algorithm>

#include "ui/vitel_rows.hpp"
#include "ui/win32/ui_metrics.hpp"

namespace velmaro::win32 {
namespace {

constexpr UINT_PTR kSubclassId = 0x5647;  // "VG"
// Both ids are non-zero because TrackPopupMenu with TPM_RETURNCMD returns 0 when the menu is
// dismissed.
constexpr UINT kMenuAddRow = 1, kMenuDeleteRow = 2;
constexpr int kColumnCount = 2;

template <typename T>
LPARAM AsLParam(T* pointer) {
  return reinterpret_cast<LPARAM>(pointer);
}

// The high bit of GetKeyState is set while the key is down at the time of the message being
// handled.
bool KeyDown(int key) { return (::GetKeyState(key) & 0x8000) != 0; }

}  // namespace

// The subclasses are removed before the editor goes, so its WM_KILLFOCUS and WM_NCDESTROY no
// longer reach this object; the list itself is not destroyed here.
TVitelGrid::~TVitelGrid() {
  if (editor_ != nullptr) {
    ::RemoveWindowSubclass(editor_, &EditorProc, kSubclassId);
    ::DestroyWindow(editor_);
  }
  if (list_ != nullptr) ::RemoveWindowSubclass(list_, &ListProc, kSubclassId);
}

HWND TVitelGrid::Create(HWND parent, int controlId, UINT dpi) {
  dpi_ = dpi;
  list_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPCHILDREN | LVS_REPORT | LVS_SINGLESEL |
                                LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
                            0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)),
                            ::GetModuleHandleW(nullptr), nullptr);
  if (list_ == nullptr) return nullptr;
  // Passing the same value as mask and style sets exactly these extended bits and leaves the
  // others.
  const LPARAM extended = LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER;
  ::SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, static_cast<WPARAM>(extended), extended);
  ::SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(UiFont(dpi_)), FALSE);
  const wchar_t* headers[kColumnCount] = {L"Gyári szám", L"VITEL licenc"};
  for (int column = 0; column < kColumnCount; ++column) {
    LVCOLUMNW description{};
    description.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    description.pszText = const_cast<wchar_t*>(headers[column]);
    // A first width only; the first SetBounds with a real client width splits the grid in half.
    description.cx = ScaleForDpi(150, dpi_);
    description.iSubItem = column;
    ::SendMessageW(list_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), AsLParam(&description));
  }
  // The grid starts with one empty row so that there is always a row to type into.
  InsertEmptyRow(0);
  ::SetWindowSubclass(list_, &ListProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
  return list_;
}

HWND TVitelGrid::Handle() const { return list_; }

void TVitelGrid::SetDpi(UINT dpi) {
  // Committed first because the editor's font and cell position belong to the old DPI.
  EndEdit(true);
  const UINT old = dpi_;
  dpi_ = dpi;
  if (list_ == nullptr) return;
  ::SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(UiFont(dpi_)), TRUE);
  // The columns keep their share of the grid, as the user left it.
  if (old == 0 || old == dpi_) return;
  for (int column = 0; column < kColumnCount; ++column) {
    const int width = static_cast<int>(::SendMessageW(list_, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
    ::SendMessageW(list_, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column),
                   MAKELPARAM(::MulDiv(width, static_cast<int>(dpi_), static_cast<int>(old)), 0));
  }
}

// Adds header, rows and frame: the row height comes from the first item when there is one, else 19
// pixels scaled; at 96 DPI with no header answer, 5 rows give 23+5*19+4=122.
int TVitelGrid::HeightForRows(int rows) const {
  int itemHeight = 0;
  if (list_ != nullptr && RowCount() > 0) {
    RECT item{};
    // LVM_GETITEMRECT takes the wanted portion of the item in the rect's left field.
    item.left = LVIR_BOUNDS;
    if (::SendMessageW(list_, LVM_GETITEMRECT, 0, AsLParam(&item)) != 0) itemHeight = item.bottom - item.top;
  }
  if (itemHeight <= 0) itemHeight = ::MulDiv(19, static_cast<int>(dpi_), 96);
  // The header's height for any width, whether or not the list was sized yet.
  int headerHeight = itemHeight + ::MulDiv(4, static_cast<int>(dpi_), 96);
  const HWND header = list_ != nullptr ? reinterpret_cast<HWND>(::SendMessageW(list_, LVM_GETHEADER, 0, 0)) : nullptr;
  if (header != nullptr) {
    // A dummy area is enough: HDM_LAYOUT reports the header's height in the WINDOWPOS.
    RECT area{0, 0, 1000, 1000};
    WINDOWPOS position{};
    HDLAYOUT layout{&area, &position};
    if (::SendMessageW(header, HDM_LAYOUT, 0, AsLParam(&layout)) != 0 && position.cy > 0) headerHeight = position.cy;
  }
  const int frame = 2 * ::MulDiv(2, static_cast<int>(dpi_), 96);
  return headerHeight + rows * itemHeight + frame;
}

void TVitelGrid::SetBounds(const RECT& bounds) {
  if (list_ == nullptr) return;
  // The editor would otherwise keep its old place over the moved list.
  EndEdit(true);
  ::MoveWindow(list_, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
  // The columns are split only once; after that the widths the user set stand.
  if (columnsSized_) return;
  RECT client{};
  ::GetClientRect(list_, &client);
  if (client.right <= 0) return;  // not laid out yet
  // An odd width gives the extra pixel to the second column: 301 becomes 150 and 151.
  const int half = client.right / 2;
  ::SendMessageW(list_, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(half, 0));
  ::SendMessageW(list_, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(client.right - half, 0));
  columnsSized_ = true;
}

void TVitelGrid::SetRows(const std::vector<std::pair<std::string, std::string>>& rows) {
  if (list_ == nullptr) return;
  // The open edit is discarded, not committed, because its row is about to be replaced.
  EndEdit(false);
  ::SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
  ::SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
  int row = 0;
  for (const auto& [serial, license] : rows) {
    InsertEmptyRow(row);
    SetCellText(row, 0, WideFromUtf8(serial));
    SetCellText(row, 1, WideFromUtf8(license));
    ++row;
  }
  // There is always a row to type into, and the first one is current, so
  // that "Kijelölt sor törlése" has a row to act on.
  if (row == 0) InsertEmptyRow(0);
  SetCurrentRow(0);
  ::SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(list_, nullptr, TRUE);
}

std::vector<std::pair<std::string, std::string>> TVitelGrid::Rows() {
  // An open edit is committed first so that its text is part of the result; empty rows come back
  // as pairs of empty strings.
  EndEdit(true);
  std::vector<std::pair<std::string, std::string>> rows;
  const int count = RowCount();
  rows.reserve(static_cast<size_t>(count));
  for (int row = 0; row < count; ++row)
    rows.emplace_back(Utf8FromWide(CellText(row, 0)), Utf8FromWide(CellText(row, 1)));
  return rows;
}

void TVitelGrid::AddRow() {
  if (list_ == nullptr) return;
  EndEdit(true);
  const int row = RowCount();
  InsertEmptyRow(row);
  ::SendMessageW(list_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

void TVitelGrid::DeleteCurrentRow() {
  if (list_ == nullptr) return;
  EndEdit(true);
  const int row = CurrentRow();
  // VitelRowDeletion picks the case from the row count and the current row: either nothing,
  // clearing both cells of a row that stays, or removing the row.
  switch (VitelRowDeletion(RowCount(), row)) {
    case TVitelRowDeletion::None:
      break;
    case TVitelRowDeletion::EmptyRow:
      SetCellText(row, 0, L"");
      SetCellText(row, 1, L"");
      break;
    case TVitelRowDeletion::RemoveRow:
      ::SendMessageW(list_, LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
      // The row that took its place (or the new last one) becomes current.
      SetCurrentRow(std::min(row, RowCount() - 1));
      break;
  }
}

int TVitelGrid::CurrentRow() const {
  if (list_ == nullptr) return -1;
  // Searching from -1 starts at the first item; the answer is -1 when no row is selected.
  return static_cast<int>(::SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// Selection and focus are first cleared from every item (index -1); a row out of range leaves none
// selected.
void TVitelGrid::SetCurrentRow(int row) {
  if (list_ == nullptr) return;
  LVITEMW state{};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = 0;
  ::SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), AsLParam(&state));
  if (row < 0 || row >= RowCount()) return;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  ::SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(row), AsLParam(&state));
  ::SendMessageW(list_, LVM_SETSELECTIONMARK, 0, row);
  ::SendMessageW(list_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

// Every notification from the list is claimed with 0, since the grid's behaviour is driven from
// its subclass procedure.
bool TVitelGrid::HandleNotify(const NMHDR& header, LRESULT& result) {
  if (list_ == nullptr || header.hwndFrom != list_) return false;
  // Editing, keys and the menu are handled inside the grid; what reaches the
  // parent needs only the default answer.
  result = 0;
  return true;
}

bool TVitelGrid::HandleContextMenu(HWND window, POINT screenPoint) {
  if (list_ == nullptr || (window != list_ && (editor_ == nullptr || window != editor_))) return false;
  EndEdit(true);
  // (-1,-1) is how WM_CONTEXTMENU reports a request from the keyboard; with no current row `place`
  // stays at the list's client origin.
  if (screenPoint.x == -1 && screenPoint.y == -1) {
    // From the keyboard: below the current row, or at the grid's corner.
    RECT place{};
    const int row = CurrentRow();
    if (row >= 0) {
      place = CellRect(row, 0);
      // The top is moved to the row's bottom so that the menu opens below it.
      place.top = place.bottom;
    }
    POINT corner{place.left, place.top};
    ::ClientToScreen(list_, &corner);
    screenPoint = corner;
  }
  HMENU menu = ::CreatePopupMenu();
  if (menu == nullptr) return true;
  ::AppendMenuW(menu, MF_STRING, kMenuAddRow, L"Új sor");
  ::AppendMenuW(menu, MF_STRING, kMenuDeleteRow, L"Kijelölt sor törlése");
  // TPM_RETURNCMD hands back the chosen id instead of posting WM_COMMAND, and TPM_NONOTIFY keeps
  // the menu's notifications away, so the commands run right here.
  const UINT command = static_cast<UINT>(::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                                          screenPoint.x, screenPoint.y, 0, list_, nullptr));
  ::DestroyMenu(menu);
  if (command == kMenuAddRow) AddRow();
  if (command == kMenuDeleteRow) DeleteCurrentRow();
  return true;
}

void TVitelGrid::BeginEdit(int row, int column) {
  // Out-of-range cells are ignored, and an edit already open is committed before a new one starts.
  if (list_ == nullptr || row < 0 || row >= RowCount() || column < 0 || column >= kColumnCount) return;
  EndEdit(true);
  SetCurrentRow(row);
  const RECT cell = CellRect(row, column);
  // The editor is a child of the list, so CellRect's list-client coordinates place it directly
  // over the cell, starting with the cell's text.
  editor_ = ::CreateWindowExW(
      0, WC_EDITW, CellText(row, column).c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, cell.left,
      cell.top, cell.right - cell.left, cell.bottom - cell.top, list_, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (editor_ == nullptr) return;
  editRow_ = row;
  editColumn_ = column;
  ::SendMessageW(editor_, WM_SETFONT, ::SendMessageW(list_, WM_GETFONT, 0, 0), FALSE);
  ::SetWindowSubclass(editor_, &EditorProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
  ::SendMessageW(editor_, EM_SETSEL, 0, -1);
  ::SetFocus(editor_);
}

HWND TVitelGrid::Editor() const { return editor_; }

// The focus goes back to the list only when the editor holds it now, so ending an edit from code
// does not take the focus from another control.
void TVitelGrid::EndEdit(bool commit) { FinishEdit(commit, editor_ != nullptr && ::GetFocus() == editor_); }

void TVitelGrid::FinishEdit(bool commit, bool keepFocus) {
  // Destroying the focused editor, or focusing the list, sends WM_KILLFOCUS to EditorProc, which
  // calls back here; ending_ turns that call away.
  if (editor_ == nullptr || ending_) return;
  ending_ = true;
  HWND editor = editor_;
  // editor_ is cleared before anything else so that EditorProc's `window == grid.editor_` checks
  // fail for this editor from here on.
  editor_ = nullptr;
  // The row may have been removed since the edit began, so the text is written back only while the
  // row still exists.
  if (commit && editRow_ >= 0 && editRow_ < RowCount()) {
    SetCellText(editRow_, editColumn_, WideFromUtf8(WindowTextUtf8(editor)));
  }
  editRow_ = editColumn_ = -1;
  // The focus stays in the grid rather than vanishing with the editor.
  if (keepFocus) ::SetFocus(list_);
  ::RemoveWindowSubclass(editor, &EditorProc, kSubclassId);
  ::DestroyWindow(editor);
  ending_ = false;
}

// Tab and Shift+Tab walk the cells row by row; the arrows move a row up or
// down in the same column. Past either end the editing simply ends.
void TVitelGrid::MoveEditor(int rowStep, int cellStep) {
  // Cells are counted row by row: with 3 rows, Tab from row 1 column 1 gives 1*2+1+1=4, row 2
  // column 0; Shift+Tab from the first cell gives -1 and Down from the last row gives 6 or more,
  // which end the edit.
  const int index = (editRow_ + rowStep) * kColumnCount + editColumn_ + cellStep;
  if (index < 0 || index >= RowCount() * kColumnCount) {
    EndEdit(true);
    return;
  }
  BeginEdit(index / kColumnCount, index % kColumnCount);
}

int TVitelGrid::RowCount() const {
  return list_ == nullptr ? 0 : static_cast<int>(::SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0));
}

void TVitelGrid::InsertEmptyRow(int at) {
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = at;
  item.pszText = const_cast<wchar_t*>(L"");
  ::SendMessageW(list_, LVM_INSERTITEMW, 0, AsLParam(&item));
}

// LVM_GETITEMTEXTW returns the number of characters copied; only a text shorter than the buffer
// minus its terminator is known to be whole, so a 63-character text in 64 slots is read again with
// 128.
std::wstring TVitelGrid::CellText(int row, int column) const {
  std::wstring text(64, L'\0');
  for (;;) {
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text.data();
    item.cchTextMax = static_cast<int>(text.size());
    const auto length =
        static_cast<size_t>(::SendMessageW(list_, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), AsLParam(&item)));
    // A full buffer may mean a cut text: try again with more room.
    if (length + 1 < text.size()) {
      text.resize(length);
      return text;
    }
    text.resize(text.size() * 2);
  }
}

void TVitelGrid::SetCellText(int row, int column, const std::wstring& text) {
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = const_cast<wchar_t*>(text.c_str());
  ::SendMessageW(list_, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), AsLParam(&item));
}

RECT TVitelGrid::CellRect(int row, int column) const {
  RECT cell{};
  if (column == 0) {
    // The bounds of sub-item 0 are the whole row: cut to the first column.
    cell.left = LVIR_BOUNDS;
    ::SendMessageW(list_, LVM_GETITEMRECT, static_cast<WPARAM>(row), AsLParam(&cell));
    // The column width is added to the row's left edge, which follows the list's horizontal
    // scroll.
    cell.right = cell.left + static_cast<int>(::SendMessageW(list_, LVM_GETCOLUMNWIDTH, 0, 0));
  } else {
    // LVM_GETSUBITEMRECT takes the sub-item index in the rect's top field and the portion in its
    // left field.
    cell.top = column;
    cell.left = LVIR_BOUNDS;
    ::SendMessageW(list_, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), AsLParam(&cell));
  }
  return cell;
}

LRESULT CALLBACK TVitelGrid::ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR self) {
  auto& grid = *reinterpret_cast<TVitelGrid*>(self);
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // An open edit is committed before the click, and the default handling runs before the hit
      // test so that the clicked row is already selected.
      grid.EndEdit(true);
      const LRESULT result = ::DefSubclassProc(window, message, wParam, lParam);
      LVHITTESTINFO hit{};
      // The coordinates are cast through short so that negative positions keep their sign.
      hit.pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      ::SendMessageW(window, LVM_SUBITEMHITTEST, 0, AsLParam(&hit));
      // A single click on any cell starts editing it.
      if (hit.iItem >= 0 && (hit.flags & LVHT_ONITEM) != 0) grid.BeginEdit(hit.iItem, hit.iSubItem);
      return result;
    }
    case WM_KEYDOWN:
      if (wParam == VK_F2) {
        // F2 edits the current row's first cell, or row 0 when no row is selected.
        grid.BeginEdit(std::max(grid.CurrentRow(), 0), 0);
        return 0;
      }
      break;
    case WM_CHAR:
      // Typing starts editing the current row's first cell with that letter.
      if (wParam >= L' ' && wParam != 0x7F && !KeyDown(VK_CONTROL)) {
        grid.BeginEdit(std::max(grid.CurrentRow(), 0), 0);
        // The character is forwarded so that it replaces the editor's fully selected text.
        if (grid.editor_ != nullptr) ::SendMessageW(grid.editor_, WM_CHAR, wParam, lParam);
        return 0;
      }
      break;
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_SIZE:
      // The editor would stay where the cell was.
      grid.EndEdit(true);
      break;
    case WM_NOTIFY: {
      const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
      // A column resize is about to start, which would move the cell under the editor.
      if (header.code == HDN_BEGINTRACKW || header.code == HDN_BEGINTRACKA || header.code == HDN_DIVIDERDBLCLICKW ||
          header.code == HDN_DIVIDERDBLCLICKA) {
        grid.EndEdit(true);
      }
      break;
    }
    case WM_CONTEXTMENU:
      grid.HandleContextMenu(window, {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
      return 0;
    // The edit is dropped, and list_ is cleared, so that later calls on the grid return early and
    // the destructor does not touch the destroyed list.
    case WM_NCDESTROY:
      grid.FinishEdit(false, false);
      ::RemoveWindowSubclass(window, &ListProc, kSubclassId);
      grid.list_ = nullptr;
      break;
    default:
      break;
  }
  return ::DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK TVitelGrid::EditorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR self) {
  auto& grid = *reinterpret_cast<TVitelGrid*>(self);
  switch (message) {
    case WM_GETDLGCODE:
      // Enter, Esc and Tab belong to the editor, not to the dialog keys of the
      // window (the default button, focus moves).
      return ::DefSubclassProc(window, message, wParam, lParam) | DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_RETURN:
          grid.EndEdit(true);
          return 0;
        case VK_ESCAPE:
          grid.EndEdit(false);
          return 0;
        case VK_TAB:
          grid.MoveEditor(0, KeyDown(VK_SHIFT) ? -1 : 1);
          return 0;
        case VK_UP:
          grid.MoveEditor(-1, 0);
          return 0;
        case VK_DOWN:
          grid.MoveEditor(1, 0);
          return 0;
        default:
          break;
      }
      break;
    case WM_CHAR:
      // Already handled as keys; the edit box would only beep.
      if (wParam == L'\r' || wParam == L'\t' || wParam == 0x1B) return 0;
      break;
    // The default handling runs first; the edit is then committed without taking the focus back,
    // and the `window == grid.editor_` test skips the case where FinishEdit is already destroying
    // this editor.
    case WM_KILLFOCUS: {
      const LRESULT result = ::DefSubclassProc(window, message, wParam, lParam);
      // Leaving the cell commits it; the focus goes where the user sent it.
      if (window == grid.editor_) grid.FinishEdit(true, false);
      return result;
    }
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(window, &EditorProc, kSubclassId);
      // The pointer is cleared when the editor is destroyed from outside FinishEdit, for example
      // together with the list.
      if (window == grid.editor_) grid.editor_ = nullptr;
      break;
    default:
      break;
  }
  return ::DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace velmaro::win32
