#pragma once
// The program's one window: widgets only. Every decision is made by TMainForm.
#include <QMainWindow>
#include <QMargins>
#include <QRect>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/device_scan.hpp"
#include "ui/main_form.hpp"
#include "ui/main_view.hpp"
#include "ui/qt/settings_page.hpp"

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QMoveEvent;
class QResizeEvent;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QShowEvent;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTimer;
class QTreeWidgetItem;
class QWidget;

namespace velmaro {

// The top left corner of a window frame of `frame` size centred in `workArea`.
// A frame larger than the work area keeps its top left corner, and so its
// title bar, inside it.
QPoint CentredInWorkArea(const QSize& frame, const QRect& workArea);

class TfrmMain : public QMainWindow, public IMainView, public IDeviceScanView {
  Q_OBJECT
 public:
  // `programDir` holds the templates and "PointTypes.txt", `settingsDir` the
  // ini file (the same folder when not given; see TMainForm).
  explicit TfrmMain(const std::string& programDir, QWidget* parent = nullptr);
  TfrmMain(const std::string& programDir, const std::string& settingsDir, QWidget* parent = nullptr);
  ~TfrmMain() override;

  TMainForm& Logic() { return *logic_; }

  // Opens a folder given on the command line as if it had been chosen with
  // "Tallózás...".
  void OpenFolder(const std::string& path);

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
  TDeviceScan& DeviceScan() { return *deviceScan_; }

  // Controls, named as the window's designers name them.
  QWidget* pnlTop;
  QLabel* lblSource;
  QLineEdit* edtSource;
  QPushButton* btnBrowse;
  QWidget* pnlProjectColumn;
  QTabWidget* pgConnection;
  QWidget* tsCable;
  QComboBox* cmbDevices;
  QToolButton* btnScanDevices;
  QWidget* tsWifi;
  QLabel* lblWifiOctet;
  QLineEdit* edtWifiOctet;
  QPushButton* btnConnectNetwork;
  QTreeWidget* lvProjects;
  QTabWidget* pgPreview;
  QWidget* tsFieldbook;
  QPlainTextEdit* memoFieldbook;
  QWidget* tsPoints;
  QPlainTextEdit* memoPoints;
  TSettingsPage* tsSettings;
  QWidget* pnlBottom;
  QPushButton* btnGenerate;
  QPushButton* btnExport;
  QCheckBox* chkZipProject;
  QCheckBox* chkSavePointsToDXF;
  QCheckBox* chkExportImages;
  QCheckBox* chkExportGisPolygons;
  QCheckBox* chkExportGisPolygonPoints;
  QCheckBox* chkExportKmz;
  QTimer* tmrDeviceScan;

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  // While an action runs, keyboard and mouse input meant for this window is
  // dropped, also input that reaches the event queue by other means than the
  // window system.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Enter that no control used itself presses the default button.
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private slots:
  void lvProjectsColumnClick(int column);
  void lvProjectsSelectItem();
  void lvProjectsDblClick(QTreeWidgetItem* item, int column);
  void btnBrowseClick();
  void btnGenerateClick();
  void btnExportClick();
  void btnSaveSettingsClick();
  void btnConnectNetworkClick();
  void pgConnectionChange(int index);

 private:
  void BuildLayout();
  QWidget* BuildTopStrip();
  QWidget* BuildProjectColumn();
  QWidget* BuildCablePage();
  QWidget* BuildWifiPage();
  QWidget* BuildPreviewPage(QPlainTextEdit*& memo);
  QWidget* BuildBottomStrip();
  void ConnectHandlers();
  void FormCreate();
  // True when the stored placement was taken.
  bool RestoreWindowPlacement();
  void CentreOnWorkArea();
  // Whether Enter with the focus on `focus` is the default button's: not in a
  // control that uses Enter itself.
  bool EnterPressesDefaultButton(const QWidget* focus) const;
  void UpdateSortIndicator();
  void FormActivate();
  // Runs a handler; an error that escapes it is shown instead of ending the program.
  template <typename Fn>
  void Guard(Fn&& fn);
  // Runs an action of the window (generation, export, listing, sorting,
  // saving, the device scan's steps) under Guard. The window's pending events
  // are processed inside long steps, so a timer or a queued call may try to
  // start another action meanwhile: that one is refused.
  template <typename Fn>
  void RunAction(Fn&& fn);
  // Places the window so that its outer frame is `frame`; when the frame is
  // not known yet (before the window is shown) it is placed again once it is.
  void PlaceFrame(const QRect& frame);
  void PlacePendingFrame();
  // The outer frame the window has when not maximised, in this toolkit's pixels.
  QRect NormalFrame() const;

  std::unique_ptr<TMainForm> logic_;
  std::unique_ptr<TDeviceScan> deviceScan_;
  int busyDepth_ = 0;
  bool actionRunning_ = false;
  // The window was asked to close while an action ran; it closes after it.
  bool closeAfterAction_ = false;
  // The window was activated while an action ran.
  bool activateAfterAction_ = false;
  // The stored frame still to be taken once the frame's size is known.
  std::optional<QRect> pendingFrame_;
  // The frame around the window when it was last seen in its normal state.
  QMargins normalFrameMargins_;
  // Where the window was centred before its first show, when its frame was not
  // known yet; it is centred again, frame included, when shown there.
  std::optional<QRect> centredBeforeShow_;
};

}  // namespace velmaro
