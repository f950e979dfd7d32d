#pragma once
// The editable serial number -> VITEL licence grid of the settings page: a
// report-style list view with an edit box laid over the cell being edited.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <utility>
#include <vector>

namespace velmaro::win32 {

class TVitelGrid {
 public:
  TVitelGrid() = default;
  TVitelGrid(const TVitelGrid&) = delete;
  TVitelGrid& operator=(const TVitelGrid&) = delete;
  ~TVitelGrid();

  // Report-style list view, headers "Gyári szám" | "VITEL licenc", whole-row
  // selection, grid lines; in-place editor on click / F2 / typing; Enter or
  // leaving commits, Esc cancels; Tab moves to the next cell.
  HWND Create(HWND parent, int controlId, UINT dpi);
  HWND Handle() const;
  // The window moved to a monitor of another DPI: the font follows.
  void SetDpi(UINT dpi);
  // Moves the grid; the first time, the two columns share the width equally;
  // afterwards the user's column widths stay.
  void SetBounds(const RECT& bounds);
  // The height that shows the header and `rows` rows.
  int HeightForRows(int rows) const;
  // Shows at least one (empty) row.
  void SetRows(const std::vector<std::pair<std::string, std::string>>& rows);
  // An open editor is committed first.
  std::vector<std::pair<std::string, std::string>> Rows();
  // "Új sor": appends an empty row.
  void AddRow();
  // "Kijelölt sor törlése": by VitelRowDeletion (ui/vitel_rows.hpp).
  void DeleteCurrentRow();
  // -1 when none.
  int CurrentRow() const;
  void SetCurrentRow(int row);
  // The parent forwards these; true when the grid handled the message.
  bool HandleNotify(const NMHDR& header, LRESULT& result);
  // The pmVitel menu: "Új sor", "Kijelölt sor törlése". The grid also opens
  // it by itself on a right click or the menu key, so forwarding
  // WM_CONTEXTMENU is only needed for a point (-1, -1) chosen elsewhere.
  bool HandleContextMenu(HWND window, POINT screenPoint);
  // For tests and the parent's key handling.
  void BeginEdit(int row, int column);
  // nullptr when no cell is being edited.
  HWND Editor() const;
  void EndEdit(bool commit);

 private:
  static LRESULT CALLBACK ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                   DWORD_PTR self);
  static LRESULT CALLBACK EditorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR self);
  int RowCount() const;
  void InsertEmptyRow(int at);
  std::wstring CellText(int row, int column) const;
  void SetCellText(int row, int column, const std::wstring& text);
  RECT CellRect(int row, int column) const;
  void FinishEdit(bool commit, bool keepFocus);
  void MoveEditor(int rowStep, int cellStep);

  HWND list_ = nullptr;
  HWND editor_ = nullptr;
  int editRow_ = -1;
  int editColumn_ = -1;
  UINT dpi_ = 96;
  bool columnsSized_ = false;
  bool ending_ = false;
};

}  // namespace velmaro::win32
