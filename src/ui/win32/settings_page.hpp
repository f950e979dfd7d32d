#pragma once
// The "Beállítások" page of the main window: the surveyor's name, the VITEL
// grid, the templates, the DXF insert scale, the GIS choice, the further
// export formats, the tolerance limits and "Beállítások mentése". The window forwards the page's messages
// to it, as it does the grid's.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <commctrl.h>

#include <array>
#include <functional>
#include <string>

#include "job/job_types.hpp"
#include "reference/config.hpp"
#include "ui/main_view.hpp"
#include "ui/win32/vitel_grid.hpp"

namespace velmaro::win32 {

class TSettingsPage {
 public:
  // Runs a handler so that an error escaping it is shown, not thrown.
  using TGuard = std::function<void(const std::function<void()>&)>;

  TSettingsPage() = default;
  TSettingsPage(const TSettingsPage&) = delete;
  TSettingsPage& operator=(const TSettingsPage&) = delete;

  // Builds the page's controls into `page` (an empty panel); the hints of its
  // small buttons belong to `window`, which also owns the file dialogs.
  void Create(HWND window, HWND page, UINT dpi, TGuard guard);
  HWND Handle() const { return page_; }
  // After the window gave every control its font: the captions are bold.
  void ApplyFonts();
  // The window moved to a monitor of another DPI.
  void SetDpi(UINT dpi);
  // The page scrolls where it is too low for its controls with the grid
  // showing kMinVisibleVitelRows; else the grid takes the height left over.
  void Layout(const RECT& page);
  // A request of the page's scroll bar (SB_LINEUP, ...).
  void Scroll(int request);

  // The forwarded messages; true when the page handled them.
  bool HandleCommand(int id, int code);
  bool HandleNotify(const NMHDR& header, LRESULT& result);
  bool HandleContextMenu(HWND window, POINT screenPoint);
  // The grey bold captions of the page.
  bool IsCaption(HWND control) const { return control == lblOperator_ || control == lblVitel_; }
  // A control of the page that uses Enter itself.
  bool UsesEnter(HWND control) const { return grid_.Editor() != nullptr && control == grid_.Editor(); }

  void Fill(const TReportConfig& config);
  TSettingsValues Values();
  std::string FieldbookTemplateText() const;
  std::string PointsTemplateText() const;
  double InsertScaleValue() const { return insertScale_; }
  void SetInsertScaleValue(double value);
  // Shows the insert scale as it was taken (after the settings were saved).
  void ShowInsertScale();
  TVitelGrid& VitelGrid() { return grid_; }
  // The further export formats are export check boxes that live on this page:
  // set once from the settings at start-up (a reload of the settings leaves
  // them as the user left them) and read at each export.
  void SetExportFormats(const TReportConfig& config);
  void ReadExportFormats(TExportChoices& choices) const;

 private:
  static LRESULT CALLBACK ScaleEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                        DWORD_PTR self);
  int S(int pixelsAt96) const;
  void BuildTolerancesGroup();
  void AddHint(HWND control, const std::string& text);
  // Places the page's controls top-down from `top`, `width` wide, the grid
  // `gridHeight` high (or only measures, `place` false); returns the bottom.
  int LayoutContent(int width, int top, int gridHeight, bool place);
  // Places the group with its top edge at `top`; returns its height.
  int LayoutTolerancesGroup(int left, int width, int top, bool place);
  void ReadInsertScale();
  void BrowseTemplate(HWND edit, const std::string& title, bool withFilter);

  HWND window_ = nullptr;
  HWND page_ = nullptr;
  TGuard guard_;
  UINT dpi_ = 96;
  HWND lblOperator_ = nullptr;
  HWND edtOperator_ = nullptr;
  HWND lblVitel_ = nullptr;
  TVitelGrid grid_;
  HWND grpTemplates_ = nullptr;
  HWND lblFieldbookTemplate_ = nullptr;
  HWND edtFieldbookTemplate_ = nullptr;
  HWND btnFieldbookTemplateBrowse_ = nullptr;
  HWND btnFieldbookTemplateDefault_ = nullptr;
  HWND lblPointsTemplate_ = nullptr;
  HWND edtPointsTemplate_ = nullptr;
  HWND btnPointsTemplateBrowse_ = nullptr;
  HWND btnPointsTemplateDefault_ = nullptr;
  HWND grpDxf_ = nullptr;
  HWND lblInsertScale_ = nullptr;
  HWND fseInsertScale_ = nullptr;  // the edit box
  HWND udInsertScale_ = nullptr;   // its up-down arrows
  HWND grpGis_ = nullptr;
  HWND chkWriteEovProjection_ = nullptr;
  HWND grpExportFormats_ = nullptr;
  HWND chkExportGeoPackage_ = nullptr;
  HWND chkExportLandXml_ = nullptr;
  HWND chkExportGeoEasy_ = nullptr;
  HWND grpTolerances_ = nullptr;
  std::array<HWND, kLimitFieldCount> lblTolerances_{};
  std::array<HWND, kLimitFieldCount> edtTolerances_{};
  HWND chkFloatIsBreach_ = nullptr;
  HWND btnSaveSettings_ = nullptr;
  HWND ttHints_ = nullptr;  // the hints of the small buttons
  RECT area_{};             // the page's area at the last layout
  int scroll_ = 0;          // how far its content is scrolled up, pixels
  double insertScale_ = 1.0;
};

}  // namespace velmaro::win32
