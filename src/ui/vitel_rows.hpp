#pragma once
// The rows of the settings page's serial number -> VITEL grid, as the window
// shows them (the header row not counted).
namespace velmaro {

// The data rows the grid keeps visible however low the window: where the
// settings page cannot fit them, it scrolls.
inline constexpr int kMinVisibleVitelRows = 4;

enum class TVitelRowDeletion { None, EmptyRow, RemoveRow };

// What "Kijelölt sor törlése" does with the current row `currentRow` (0-based,
// -1 when none) of a grid of `rowCount` data rows: nothing without a current
// row; the only row is emptied, so that there is always one to type into;
// any other row is removed.
constexpr TVitelRowDeletion VitelRowDeletion(int rowCount, int currentRow) {
  if (currentRow < 0 || currentRow >= rowCount) return TVitelRowDeletion::None;
  return rowCount == 1 ? TVitelRowDeletion::EmptyRow : TVitelRowDeletion::RemoveRow;
}

}  // namespace velmaro
