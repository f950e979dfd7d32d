#pragma once
// The program's one window on Windows: native controls only. Every decision is
// made by TMainForm and TDeviceScan, exactly as behind the Qt window.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/device_scan.hpp"
#include "ui/main_form.hpp"
#include "ui/main_view.hpp"
#include "ui/win32/vitel_grid.hpp"

namespace velmaro::win32 {

// Control identifiers (WM_COMMAND / WM_NOTIFY), also how tests find a control
// with GetDlgItem on its page.
enum TControlId : int {
  kIdTopStrip = 200,
  kIdSourceLabel,
  kIdSource,
  kIdBrowse,
  kIdConnection,
  kIdCablePage,
  kIdDevices,
  kIdScanDevices,
  kIdWifiPage,
  kIdWifiOctetLabel,
  kIdWifiOctet,
  kIdConnectNetwork,
  kIdProjects,
  kIdPreview,
  kIdFieldbookPage,
  kIdFieldbook,
  kIdPointsPage,
  kIdPoints,
  kIdSettingsPage,
  kIdOperatorLabel,
  kIdOperator,
  kIdVitelLabel,
  kIdVitel,
  kIdTemplatesGroup,
  kIdFieldbookTemplateLabel,
  kIdFieldbookTemplate,
  kIdFieldbookTemplateBrowse,
  kIdFieldbookTemplateDefault,
  kIdPointsTemplateLabel,
  kIdPointsTemplate,
  kIdPointsTemplateBrowse,
  kIdPointsTemplateDefault,
  kIdDxfGroup,
  kIdInsertScaleLabel,
  kIdInsertScale,
  kIdInsertScaleSpin,
  kIdSaveSettings,
  kIdBottomStrip,
  kIdGenerate,
  kIdExport,
  kIdZipProject,
  kIdSavePointsToDXF,
  kIdExportImages,
  kIdExportGisPolygons,
  kIdExportGisPolygonPoints,
  kIdExportKmz,
  kIdGisGroup,
  kIdWriteEovProjection,
  kIdStatusBar,
};

// The "Tűréshatárok" group of the settings page: the labels and boxes of the
// limits follow their first identifiers in the order of LimitFields().
enum TToleranceControlId : int {
  kIdTolerancesGroup = 400,
  kIdFloatIsBreach,
  kIdToleranceLabels = 410,
  kIdToleranceEdits = 420,
};

class TfrmMain : public IMainView, public IDeviceScanView {
 public:
  // Creates the window hidden and runs its creation handler; Show() shows it.
  // `scan` enumerates the devices on the scan thread (the Shell's devices by
  // default; tests give their own).
  explicit TfrmMain(const std::string& programDir, TDeviceScan::TScanFunction scan = TDeviceScan::DefaultScan());
  ~TfrmMain() override;
  TfrmMain(const TfrmMain&) = delete;
  TfrmMain& operator=(const TfrmMain&) = delete;

  HWND Handle() const { return hwnd_; }
  TMainForm& Logic() { return *logic_; }
  TDeviceScan& DeviceScan() { return *deviceScan_; }

  // Shows the window: maximised when the restored placement says so.
  void Show(int showCommand = SW_SHOWNORMAL);
  // Opens a folder given on the command line as if it had been chosen with
  // "Tallózás...".
  void OpenFolder(const std::string& path);
  // The message loop's keyboard handling: Tab between controls, Enter for the
  // default button. True when the message was used.
  bool PreTranslateMessage(MSG& message);
  // Posts WM_QUIT when the window is destroyed (the program's window does,
  // windows of tests do not).
  bool QuitOnDestroy = false;

  // Replacements for the modal dialogs, for automated runs (tests, the
  // screenshot mode). Unset, the user sees the real dialogs.
  std::function<void(const std::string&)> MessageHook;
  std::function<std::optional<std::string>()> ExportFolderChooser;
  std::function<TInstrumentAnswer(const std::string&)> InstrumentPrompter;

  // IMainView
  void ShowStatus(const std::string& text) override;
  void ShowMessage(const std::string& text) override;
  void SetBusy(bool busy) override;
  void ProcessPendingEvents() override;
  TInstrumentAnswer PromptInstrument(const std::string& guessedSerial) override;
  std::optional<std::string> ChooseExportFolder() override;
  void SetSourceText(const std::string& text) override;
  void SetProjectRows(const std::vector<TProjectRow>& rows) override;
  void SetGenerateEnabled(bool enabled) override;
  void SetExportEnabled(bool enabled) override;
  void SetPreviews(const std::string& fieldbook, const std::string& pointsList) override;
  void ShowFieldbookPage() override;
  void FillSettings(const TReportConfig& config) override;
  TSettingsValues SettingsValues() override;
  std::string FieldbookTemplateText() override;
  std::string PointsTemplateText() override;
  TExportChoices ExportChoices() override;

  // IDeviceScanView
  void SetDeviceItems(const std::vector<std::string>& items) override;
  void SetDeviceItemIndex(int index) override;
  void SetDeviceListEnabled(bool enabled) override;
  void SetScanButtonEnabled(bool enabled) override;
  void StartScanTimer(int intervalMs) override;
  void StopScanTimer() override;

  // What the controls show, for tests and the screenshot mode.
  std::string StatusText() const;
  bool IsBusy() const { return busyDepth_ > 0; }
  UINT Dpi() const { return dpi_; }
  // The connection page: the WiFi page has no tab of its own; it is the active
  // page only when the settings say so, and the cable tab leaves it. Changing
  // it runs pgConnectionChange (once start-up is over).
  bool WifiPageActive() const { return wifiActive_; }
  void SetConnectionPage(bool wifi);
  // The preview tab: 0 field book, 1 coordinate list, 2 settings.
  int PreviewPage() const;
  void SetPreviewPage(int page);
  double InsertScaleValue() const { return insertScale_; }
  void SetInsertScaleValue(double value);
  // The left column's width at 96 DPI (the splitter's position).
  int LeftColumnWidth() const { return leftWidth96_; }
  void SetLeftColumnWidth(int pixelsAt96);

  // Controls, named as the window's designers name them.
  HWND pnlTop = nullptr;
  HWND lblSource = nullptr;
  HWND edtSource = nullptr;
  HWND btnBrowse = nullptr;
  HWND pgConnection = nullptr;
  HWND tsCable = nullptr;
  HWND cmbDevices = nullptr;
  HWND btnScanDevices = nullptr;
  HWND tsWifi = nullptr;
  HWND lblWifiOctet = nullptr;
  HWND edtWifiOctet = nullptr;
  HWND btnConnectNetwork = nullptr;
  HWND lvProjects = nullptr;
  HWND pgPreview = nullptr;
  HWND tsFieldbook = nullptr;
  HWND memoFieldbook = nullptr;
  HWND tsPoints = nullptr;
  HWND memoPoints = nullptr;
  HWND tsSettings = nullptr;
  HWND lblOperator = nullptr;
  HWND edtOperator = nullptr;
  HWND lblVitel = nullptr;
  TVitelGrid sgVitel;
  HWND grpTemplates = nullptr;
  HWND lblFieldbookTemplate = nullptr;
  HWND edtFieldbookTemplate = nullptr;
  HWND btnFieldbookTemplateBrowse = nullptr;
  HWND btnFieldbookTemplateDefault = nullptr;
  HWND lblPointsTemplate = nullptr;
  HWND edtPointsTemplate = nullptr;
  HWND btnPointsTemplateBrowse = nullptr;
  HWND btnPointsTemplateDefault = nullptr;
  HWND grpDxf = nullptr;
  HWND lblInsertScale = nullptr;
  HWND fseInsertScale = nullptr;    // the edit box
  HWND udInsertScale = nullptr;     // its up-down arrows
  HWND grpGis = nullptr;
  HWND chkWriteEovProjection = nullptr;
  HWND btnSaveSettings = nullptr;
  HWND grpTolerances = nullptr;
  std::array<HWND, kLimitFieldCount> lblTolerances{};
  std::array<HWND, kLimitFieldCount> edtTolerances{};
  HWND chkFloatIsBreach = nullptr;
  HWND pnlBottom = nullptr;
  HWND btnGenerate = nullptr;
  HWND btnExport = nullptr;
  HWND chkZipProject = nullptr;
  HWND chkSavePointsToDXF = nullptr;
  HWND chkExportImages = nullptr;
  HWND chkExportGisPolygons = nullptr;
  HWND chkExportGisPolygonPoints = nullptr;
  HWND chkExportKmz = nullptr;
  HWND sbMain = nullptr;
  HWND ttHints = nullptr;  // the hints of the small buttons

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK OctetEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                        DWORD_PTR self);
  static LRESULT CALLBACK ScaleEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                        DWORD_PTR self);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  void BuildControls();
  HWND MakePanel(HWND parent, int id, bool visible, DWORD extraStyle = 0);
  HWND MakeControl(HWND parent, const wchar_t* className, const std::string& text, DWORD style, int id,
                   DWORD exStyle = 0);
  void ApplyFonts();
  void CreateProjectImages();
  void Layout();
  void LayoutCablePage(const RECT& page);
  void LayoutWifiPage(const RECT& page);
  // The page scrolls where it is too low for its controls with the grid
  // showing kMinVisibleVitelRows; else the grid takes the height left over.
  void LayoutSettingsPage(const RECT& page);
  // Places the page's controls top-down from `top`, `width` wide, the grid
  // `gridHeight` high (or only measures, `place` false); returns the bottom.
  int LayoutSettingsContent(int width, int top, int gridHeight, bool place);
  void ScrollSettingsPage(int request);
  void BuildTolerancesGroup();
  // Places the group with its top edge at `top`; returns its height.
  int LayoutTolerancesGroup(int left, int width, int top, bool place);
  void LayoutBottomStrip(const RECT& strip);
  int S(int pixelsAt96) const;
  int TextWidth(HWND control, const std::string& text) const;
  RECT ClientSize() const;
  void ResizeToDesignedSize();

  void FormCreate();
  void SetCaptionWithVersion();
  bool RestoreWindowPlacement();
  void CentreOnWorkArea();
  void FormActivate();
  void FormClose();
  void UpdateSortIndicator();
  void UpdateConnectionTabs();
  void ShowPreviewPageOnly(int page);
  void ShowInsertScale();
  void ReadInsertScale();

  bool HandleCommand(int id, int code, HWND control);
  bool HandleNotify(const NMHDR& header, LRESULT& result);
  void lvProjectsColumnClick(int column);
  void lvProjectsSelectItem(const NMLISTVIEW& change);
  void btnBrowseClick();
  void btnGenerateClick();
  void btnExportClick();
  void btnSaveSettingsClick();
  void btnConnectNetworkClick();
  void pgConnectionChange();
  void BrowseTemplate(HWND edit, const std::string& title, bool withFilter);
  void AddHint(HWND control, const std::string& text);
  // After a generation or an export: a close asked for during it now happens.
  void AfterJob();

  // Runs a handler; an error that escapes it is shown instead of ending the program.
  template <typename Fn>
  void Guard(Fn&& fn);

  HWND hwnd_ = nullptr;
  std::unique_ptr<TMainForm> logic_;
  std::unique_ptr<TDeviceScan> deviceScan_;
  UINT dpi_ = 96;
  int busyDepth_ = 0;
  bool wifiActive_ = false;
  bool connectionHandlerAttached_ = false;
  bool fillingProjects_ = false;
  bool formCreated_ = false;
  bool closed_ = false;
  bool closeAfterJob_ = false;  // a close arrived while a job ran
  bool connecting_ = false;     // a connection from the WiFi box is running
  bool startMaximized_ = false;
  int leftWidth96_ = 350;
  RECT settingsPage_{};   // the settings page's area at the last layout
  int settingsScroll_ = 0;  // how far its content is scrolled up, pixels
  bool splitterDragging_ = false;
  int splitterGrab_ = 0;
  double insertScale_ = 1.0;
  HWND lastFocus_ = nullptr;
  HIMAGELIST projectImages_ = nullptr;
  HBRUSH windowBrush_ = nullptr;
};

}  // namespace velmaro::win32
