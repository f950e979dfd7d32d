/*
 * Builds and runs the main window's settings page: operator name, the serial-to-VITEL grid, two
 * template paths, the DXF insert scale, GIS and export-format check boxes, and the tolerance
 * limits, followed by a save button. Create must run first, because it stores the window, page,
 * DPI and guard the other methods use, and it makes every control. Layout first measures the
 * content without moving anything, decides whether the page needs a vertical scroll bar, then
 * places the controls shifted up by scroll_; Scroll changes scroll_ and lays out again. The main
 * window forwards commands, notifications and context menus here, while Fill, Values and the
 * export-format methods move data between the controls and the configuration.
 */
#include "ui/win32/settings_page.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "common/text.hpp"
#include "platform/user_locale.hpp"
#include "ui/vitel_rows.hpp"
#include "ui/win32/control_ids.hpp"
#include "ui/win32/controls.hpp"
#include "ui/win32/file_dialogs.hpp"
#include "ui/win32/ui_metrics.hpp"

namespace velmaro::win32 {

namespace {

constexpr UINT_PTR kSubclassId = 1;

// Sizes at 96 DPI.
constexpr int kEditHeight = 23, kButtonHeight = 25, kLabelHeight = 17;

// The insert scale is kept between 0.1 and 100, and each spin-arrow step moves it by 0.1.
constexpr double kMinInsertScale = 0.1, kMaxInsertScale = 100.0, kInsertScaleStep = 0.1;

// The insert scale as the spin box shows it: three decimals, the user's
// decimal separator.
std::string ScaleText(double value) {
  char buffer[32];
  // The dot written here is swapped below for the user's separator. For example, 1.5 becomes
  // "1.500", which shows as "1,500" where the separator is a comma.
  std::snprintf(buffer, sizeof buffer, "%.3f", value);
  std::string text = buffer;
  const std::string separator = UserDecimalSeparator();
  if (separator != ".") {
    const size_t dot = text.find('.');
    if (dot != std::string::npos) text.replace(dot, 1, separator);
  }
  return text;
}

// The typed insert scale with either separator; nullopt when it is no number.
std::optional<double> ParseScale(std::string text) {
  text = Trim(text);
  const std::string separator = UserDecimalSeparator();
  // The user's separator, which may be longer than one character, becomes '.', and any comma
  // becomes '.' too. So "2,5" and "2.5" both read as 2.5 under either locale.
  if (separator != "." && !separator.empty()) {
    const size_t at = text.find(separator);
    if (at != std::string::npos) text.replace(at, separator.size(), ".");
  }
  std::replace(text.begin(), text.end(), ',', '.');
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The whole text must be the number: "2.5x" stops ptr short of end and fails. from_chars also
  // accepts "inf" and "nan", which isfinite rejects.
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

double ClampScale(double value) {
  // The value is rounded to the three decimals the box shows, then clamped. So 0.12345 becomes
  // 0.123, and 0.04 becomes 0.1 through the clamp.
  value = std::round(value * 1000.0) / 1000.0;
  return std::clamp(value, kMinInsertScale, kMaxInsertScale);
}

}  // namespace

// --- creation --------------------------------------------------------------

void TSettingsPage::Create(HWND window, HWND page, UINT dpi, TGuard guard) {
  // These members are set before any control is made, because layout, handlers and hints read them
  // later. Each control's id lets the main window's WM_COMMAND and WM_NOTIFY routing reach this
  // page's handlers.
  window_ = window;
  page_ = page;
  dpi_ = dpi;
  guard_ = std::move(guard);
  grpTemplates_ = MakeControl(page_, WC_BUTTONW, "Sablonok", BS_GROUPBOX, kIdTemplatesGroup);
  grpDxf_ = MakeControl(page_, WC_BUTTONW, "DXF", BS_GROUPBOX, kIdDxfGroup);
  grpGis_ = MakeControl(page_, WC_BUTTONW, "GIS", BS_GROUPBOX, kIdGisGroup);
  grpExportFormats_ =
      MakeControl(page_, WC_BUTTONW, "További exportformátumok (az \"Exportálás...\" ezeket is elkészíti)", BS_GROUPBOX,
                  kIdExportFormatsGroup);
  lblOperator_ = MakeControl(page_, WC_STATICW, "Felmérő neve:", SS_LEFT | SS_NOPREFIX, kIdOperatorLabel);
  edtOperator_ = MakeControl(page_, WC_EDITW, "", ES_AUTOHSCROLL | WS_TABSTOP, kIdOperator, WS_EX_CLIENTEDGE);
  lblVitel_ = MakeControl(page_, WC_STATICW, "Műszer gyári szám -> VITEL licenc hozzárendelés:", SS_LEFT | SS_NOPREFIX,
                          kIdVitelLabel);
  grid_.Create(page_, kIdVitel, dpi_);
  lblFieldbookTemplate_ =
      MakeControl(page_, WC_STATICW, "Mérési jegyzőkönyv sablon:", SS_LEFT | SS_NOPREFIX, kIdFieldbookTemplateLabel);
  edtFieldbookTemplate_ =
      MakeControl(page_, WC_EDITW, "", ES_AUTOHSCROLL | WS_TABSTOP, kIdFieldbookTemplate, WS_EX_CLIENTEDGE);
  btnFieldbookTemplateBrowse_ =
      MakeControl(page_, WC_BUTTONW, "...", BS_PUSHBUTTON | WS_TABSTOP, kIdFieldbookTemplateBrowse);
  btnFieldbookTemplateDefault_ =
      MakeControl(page_, WC_BUTTONW, "×", BS_PUSHBUTTON | WS_TABSTOP, kIdFieldbookTemplateDefault);
  lblPointsTemplate_ =
      MakeControl(page_, WC_STATICW, "Koordináta jegyzék sablon:", SS_LEFT | SS_NOPREFIX, kIdPointsTemplateLabel);
  edtPointsTemplate_ =
      MakeControl(page_, WC_EDITW, "", ES_AUTOHSCROLL | WS_TABSTOP, kIdPointsTemplate, WS_EX_CLIENTEDGE);
  btnPointsTemplateBrowse_ = MakeControl(page_, WC_BUTTONW, "...", BS_PUSHBUTTON | WS_TABSTOP, kIdPointsTemplateBrowse);
  btnPointsTemplateDefault_ = MakeControl(page_, WC_BUTTONW, "×", BS_PUSHBUTTON | WS_TABSTOP, kIdPointsTemplateDefault);
  // The cue banner shows while a path box is empty, which is the state the × buttons restore.
  // EM_SETCUEBANNER takes a wide string, hence the conversion.
  const std::wstring hint = WideFromUtf8("<alapértelmezett>");
  for (HWND edit : {edtFieldbookTemplate_, edtPointsTemplate_})
    SendMessageW(edit, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(hint.c_str()));
  lblInsertScale_ =
      MakeControl(page_, WC_STATICW, "Pont blokk beillesztés léptéke:", SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX,
                  kIdInsertScaleLabel);
  fseInsertScale_ =
      MakeControl(page_, WC_EDITW, "", ES_CENTER | ES_AUTOHSCROLL | WS_TABSTOP, kIdInsertScale, WS_EX_CLIENTEDGE);
  // The subclass gets this page as its reference data, so ScaleEditProc can reach the page when
  // focus leaves the box.
  SetWindowSubclass(fseInsertScale_, &TSettingsPage::ScaleEditProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
  udInsertScale_ =
      MakeControl(page_, UPDOWN_CLASSW, "", UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, kIdInsertScaleSpin);
  SendMessageW(udInsertScale_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(fseInsertScale_), 0);
  // The arrows only report steps (UDN_DELTAPOS); the value lives in the edit
  // box. A wide range keeps both arrows usable.
  SendMessageW(udInsertScale_, UDM_SETRANGE32, static_cast<WPARAM>(-30000), 30000);
  // With the position held at 0 inside that wide range, every press still yields a delta, because
  // HandleNotify stops the position from ever moving.
  SendMessageW(udInsertScale_, UDM_SETPOS32, 0, 0);
  chkWriteEovProjection_ = MakeControl(page_, WC_BUTTONW, "EOV vetületfájl (.prj) a Shapefile-ok mellé (EPSG:23700)",
                                       BS_AUTOCHECKBOX | WS_TABSTOP, kIdWriteEovProjection);
  chkExportGeoPackage_ =
      MakeControl(page_, WC_BUTTONW, "GeoPackage (QGIS): pontok, GIS poligonok és rajzelemek – <projekt>.gpkg",
                  BS_AUTOCHECKBOX | WS_TABSTOP, kIdExportGeoPackage);
  chkExportLandXml_ =
      MakeControl(page_, WC_BUTTONW, "LandXML 1.2 (CAD és mélyépítési programok): pontok – <projekt>.xml",
                  BS_AUTOCHECKBOX | WS_TABSTOP, kIdExportLandXml);
  chkExportGeoEasy_ =
      MakeControl(page_, WC_BUTTONW, "GeoEasy: koordináta jegyzék és mérési napló – <projekt>.coo, <projekt>.geo",
                  BS_AUTOCHECKBOX | WS_TABSTOP, kIdExportGeoEasy);
  BuildTolerancesGroup();
  btnSaveSettings_ = MakeControl(page_, WC_BUTTONW, "Beállítások mentése", BS_PUSHBUTTON | WS_TABSTOP, kIdSaveSettings);

  // The tooltip is a topmost popup owned by the top-level window. If creation fails it stays null,
  // and AddHint then does nothing.
  ttHints_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0,
                             0, window_, nullptr, GetModuleHandleW(nullptr), nullptr);
  for (HWND reset : {btnFieldbookTemplateDefault_, btnPointsTemplateDefault_}) AddHint(reset, "Alapértelmezett");

  // The group boxes lie below the controls they frame.
  for (HWND group : {grpTemplates_, grpDxf_, grpGis_, grpExportFormats_})
    SetWindowPos(group, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowPos(grpTolerances_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TSettingsPage::BuildTolerancesGroup() {
  grpTolerances_ = MakeControl(page_, WC_BUTTONW, "Tűréshatárok", BS_GROUPBOX, kIdTolerancesGroup);
  // Labels and edits share their index with LimitFields(), and their ids run on from
  // kIdToleranceLabels and kIdToleranceEdits, one per field.
  for (size_t i = 0; i < kLimitFieldCount; ++i) {
    const TLimitField& field = LimitFields()[i];
    const int offset = static_cast<int>(i);
    lblTolerances_[i] = MakeControl(page_, WC_STATICW, std::string(field.Label), SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX,
                                    kIdToleranceLabels + offset);
    edtTolerances_[i] =
        MakeControl(page_, WC_EDITW, "", ES_AUTOHSCROLL | WS_TABSTOP, kIdToleranceEdits + offset, WS_EX_CLIENTEDGE);
    // Each limit edit accepts at most 20 characters.
    SendMessageW(edtTolerances_[i], EM_SETLIMITTEXT, 20, 0);
  }
  chkFloatIsBreach_ =
      MakeControl(page_, WC_BUTTONW, std::string(kFloatIsBreachLabel), BS_AUTOCHECKBOX | WS_TABSTOP, kIdFloatIsBreach);
}

void TSettingsPage::AddHint(HWND control, const std::string& text) {
  if (ttHints_ == nullptr) return;
  std::wstring wide = WideFromUtf8(text);
  TTTOOLINFOW tool{};
  // The size every version of the common controls takes.
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  // TTF_IDISHWND makes uId the control's own handle, and TTF_SUBCLASS lets the tooltip watch that
  // control's mouse messages. hwnd is the control's parent, the page.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = GetParent(control);
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = wide.data();
  SendMessageW(ttHints_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TSettingsPage::ApplyFonts() {
  // Only these two captions are bold, and FALSE leaves the repaint to the next redraw.
  for (HWND caption : {lblOperator_, lblVitel_})
    SendMessageW(caption, WM_SETFONT, reinterpret_cast<WPARAM>(UiBoldFont(dpi_)), FALSE);
}

void TSettingsPage::SetDpi(UINT dpi) {
  dpi_ = dpi;
  // The grid takes the new DPI too. The page's own sizes come from S, so the next Layout applies
  // it.
  grid_.SetDpi(dpi_);
}

int TSettingsPage::S(int pixelsAt96) const { return ScaleForDpi(pixelsAt96, dpi_); }

// --- layout and scrolling --------------------------------------------------

void TSettingsPage::Layout(const RECT& page) {
  // area_ is kept so Scroll can lay the page out again with the same rectangle.
  area_ = page;
  const int height = page.bottom - page.top;
  int width = page.right - page.left;
  // A page of no width or height leaves the controls where they are.
  if (width <= 0 || height <= 0) return;
  const int leastGrid = grid_.HeightForRows(kMinVisibleVitelRows);
  // The first pass only measures (place is false), with the grid at its least height for
  // kMinVisibleVitelRows rows.
  int content = LayoutContent(width, 0, leastGrid, false);
  const bool scrolls = content > height;
  ShowScrollBar(page_, SB_VERT, scrolls ? TRUE : FALSE);
  if (scrolls) {
    // The scroll bar takes its width from the page.
    RECT client{};
    GetClientRect(page_, &client);
    // The visible bar narrows the client area, and the content is measured again at that width.
    // Width-based choices, such as DXF beside GIS or the number of tolerance columns, can change
    // the height.
    if (client.right > 0 && client.right < width) width = client.right;
    content = LayoutContent(width, 0, leastGrid, false);
  }
  // scroll_ stays within 0 to content - height. With content 900 and height 600, an earlier 500
  // becomes 300.
  scroll_ = scrolls ? std::clamp(scroll_, 0, content - height) : 0;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  // nMax is content - 1 and nPage is the visible height, so the thumb can reach content - height,
  // the same limit scroll_ keeps.
  info.nMax = scrolls ? content - 1 : 0;
  info.nPage = scrolls ? static_cast<UINT>(height) : 0;
  info.nPos = scroll_;
  SetScrollInfo(page_, SB_VERT, &info, TRUE);
  if (!scrolls) ShowScrollBar(page_, SB_VERT, FALSE);
  // The last pass places the controls moved up by scroll_. Without scrolling, the grid also takes
  // the spare height: a page 700 high with content 600 gives the grid leastGrid + 100.
  LayoutContent(width, -scroll_, scrolls ? leastGrid : leastGrid + height - content, true);
}

// Walks y down from top, adding each block's height and a gap, and returns the total height
// including the bottom margin. With place false nothing moves, so the same arithmetic serves both
// measuring and placing.
int TSettingsPage::LayoutContent(int width, int top, int gridHeight, bool place) {
  const auto move = [place](HWND control, int x, int y, int w, int h) {
    if (place) MoveControl(control, x, y, w, h);
  };
  const int m = S(9), gap = S(6);
  const int inner = width - 2 * m;
  const int labelH = S(kLabelHeight), editH = S(kEditHeight), buttonH = S(kButtonHeight);
  const int groupPad = S(10), groupTitle = S(18);

  int y = top + m;
  move(lblOperator_, m, y, inner, labelH);
  y += labelH + S(2);
  move(edtOperator_, m, y, inner, editH);
  y += editH + gap;
  move(lblVitel_, m, y, inner, labelH);
  y += labelH + S(2);
  if (place) grid_.SetBounds(RECT{m, y, m + inner, y + gridHeight});
  y += gridHeight + gap;

  // The templates, each on one row: its name, the path, browse, back to the default.
  const int rowH = std::max(editH, buttonH);
  // The height is the title strip, two rows, one S(6) gap between them and the bottom padding.
  const int templatesHeight = groupTitle + 2 * rowH + S(6) + groupPad;
  move(grpTemplates_, m, y, inner, templatesHeight);
  // Both name labels take the wider caption's width plus S(6), so the two path boxes line up.
  const int nameWidth = std::max(TextWidth(lblFieldbookTemplate_, WindowTextUtf8(lblFieldbookTemplate_)),
                                 TextWidth(lblPointsTemplate_, WindowTextUtf8(lblPointsTemplate_))) +
                        S(6);
  // The reset buttons are small; their hint names them.
  const int defaultWidth = S(24);
  const int browseWidth = S(30);
  // The path box takes whatever the row leaves after name, buttons and gaps, but never less than
  // S(60).
  const int editWidth = std::max(S(60), inner - 2 * groupPad - nameWidth - browseWidth - defaultWidth - 2 * S(4));
  const struct {
    HWND label, edit, browse, reset;
  } rows[] = {{lblFieldbookTemplate_, edtFieldbookTemplate_, btnFieldbookTemplateBrowse_, btnFieldbookTemplateDefault_},
              {lblPointsTemplate_, edtPointsTemplate_, btnPointsTemplateBrowse_, btnPointsTemplateDefault_}};
  int rowY = y + groupTitle;
  for (const auto& row : rows) {
    const int x = m + groupPad;
    // Each control is centred vertically in a row as tall as the taller of an edit and a button.
    move(row.label, x, rowY + (rowH - labelH) / 2, nameWidth, labelH);
    move(row.edit, x + nameWidth, rowY + (rowH - editH) / 2, editWidth, editH);
    move(row.browse, x + nameWidth + editWidth + S(4), rowY + (rowH - buttonH) / 2, browseWidth, buttonH);
    move(row.reset, x + nameWidth + editWidth + S(4) + browseWidth + S(4), rowY + (rowH - buttonH) / 2, defaultWidth,
         buttonH);
    rowY += rowH + S(6);
  }
  y += templatesHeight + gap;

  // DXF and GIS side by side where both fit, else one above the other.
  const int scaleLabelWidth = TextWidth(lblInsertScale_, "Pont blokk beillesztés léptéke:") + S(6);
  const int dxfWidth = 2 * groupPad + scaleLabelWidth + S(90);
  const int gisWidth = 2 * groupPad + TextWidth(chkWriteEovProjection_, WindowTextUtf8(chkWriteEovProjection_)) + S(24);
  const int smallHeight = groupTitle + editH + groupPad;
  // Side by side needs both natural widths plus a gap within inner. The GIS box then takes the
  // rest of the row; otherwise each box takes the full width.
  const bool sideBySide = dxfWidth + gap + gisWidth <= inner;
  const int dxfBoxWidth = sideBySide ? dxfWidth : inner;
  move(grpDxf_, m, y, dxfBoxWidth, smallHeight);
  move(lblInsertScale_, m + groupPad, y + groupTitle, scaleLabelWidth, editH);
  move(fseInsertScale_, m + groupPad + scaleLabelWidth, y + groupTitle, S(90), editH);
  // The up-down sits beside its buddy; re-attaching places it again.
  if (place) SendMessageW(udInsertScale_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(fseInsertScale_), 0);
  const int gisLeft = sideBySide ? m + dxfBoxWidth + gap : m;
  // When stacked, the GIS box goes one box lower. In both cases y then moves past the GIS box.
  if (!sideBySide) y += smallHeight + gap;
  const int gisBoxWidth = m + inner - gisLeft;
  move(grpGis_, gisLeft, y, gisBoxWidth, smallHeight);
  move(chkWriteEovProjection_, gisLeft + groupPad, y + groupTitle, gisBoxWidth - 2 * groupPad, editH);
  y += smallHeight + gap;

  // The further export formats, one check box a row.
  const HWND formats[] = {chkExportGeoPackage_, chkExportLandXml_, chkExportGeoEasy_};
  // The height is the title, plus one edit height and S(2) for each of the three boxes, plus the
  // padding.
  const int formatsHeight = groupTitle + static_cast<int>(std::size(formats)) * (editH + S(2)) + groupPad;
  move(grpExportFormats_, m, y, inner, formatsHeight);
  int formatY = y + groupTitle;
  for (HWND box : formats) {
    move(box, m + groupPad, formatY, inner - 2 * groupPad, editH);
    formatY += editH + S(2);
  }
  y += formatsHeight + gap;

  // The tolerances group reports its own height, which depends on how many columns fit.
  y += LayoutTolerancesGroup(m, inner, y, place) + gap;

  const int saveWidth = TextWidth(btnSaveSettings_, "Beállítások mentése") + S(24);
  move(btnSaveSettings_, m, y, saveWidth, buttonH);
  // The returned height includes the bottom margin, so Layout compares it with the page height
  // directly.
  return y + buttonH + m;
}

// request is a scroll-bar code taken from WM_VSCROLL's low word. PanelProc also sends SB_LINEUP
// and SB_LINEDOWN for wheel turns.
void TSettingsPage::Scroll(int request) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  // Without scroll information there is no bar to move.
  if (!GetScrollInfo(page_, SB_VERT, &info)) return;
  const int line = S(20), page = static_cast<int>(info.nPage);
  int position = scroll_;
  switch (request) {
    case SB_LINEUP:
      position -= line;
      break;
    case SB_LINEDOWN:
      position += line;
      break;
    case SB_PAGEUP:
      position -= page;
      break;
    case SB_PAGEDOWN:
      position += page;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      // During a drag, nTrackPos holds the thumb's position, which nPos does not show until
      // release.
      position = info.nTrackPos;
      break;
    case SB_TOP:
      position = 0;
      break;
    case SB_BOTTOM:
      // nMax lies past the last top position; the clamp below brings it back to nMax + 1 - page.
      position = info.nMax;
      break;
    default:
      return;
  }
  // With nMax 899 and page 600, the top stays between 0 and 300. Unhandled codes such as
  // SB_ENDSCROLL have already returned above.
  position = std::clamp(position, 0, std::max(0, info.nMax + 1 - page));
  // An unchanged position skips both the relayout and the redraw.
  if (position == scroll_) return;
  scroll_ = position;
  Layout(area_);
  // Moving the children can leave stale pixels, so the page and all its children are invalidated
  // and erased.
  RedrawWindow(page_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Three limits a row where the page is wide enough, the check box in the
// last cell; else two a row with the check box on a row of its own. Each
// column's labels are as wide as its widest.
int TSettingsPage::LayoutTolerancesGroup(int left, int width, int top, bool place) {
  const auto move = [place](HWND control, int x, int y, int w, int h) {
    if (place) MoveControl(control, x, y, w, h);
  };
  const int groupPad = S(10), groupTitle = S(18), rowGap = S(4), editH = S(kEditHeight);
  const int editWidth = S(60), columnGap = S(14), labelGap = S(6);
  const auto columnWidths = [&](size_t columns) {
    std::vector<int> labels(columns, 0);
    for (size_t i = 0; i < kLimitFieldCount; ++i)
      labels[i % columns] =
          std::max(labels[i % columns], TextWidth(lblTolerances_[i], std::string(LimitFields()[i].Label)));
    return labels;
  };
  const auto totalWidth = [&](const std::vector<int>& labels) {
    // The total is padding on both sides, the gaps between columns, and each column's label, label
    // gap and edit.
    int total = 2 * groupPad + static_cast<int>(labels.size() - 1) * columnGap;
    for (int label : labels) total += label + labelGap + editWidth;
    return total;
  };
  std::vector<int> labels = columnWidths(3);
  // Three columns are tried first and two if those do not fit. No narrower layout is tried.
  if (totalWidth(labels) > width) labels = columnWidths(2);
  const size_t columns = labels.size();
  const size_t cells = kLimitFieldCount + 1;  // the check box takes a cell of its own
  // The row count is the cell count divided by the columns, rounded up: 6 cells in 3 columns give
  // 2 rows, and 7 give 3.
  const int rows = static_cast<int>((cells + columns - 1) / columns);
  // No row gap follows the last row, hence the - rowGap.
  const int height = groupTitle + rows * (editH + rowGap) - rowGap + groupPad;
  move(grpTolerances_, left, top, width, height);
  std::vector<int> columnX(columns, left + groupPad);
  // Each column starts after the previous one's label, label gap, edit and column gap.
  for (size_t c = 1; c < columns; ++c) columnX[c] = columnX[c - 1] + labels[c - 1] + labelGap + editWidth + columnGap;
  for (size_t i = 0; i < kLimitFieldCount; ++i) {
    const size_t c = i % columns;
    const int y = top + groupTitle + static_cast<int>(i / columns) * (editH + rowGap);
    // Labels are S(4) wider than their measured text.
    move(lblTolerances_[i], columnX[c], y, labels[c] + S(4), editH);
    move(edtTolerances_[i], columnX[c] + labels[c] + labelGap, y, editWidth, editH);
  }
  // The check box takes the cell right after the last limit, at column kLimitFieldCount % columns
  // and row kLimitFieldCount / columns. It stretches to the group's right padding.
  const size_t checkColumn = kLimitFieldCount % columns;
  const int checkX = columnX[checkColumn];
  move(chkFloatIsBreach_, checkX, top + groupTitle + static_cast<int>(kLimitFieldCount / columns) * (editH + rowGap),
       left + width - groupPad - checkX, editH);
  return height;
}

// --- messages --------------------------------------------------------------

// The insert scale box shows the value it took when the user leaves it.
LRESULT CALLBACK TSettingsPage::ScaleEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                              DWORD_PTR data) {
  // self is the page that Create passed as the subclass's reference data.
  auto* self = reinterpret_cast<TSettingsPage*>(data);
  switch (message) {
    case WM_KILLFOCUS:
      // The typed text is read, and ignored if it is not a number, then written back in standard
      // form. So "2,5" shows as "2.500" where '.' is the separator, and "abc" shows the previous
      // value again.
      self->ReadInsertScale();
      self->ShowInsertScale();
      break;
    case WM_NCDESTROY:
      // The subclass is removed at WM_NCDESTROY, the last message the edit receives.
      RemoveWindowSubclass(window, &TSettingsPage::ScaleEditProc, kSubclassId);
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

bool TSettingsPage::HandleCommand(int id, int code) {
  switch (id) {
    case kIdFieldbookTemplateDefault:
      // An empty path stands for the default template, and the cue banner then shows.
      if (code == BN_CLICKED) SetWindowTextW(edtFieldbookTemplate_, L"");
      return true;
    case kIdPointsTemplateDefault:
      if (code == BN_CLICKED) SetWindowTextW(edtPointsTemplate_, L"");
      return true;
    case kIdFieldbookTemplateBrowse:
      // Only the fieldbook template's dialog offers the *.tpl filter; both use "tpl" as the
      // default extension.
      if (code == BN_CLICKED) BrowseTemplate(edtFieldbookTemplate_, "Jegyzőkönyv sablon kiválasztása", true);
      return true;
    case kIdPointsTemplateBrowse:
      if (code == BN_CLICKED) BrowseTemplate(edtPointsTemplate_, "Koordináta jegyzék sablon kiválasztása", false);
      return true;
    default:
      return false;
  }
}

bool TSettingsPage::HandleNotify(const NMHDR& header, LRESULT& result) {
  // The grid's notifications are checked first.
  if (grid_.HandleNotify(header, result)) return true;
  if (header.hwndFrom == udInsertScale_ && header.code == UDN_DELTAPOS) {
    const auto& change = reinterpret_cast<const NMUPDOWN&>(header);
    // The typed text is taken in first, so an arrow press steps from what the user typed even
    // before leaving the box: "2,5" followed by up gives 2.600.
    ReadInsertScale();
    SetInsertScaleValue(insertScale_ + change.iDelta * kInsertScaleStep);
    result = TRUE;  // the arrows' own position stays where it is
    return true;
  }
  return false;
}

bool TSettingsPage::HandleContextMenu(HWND window, POINT screenPoint) {
  return grid_.HandleContextMenu(window, screenPoint);
}

void TSettingsPage::BrowseTemplate(HWND edit, const std::string& title, bool withFilter) {
  // The dialog runs inside guard_ and opens at the edit's current path. The edit changes only when
  // a file is chosen.
  guard_([&] {
    std::vector<std::pair<std::string, std::string>> filter;
    if (withFilter) filter.emplace_back("Sablon fájlok (*.tpl)", "*.tpl");
    const std::optional<std::string> file = ChooseOpenFile(window_, title, filter, "tpl", WindowTextUtf8(edit));
    if (file) SetWindowTextUtf8(edit, *file);
  });
}

// --- values ----------------------------------------------------------------

void TSettingsPage::SetInsertScaleValue(double value) {
  // Every value set here is rounded and clamped first, so 100.05 becomes 100.
  insertScale_ = ClampScale(value);
  ShowInsertScale();
}

void TSettingsPage::ShowInsertScale() { SetWindowTextUtf8(fseInsertScale_, ScaleText(insertScale_)); }

void TSettingsPage::ReadInsertScale() {
  // Text that is not a number leaves insertScale_ unchanged.
  if (std::optional<double> typed = ParseScale(WindowTextUtf8(fseInsertScale_))) insertScale_ = ClampScale(*typed);
}

// Fill leaves the insert scale and the export-format boxes alone; SetInsertScaleValue and
// SetExportFormats set those.
void TSettingsPage::Fill(const TReportConfig& config) {
  SetWindowTextUtf8(edtOperator_, config.Operator);
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& entry : config.VitelBySerial.Entries()) rows.emplace_back(entry.first, entry.second);
  grid_.SetRows(rows);
  SetWindowTextUtf8(edtFieldbookTemplate_, config.FieldbookTemplate);
  SetWindowTextUtf8(edtPointsTemplate_, config.PointsListTemplate);
  const TToleranceTexts tolerances = ToleranceTexts(config.Tolerances);
  // The limits and their edits share the LimitFields order.
  for (size_t i = 0; i < kLimitFieldCount; ++i) SetWindowTextUtf8(edtTolerances_[i], tolerances.Limits[i]);
  SetChecked(chkFloatIsBreach_, tolerances.FloatIsBreach);
  SetChecked(chkWriteEovProjection_, config.WriteEovProjection);
}

TSettingsValues TSettingsPage::Values() {
  // The scale box is read first, so text typed but not yet taken in by a focus change is included.
  ReadInsertScale();
  TSettingsValues v;
  v.Operator = WindowTextUtf8(edtOperator_);
  v.FieldbookTemplate = WindowTextUtf8(edtFieldbookTemplate_);
  v.PointsTemplate = WindowTextUtf8(edtPointsTemplate_);
  v.InsertScale = insertScale_;
  v.WriteEovProjection = Checked(chkWriteEovProjection_);
  v.VitelRows = grid_.Rows();
  // The limits are returned as typed text; nothing here checks them.
  for (size_t i = 0; i < kLimitFieldCount; ++i) v.Tolerances.Limits[i] = WindowTextUtf8(edtTolerances_[i]);
  v.Tolerances.FloatIsBreach = Checked(chkFloatIsBreach_);
  return v;
}

void TSettingsPage::SetExportFormats(const TReportConfig& config) {
  SetChecked(chkExportGeoPackage_, config.ExportGeoPackage);
  SetChecked(chkExportLandXml_, config.ExportLandXml);
  SetChecked(chkExportGeoEasy_, config.ExportGeoEasy);
}

void TSettingsPage::ReadExportFormats(TExportChoices& choices) const {
  choices.ExportGeoPackage = Checked(chkExportGeoPackage_);
  choices.ExportLandXml = Checked(chkExportLandXml_);
  choices.ExportGeoEasy = Checked(chkExportGeoEasy_);
}

std::string TSettingsPage::FieldbookTemplateText() const { return WindowTextUtf8(edtFieldbookTemplate_); }
std::string TSettingsPage::PointsTemplateText() const { return WindowTextUtf8(edtPointsTemplate_); }

}  // namespace velmaro::win32
