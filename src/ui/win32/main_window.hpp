#pragma once
// The program's one window on Windows: native controls only. Every decision is
// made by TMainForm and TDeviceScan, exactly as behind the Qt window.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <commctrl.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/device_scan.hpp"
#include "ui/main_form.hpp"
#include "ui/main_view.hpp"
#include "ui/win32/control_ids.hpp"
#include "ui/win32/settings_page.hpp"
#include "ui/win32/splitter.hpp"

namespace velmaro::win32 {

class TfrmMain : public IMainView, public IDeviceScanView {
 public:
  // Creates the window hidden and runs its creation handler; Show() shows it.
  // `scan` enumerates the devices on the scan thread (the Shell's devices by
  // default; tests give their own).
  // `programDir` holds the templates and "PointTypes.txt", `settingsDir` the
  // ini file (the same folder when not given; see TMainForm).
  explicit TfrmMain(const std::string& programDir, TDeviceScan::TScanFunction scan = TDeviceScan::DefaultScan());
  TfrmMain(const std::string& programDir, const std::string& settingsDir,
           TDeviceScan::TScanFunction scan = TDeviceScan::DefaultScan());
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
  double InsertScaleValue() const { return settings_.InsertScaleValue(); }
  void SetInsertScaleValue(double value) { settings_.SetInsertScaleValue(value); }
  // The left column's width at 96 DPI (the splitter's position).
  int LeftColumnWidth() const { return splitter_.PositionAt96(); }
  void SetLeftColumnWidth(int pixelsAt96);
  // The control with that identifier, on whichever page or strip it lies;
  // nullptr when there is none.
  HWND Control(int id) const;
  // The settings page, with its VITEL grid.
  TSettingsPage& SettingsPage() { return settings_; }

 private:
  static constexpr UINT_PTR kScanTimerId = 1;

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK OctetEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                        DWORD_PTR self);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  void BuildControls();
  void ApplyFonts();
  void CreateProjectImages();
  void Layout();
  void LayoutCablePage(const RECT& page);
  void LayoutWifiPage(const RECT& page);
  void LayoutBottomStrip(const RECT& strip);
  int S(int pixelsAt96) const;
  RECT ClientSize() const;
  void ResizeToDesignedSize();
  void LimitTrackSize(MINMAXINFO& info) const;
  void DpiChanged(UINT dpi, const RECT& suggested);
  void Activate(WPARAM wParam);
  LRESULT ControlColour(HDC dc, HWND control) const;

  void FormCreate();
  void SetCaptionWithVersion();
  bool RestoreWindowPlacement();
  void CentreOnWorkArea();
  void FormActivate();
  void FormClose();
  void UpdateSortIndicator();
  void UpdateConnectionTabs();
  void ShowPreviewPageOnly(int page);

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
  // After a generation or an export: a close asked for during it now happens.
  void AfterJob();

  // Runs a handler; an error that escapes it is shown instead of ending the program.
  template <typename Fn>
  void Guard(Fn&& fn);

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
  TSettingsPage settings_;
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
  TSplitter splitter_;
  HWND lastFocus_ = nullptr;
  HIMAGELIST projectImages_ = nullptr;
  HBRUSH windowBrush_ = nullptr;
};

template <typename Fn>
void TfrmMain::Guard(Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    while (busyDepth_ > 0) SetBusy(false);
    ShowMessage(e.what());
  } catch (...) {
    while (busyDepth_ > 0) SetBusy(false);
    ShowMessage("Váratlan hiba történt.");
  }
}

}  // namespace velmaro::win32
