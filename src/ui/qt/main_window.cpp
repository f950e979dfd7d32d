#include "ui/qt/main_window.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "common/date_time.hpp"
#include "sources/software_detection.hpp"
#include "ui/preview_text.hpp"
#include "ui/qt/caption_label.hpp"
#include "ui/qt/instrument_prompt_dialog.hpp"
#include "ui/window_placement.hpp"

namespace velmaro {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QPlainTextEdit* PreviewBox() {
  auto* memo = new QPlainTextEdit;
  memo->setReadOnly(true);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::Monospace);
  if (!QFontInfo(font).fixedPitch()) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  memo->setFont(font);
  return memo;
}

// A local time in the user's regional short date and long time formats; the
// time is left out at exactly midnight.
QString RegionalDateTime(TDateTime value) {
  TDateTimeParts p = DecodeDateTime(value);
  QDate date(p.Year, p.Month, p.Day);
  QTime time(p.Hour, p.Minute, p.Second);
  QLocale locale = QLocale::system();
  QString text = locale.toString(date, QLocale::ShortFormat);
  if (time != QTime(0, 0, 0)) {
    // The modified times are local times without a zone: the zone part of the
    // long format would name the viewer's zone, not the controller's.
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("\\s*t+\\b")));
    text += QStringLiteral(" ") + locale.toString(time, format.trimmed());
  }
  return text;
}

QString PreviewQText(const std::string& text) { return Q(PreviewText(text)); }

QRect ToQRect(const TScreenRect& r) { return QRect(r.Left, r.Top, r.Width, r.Height); }
TScreenRect FromQRect(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

TFrameMargins ToFrameMargins(const QMargins& m) { return {m.left(), m.top(), m.right(), m.bottom()}; }

// The frame around a window as far as the window system has told it; null
// before the window is shown and where windows have no frame.
QMargins FrameMarginsOf(const QWidget& w) {
  const QRect frame = w.frameGeometry(), client = w.geometry();
  return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                  frame.bottom() - client.bottom());
}

TScaledScreen Scaled(const QScreen& s) { return {FromQRect(s.geometry()), s.devicePixelRatio()}; }

// Every monitor, the primary one first.
std::vector<TScaledScreen> ScaledScreens() {
  std::vector<TScaledScreen> screens;
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (primary != nullptr) screens.push_back(Scaled(*primary));
  for (const QScreen* s : QGuiApplication::screens())
    if (s != primary) screens.push_back(Scaled(*s));
  return screens;
}

}  // namespace

TfrmMain::TfrmMain(const std::string& programDir, QWidget* parent) : TfrmMain(programDir, programDir, parent) {}

TfrmMain::TfrmMain(const std::string& programDir, const std::string& settingsDir, QWidget* parent)
    : QMainWindow(parent) {
  logic_ = std::make_unique<TMainForm>(*this, programDir, settingsDir);
  deviceScan_ =
      std::make_unique<TDeviceScan>(*this, [this](const TFileSource& source) { logic_->LoadProjects(source); });
  // Ticks are skipped while an action runs; a scan finished by a tick that
  // still lands inside a generation or export waits for it, as on Windows.
  deviceScan_->HoldResultsWhile([this] { return logic_->JobRunning(); });
  BuildLayout();
  FormCreate();
  qApp->installEventFilter(this);
}

TfrmMain::~TfrmMain() {
  qApp->removeEventFilter(this);
  // A scan still running is left to finish and free itself.
  deviceScan_->AbandonScan();
}

void TfrmMain::BuildLayout() {
  setWindowTitle(QStringLiteral("Velmaro Survey Report"));
  resize(1086, 650);
  setMinimumSize(900, 560);

  auto* central = new QWidget;
  auto* root = new QVBoxLayout(central);
  root->setContentsMargins(0, 0, 0, 0);
  root->addWidget(BuildTopStrip());

  auto* splitter = new QSplitter(Qt::Horizontal);
  splitter->addWidget(BuildProjectColumn());
  pgPreview = new QTabWidget;
  tsFieldbook = BuildPreviewPage(memoFieldbook);
  tsPoints = BuildPreviewPage(memoPoints);
  tsSettings = new TSettingsPage;
  pgPreview->addTab(tsFieldbook, QStringLiteral("Mérési jegyzőkönyv"));
  pgPreview->addTab(tsPoints, QStringLiteral("Koordináta jegyzék"));
  pgPreview->addTab(tsSettings, QStringLiteral("Beállítások"));
  splitter->addWidget(pgPreview);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({350, 736});
  root->addWidget(splitter, 1);

  root->addWidget(BuildBottomStrip());

  tmrDeviceScan = new QTimer(this);
  tmrDeviceScan->setInterval(TDeviceScan::kScanIntervalMs);

  setCentralWidget(central);
  statusBar()->setObjectName(QStringLiteral("sbMain"));

  // Control names double as object names, so tests and accessibility tools find them.
  lvProjects->setObjectName(QStringLiteral("lvProjects"));
  memoFieldbook->setObjectName(QStringLiteral("memoFieldbook"));
  memoPoints->setObjectName(QStringLiteral("memoPoints"));
  btnGenerate->setObjectName(QStringLiteral("btnGenerate"));
  btnExport->setObjectName(QStringLiteral("btnExport"));
  pgPreview->setObjectName(QStringLiteral("pgPreview"));

  ConnectHandlers();
}

// Top strip: manual folder choice; hidden as delivered, complete when shown.
QWidget* TfrmMain::BuildTopStrip() {
  pnlTop = new QWidget;
  pnlTop->setFixedHeight(32);
  auto* top = new QHBoxLayout(pnlTop);
  lblSource = CaptionLabel(QStringLiteral("Forrás mappa (kézi tallózással, ha nem eszközről dolgozol):"));
  edtSource = new QLineEdit;
  edtSource->setReadOnly(true);
  btnBrowse = new QPushButton(QStringLiteral("Tallózás..."));
  top->addWidget(lblSource);
  top->addWidget(edtSource, 1);
  top->addWidget(btnBrowse);
  pnlTop->setVisible(false);
  return pnlTop;
}

// Left of the splitter: the two connection pages above the project list.
QWidget* TfrmMain::BuildProjectColumn() {
  pnlProjectColumn = new QWidget;
  auto* left = new QVBoxLayout(pnlProjectColumn);
  left->setContentsMargins(4, 4, 0, 4);
  pgConnection = new QTabWidget;
  pgConnection->setFixedHeight(110);
  tsCable = BuildCablePage();
  tsWifi = BuildWifiPage();
  pgConnection->addTab(tsCable, QStringLiteral("Kábel (USB/MTP)"));
  pgConnection->addTab(tsWifi, QStringLiteral("WiFi"));
  pgConnection->setTabVisible(1, false);
  left->addWidget(pgConnection);

  lvProjects = new QTreeWidget;
  lvProjects->setColumnCount(3);
  lvProjects->setHeaderLabels({QStringLiteral("Név"), QStringLiteral("Utoljára módosítva"), QStringLiteral("Adat")});
  lvProjects->setColumnWidth(0, 205);
  lvProjects->setColumnWidth(1, 123);
  lvProjects->setColumnWidth(2, 55);
  lvProjects->setColumnHidden(2, true);
  lvProjects->setRootIsDecorated(false);
  lvProjects->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvProjects->setSelectionMode(QAbstractItemView::SingleSelection);
  lvProjects->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvProjects->setFrameShape(QFrame::NoFrame);
  // Long project paths keep their beginning and their end visible.
  lvProjects->setTextElideMode(Qt::ElideMiddle);
  lvProjects->header()->setSortIndicatorShown(true);
  lvProjects->header()->setSectionsClickable(true);
  left->addWidget(lvProjects, 1);
  pnlProjectColumn->setMinimumWidth(200);
  return pnlProjectColumn;
}

QWidget* TfrmMain::BuildCablePage() {
  auto* page = new QWidget;
  auto* cable = new QHBoxLayout(page);
  cmbDevices = new QComboBox;
  cmbDevices->setEditable(false);
  btnScanDevices = new QToolButton;
  btnScanDevices->setText(QStringLiteral("Keresés"));
  btnScanDevices->setAutoRaise(true);
  cable->addWidget(cmbDevices, 1);
  cable->addWidget(btnScanDevices);
  cable->setAlignment(Qt::AlignTop);
  return page;
}

QWidget* TfrmMain::BuildWifiPage() {
  auto* page = new QWidget;
  auto* wifi = new QGridLayout(page);
  lblWifiOctet = new QLabel(QStringLiteral("Vezérlő IP-címének utolsó tagja (pl. 171):"));
  edtWifiOctet = new QLineEdit;
  edtWifiOctet->setMaxLength(15);
  btnConnectNetwork = new QPushButton(QStringLiteral("Csatlakozás"));
  wifi->addWidget(lblWifiOctet, 0, 0, 1, 2);
  wifi->addWidget(edtWifiOctet, 1, 0);
  wifi->addWidget(btnConnectNetwork, 1, 1);
  wifi->setRowStretch(2, 1);
  return page;
}

// A preview page: one read-only text box filling it.
QWidget* TfrmMain::BuildPreviewPage(QPlainTextEdit*& memo) {
  auto* page = new QWidget;
  memo = PreviewBox();
  (new QVBoxLayout(page))->addWidget(memo);
  return page;
}

// Bottom strip: the two actions and the export choices.
QWidget* TfrmMain::BuildBottomStrip() {
  pnlBottom = new QWidget;
  pnlBottom->setFixedHeight(67);
  auto* bottom = new QHBoxLayout(pnlBottom);
  bottom->setContentsMargins(8, 6, 8, 6);
  bottom->setSpacing(8);
  btnGenerate = new QPushButton(QStringLiteral("Jegyzőkönyv generálása"));
  // Drawn as the default button; Enter reaches it through keyPressEvent.
  btnGenerate->setDefault(true);
  btnGenerate->setAutoDefault(true);
  btnExport = new QPushButton(QStringLiteral("Exportálás..."));
  chkZipProject = new QCheckBox(QStringLiteral("Teljes projekt mentése ZIP-be is"));
  chkSavePointsToDXF = new QCheckBox(QStringLiteral("Pontok és rajzelemek mentése DXF-be"));
  chkExportImages = new QCheckBox(QStringLiteral("Fotók exportálása"));
  chkExportGisPolygons = new QCheckBox(QStringLiteral("GIS Poligon exportálás"));
  chkExportGisPolygonPoints = new QCheckBox(QStringLiteral("GIS Poligon pont exportálás"));
  chkExportKmz = new QCheckBox(QStringLiteral("Google Earth (KMZ)"));
  for (QPushButton* button : {btnGenerate, btnExport}) {
    button->setMinimumHeight(36);
    button->setMinimumWidth(button->sizeHint().width() + 24);
  }
  bottom->addWidget(btnGenerate);
  bottom->addWidget(btnExport);
  bottom->addSpacing(12);
  auto* checks = new QGridLayout;
  checks->setHorizontalSpacing(18);
  checks->setVerticalSpacing(4);
  checks->addWidget(chkZipProject, 0, 0);
  checks->addWidget(chkSavePointsToDXF, 1, 0);
  checks->addWidget(chkExportImages, 0, 1);
  checks->addWidget(chkExportGisPolygons, 1, 1);
  checks->addWidget(chkExportGisPolygonPoints, 0, 2);
  checks->addWidget(chkExportKmz, 1, 2);
  bottom->addLayout(checks);
  bottom->addStretch();
  return pnlBottom;
}

// The handlers that may run from the start. The connection page and the
// WiFi box are attached at the end of FormCreate, so start-up never connects.
void TfrmMain::ConnectHandlers() {
  // A tick that falls into a running action is skipped; the next one after it
  // takes the scan's result.
  connect(tmrDeviceScan, &QTimer::timeout, this, [this] { RunAction([&] { deviceScan_->tmrDeviceScanTimer(); }); });
  connect(btnScanDevices, &QToolButton::clicked, this,
          [this] { RunAction([&] { deviceScan_->btnScanDevicesClick(); }); });
  connect(cmbDevices, QOverload<int>::of(&QComboBox::activated), this,
          [this](int index) { RunAction([&] { deviceScan_->cmbDevicesChange(index); }); });
  connect(lvProjects->header(), &QHeaderView::sectionClicked, this, &TfrmMain::lvProjectsColumnClick);
  connect(lvProjects, &QTreeWidget::itemSelectionChanged, this, &TfrmMain::lvProjectsSelectItem);
  connect(lvProjects, &QTreeWidget::itemDoubleClicked, this, &TfrmMain::lvProjectsDblClick);
  connect(btnBrowse, &QPushButton::clicked, this, &TfrmMain::btnBrowseClick);
  connect(btnGenerate, &QPushButton::clicked, this, &TfrmMain::btnGenerateClick);
  connect(btnExport, &QPushButton::clicked, this, &TfrmMain::btnExportClick);
  connect(tsSettings, &TSettingsPage::SaveRequested, this, &TfrmMain::btnSaveSettingsClick);
}

QPoint CentredInWorkArea(const QSize& frame, const QRect& workArea) {
  const TScreenPoint p = velmaro::CentredInWorkArea(frame.width(), frame.height(), FromQRect(workArea));
  return QPoint(p.X, p.Y);
}

void TfrmMain::FormCreate() {
  setWindowTitle(QStringLiteral("Velmaro Survey Report - v") + QStringLiteral(VELMARO_VERSION));
  logic_->FormCreate();
  if (!RestoreWindowPlacement()) CentreOnWorkArea();
  Guard([&] { logic_->LoadLastFolder(); });
  UpdateSortIndicator();
  const TReportConfig& c = logic_->Config;
  pgPreview->setCurrentWidget(tsFieldbook);
  chkZipProject->setChecked(c.ZipProject);
  chkSavePointsToDXF->setChecked(c.SavePointsToDXF);
  chkExportImages->setChecked(c.ExportImages);
  chkExportGisPolygons->setChecked(c.ExportGisPolygons);
  chkExportGisPolygonPoints->setChecked(c.ExportGisPolygonPoints);
  chkExportKmz->setChecked(c.ExportKmz);
  tsSettings->SetInsertScale(c.InsertScale);
  tsSettings->SetExportFormats(c);
  edtWifiOctet->setText(Q(c.LastOctet));
  // The page is switched before its change handler is attached, so start-up never connects.
  pgConnection->setCurrentWidget(c.LastModeWifi ? tsWifi : tsCable);
  connect(pgConnection, &QTabWidget::currentChanged, this, &TfrmMain::pgConnectionChange);
  connect(btnConnectNetwork, &QPushButton::clicked, this, &TfrmMain::btnConnectNetworkClick);
  connect(edtWifiOctet, &QLineEdit::returnPressed, this, &TfrmMain::btnConnectNetworkClick);
}

template <typename Fn>
void TfrmMain::Guard(Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    while (busyDepth_ > 0) SetBusy(false);
    ShowMessage(e.what());
  }
}

template <typename Fn>
void TfrmMain::RunAction(Fn&& fn) {
  if (actionRunning_) return;
  struct TRunning {
    bool& flag;
    explicit TRunning(bool& f) : flag(f) { flag = true; }
    ~TRunning() { flag = false; }
  };
  {
    const TRunning running(actionRunning_);
    Guard(std::forward<Fn>(fn));
  }
  if (closeAfterAction_) {
    closeAfterAction_ = false;
    activateAfterAction_ = false;
    close();
  } else if (std::exchange(activateAfterAction_, false) && isActiveWindow()) {
    FormActivate();
  }
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* e) {
  if (actionRunning_ && e->isInputEvent() && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this)
    return true;
  return QMainWindow::eventFilter(watched, e);
}

bool TfrmMain::event(QEvent* e) {
  const bool handled = QMainWindow::event(e);
  if (e->type() == QEvent::WindowActivate) {
    // A dialog of the running action has closed: the activation is handled
    // once the action is over.
    if (actionRunning_)
      activateAfterAction_ = true;
    else
      FormActivate();
  }
  return handled;
}

// Qt has default buttons in dialogs only; this window makes Enter behave as a
// dialog's does. A key reaches the window when the control with the focus did
// not use it. A focused push button then presses itself, like a dialog's
// focused button; anywhere else "Jegyzőkönyv generálása" is pressed.
void TfrmMain::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  QWidget* focus = focusWidget();
  if (!enter || modifiers != Qt::NoModifier || !EnterPressesDefaultButton(focus)) {
    QMainWindow::keyPressEvent(event);
    return;
  }
  event->accept();
  auto* focusedButton = qobject_cast<QAbstractButton*>(focus);
  if (focusedButton != nullptr && qobject_cast<QCheckBox*>(focus) == nullptr) {
    if (focusedButton->isEnabled()) focusedButton->click();
    return;
  }
  if (btnGenerate->isEnabled() && btnGenerate->isVisible()) btnGenerate->click();
}

bool TfrmMain::EnterPressesDefaultButton(const QWidget* focus) const {
  if (focus == nullptr) return true;
  // The address box connects with its own Enter.
  if (focus == edtWifiOctet) return false;
  // Enter ends the editing of a VITEL grid cell.
  if (tsSettings->UsesEnter(focus)) return false;
  // The multi-line preview boxes keep the key, as multi-line boxes do.
  if (qobject_cast<const QPlainTextEdit*>(focus) != nullptr) return false;
  return true;
}

void TfrmMain::FormActivate() {
  RunAction([&] {
    if (logic_->FormActivate(pgConnection->currentWidget() == tsWifi, edtWifiOctet->text().toStdString()))
      deviceScan_->StartAutomaticScan();
  });
}

void TfrmMain::OpenFolder(const std::string& path) {
  RunAction([&] { logic_->BrowseChosenPath(path); });
}

void TfrmMain::btnConnectNetworkClick() {
  RunAction([&] { logic_->ConnectNetwork(edtWifiOctet->text().toStdString(), true); });
}

void TfrmMain::pgConnectionChange(int) {
  RunAction(
      [&] { logic_->pgConnectionChange(pgConnection->currentWidget() == tsWifi, edtWifiOctet->text().toStdString()); });
}

// The stored bounds are the outer frame in device pixels; Qt places windows by
// their client area, in pixels that it may scale.
bool TfrmMain::RestoreWindowPlacement() {
  const std::vector<TScaledScreen> screens = ScaledScreens();
  if (screens.empty()) return false;
  const std::optional<TWindowPlacement> stored = logic_->RestoreWindowPlacement(DeviceVirtualScreen(screens));
  if (!stored) return false;
  PlaceFrame(ToQRect(FromDevicePixels(stored->Bounds, screens[ScreenHolding(stored->Bounds, screens)])));
  if (stored->Maximized) setWindowState(windowState() | Qt::WindowMaximized);
  return true;
}

void TfrmMain::PlaceFrame(const QRect& frame) {
  const QMargins margins = FrameMarginsOf(*this);
  if (margins.isNull()) {
    // Placed by its client area for now: right where the window system draws
    // no frame, and corrected by PlacePendingFrame where it does.
    pendingFrame_ = frame;
    setGeometry(frame);
  } else {
    pendingFrame_.reset();
    setGeometry(ToQRect(ClientFromFrame(FromQRect(frame), ToFrameMargins(margins))));
  }
}

// Runs whenever the window is shown, moved or resized: the window system
// reports the frame some time after the window first appears.
void TfrmMain::PlacePendingFrame() {
  if (!isVisible() || windowState() != Qt::WindowNoState) return;
  const QMargins margins = FrameMarginsOf(*this);
  if (margins.isNull()) return;
  normalFrameMargins_ = margins;
  if (!pendingFrame_) return;
  const QRect frame = *pendingFrame_;
  pendingFrame_.reset();
  if (frameGeometry() != frame) PlaceFrame(frame);
}

QRect TfrmMain::NormalFrame() const {
  if (windowState() == Qt::WindowNoState) return frameGeometry();
  // Not shown in its normal state since it took the stored placement.
  if (pendingFrame_) return *pendingFrame_;
  const QMargins margins = normalFrameMargins_.isNull() ? FrameMarginsOf(*this) : normalFrameMargins_;
  return ToQRect(FrameFromClient(FromQRect(normalGeometry()), ToFrameMargins(margins)));
}

// The screen's work area leaves out task bars and docks. Before the window is
// first shown its frame is not known yet, so it is centred again then.
void TfrmMain::CentreOnWorkArea() {
  const QScreen* target = screen() ? screen() : QGuiApplication::primaryScreen();
  if (target == nullptr) return;
  move(CentredInWorkArea(frameGeometry().size(), target->availableGeometry()));
  if (!isVisible()) centredBeforeShow_ = geometry();
}

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  PlacePendingFrame();
  if (!centredBeforeShow_) return;
  // Placed otherwise since (by a caller or a window state): that placement holds.
  const bool untouched = *centredBeforeShow_ == geometry() && windowState() == Qt::WindowNoState;
  centredBeforeShow_.reset();
  if (untouched) CentreOnWorkArea();
}

void TfrmMain::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  PlacePendingFrame();
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  PlacePendingFrame();
}

void TfrmMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) PlacePendingFrame();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  if (actionRunning_) {
    // Closing frees what the running action works on.
    closeAfterAction_ = true;
    event->ignore();
    return;
  }
  const TWindowShowState state = isMinimized()   ? TWindowShowState::Minimized
                                 : isMaximized() ? TWindowShowState::Maximized
                                                 : TWindowShowState::Normal;
  const QRect frame = NormalFrame();
  const QScreen* on = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  const TScreenRect bounds = on != nullptr ? ToDevicePixels(FromQRect(frame), Scaled(*on)) : FromQRect(frame);
  Guard([&] { logic_->FormClose(state, bounds, pgConnection->currentWidget() == tsWifi); });
  event->accept();
}

void TfrmMain::UpdateSortIndicator() {
  lvProjects->header()->setSortIndicator(logic_->SortColumn,
                                         logic_->SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// --- view operations -------------------------------------------------------

void TfrmMain::ShowStatus(const std::string& text) {
  statusBar()->showMessage(Q(text));
  // During a long step the event loop does not run: paint the text now so the
  // user sees what the window is waiting for.
  if (busyDepth_ > 0) statusBar()->repaint();
}

void TfrmMain::ShowMessage(const std::string& text) {
  if (MessageHook) {
    MessageHook(text);
    return;
  }
  QMessageBox::information(this, QStringLiteral("Velmaro Survey Report"), Q(text));
}

void TfrmMain::SetBusy(bool busy) {
  if (busy) {
    ++busyDepth_;
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (busyDepth_ > 0) {
    --busyDepth_;
    QApplication::restoreOverrideCursor();
  }
}

// Lets the window paint and run its timers; keyboard and mouse input waits
// until the step is over, so that a click cannot start a second action inside
// the running one.
void TfrmMain::ProcessPendingEvents() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

TInstrumentAnswer TfrmMain::PromptInstrument(const std::string& guessedSerial) {
  if (InstrumentPrompter) return InstrumentPrompter(guessedSerial);
  // The prompt needs the normal cursor while it waits for the user.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  TInstrumentAnswer answer = velmaro::PromptInstrument(guessedSerial, this);
  QApplication::restoreOverrideCursor();
  return answer;
}

std::optional<std::string> TfrmMain::ChooseExportFolder() {
  if (ExportFolderChooser) return ExportFolderChooser();
  QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Célmappa kiválasztása az exportáláshoz"));
  if (dir.isEmpty()) return std::nullopt;
  return dir.toStdString();
}

void TfrmMain::SetSourceText(const std::string& text) { edtSource->setText(Q(text)); }

void TfrmMain::SetProjectRows(const std::vector<TProjectRow>& rows) {
  lvProjects->setUpdatesEnabled(false);
  const QSignalBlocker block(lvProjects);
  lvProjects->clear();
  const QIcon icon = style()->standardIcon(QStyle::SP_DirIcon);
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(rows.size()));
  for (const TProjectRow& row : rows) {
    auto* item = new QTreeWidgetItem;
    item->setIcon(0, icon);
    item->setText(0, Q(row.DisplayName));
    item->setText(1, row.Modified > 0 ? RegionalDateTime(row.Modified) : QStringLiteral("-"));
    item->setText(2, row.HasRawFile ? QStringLiteral("van") : QStringLiteral("nincs"));
    item->setToolTip(0, item->text(0));
    item->setToolTip(1, item->text(1));
    item->setData(0, Qt::UserRole, row.ItemData);
    items.append(item);
  }
  lvProjects->addTopLevelItems(items);
  lvProjects->setUpdatesEnabled(true);
}

void TfrmMain::SetGenerateEnabled(bool enabled) { btnGenerate->setEnabled(enabled); }
void TfrmMain::SetExportEnabled(bool enabled) { btnExport->setEnabled(enabled); }

void TfrmMain::SetPreviews(const std::string& fieldbook, const std::string& pointsList) {
  memoFieldbook->setPlainText(PreviewQText(fieldbook));
  memoPoints->setPlainText(PreviewQText(pointsList));
}

void TfrmMain::ShowFieldbookPage() { pgPreview->setCurrentWidget(tsFieldbook); }

void TfrmMain::FillSettings(const TReportConfig& config) { tsSettings->Fill(config); }
TSettingsValues TfrmMain::SettingsValues() { return tsSettings->Values(); }
std::string TfrmMain::FieldbookTemplateText() { return tsSettings->FieldbookTemplateText(); }
std::string TfrmMain::PointsTemplateText() { return tsSettings->PointsTemplateText(); }

TExportChoices TfrmMain::ExportChoices() {
  TExportChoices c;
  c.ZipProject = chkZipProject->isChecked();
  c.SavePointsToDXF = chkSavePointsToDXF->isChecked();
  c.ExportImages = chkExportImages->isChecked();
  c.ExportGisPolygons = chkExportGisPolygons->isChecked();
  c.ExportGisPolygonPoints = chkExportGisPolygonPoints->isChecked();
  c.ExportKmz = chkExportKmz->isChecked();
  tsSettings->ReadExportFormats(c);
  return c;
}

void TfrmMain::SetDeviceItems(const std::vector<std::string>& items) {
  const QSignalBlocker block(cmbDevices);
  cmbDevices->clear();
  for (const std::string& item : items) cmbDevices->addItem(Q(item));
}

void TfrmMain::SetDeviceItemIndex(int index) {
  const QSignalBlocker block(cmbDevices);
  cmbDevices->setCurrentIndex(index);
}

void TfrmMain::SetDeviceListEnabled(bool enabled) { cmbDevices->setEnabled(enabled); }
void TfrmMain::SetScanButtonEnabled(bool enabled) { btnScanDevices->setEnabled(enabled); }
void TfrmMain::StartScanTimer(int intervalMs) { tmrDeviceScan->start(intervalMs); }
void TfrmMain::StopScanTimer() { tmrDeviceScan->stop(); }

// --- handlers --------------------------------------------------------------

void TfrmMain::lvProjectsColumnClick(int column) {
  RunAction([&] { logic_->lvProjectsColumnClick(column); });
  // The header turns its arrow by itself: it shows the list's order again,
  // also after a refused click.
  UpdateSortIndicator();
}

void TfrmMain::lvProjectsSelectItem() {
  QList<QTreeWidgetItem*> selected = lvProjects->selectedItems();
  if (selected.isEmpty()) return;
  logic_->lvProjectsSelectItem(selected.front()->data(0, Qt::UserRole).toInt(), true);
}

void TfrmMain::lvProjectsDblClick(QTreeWidgetItem*, int) { btnGenerateClick(); }

void TfrmMain::btnBrowseClick() {
  RunAction([&] {
    const QString title = Q(TMainForm::BrowseTitle());
    // Phones mounted by the desktop also appear here as folders; a chosen URL
    // without a local path is reached as a device item.
    const QUrl url = QFileDialog::getExistingDirectoryUrl(
        this, title, QUrl(), QFileDialog::ShowDirsOnly,
        {QStringLiteral("file"), QStringLiteral("mtp"), QStringLiteral("gphoto2")});
    if (url.isEmpty()) return;
    if (url.isLocalFile())
      logic_->BrowseChosenPath(url.toLocalFile().toStdString());
    else if (TShellItemRef item = ShellItemFromUri(url.toString().toStdString()))
      logic_->BrowseChosenItem(item);
    else
      ShowMessage(UnsupportedFolderMessage());
  });
}

void TfrmMain::btnGenerateClick() {
  RunAction([&] { logic_->btnGenerateClick(); });
}

void TfrmMain::btnExportClick() {
  RunAction([&] { logic_->btnExportClick(); });
}

void TfrmMain::btnSaveSettingsClick() {
  RunAction([&] { logic_->btnSaveSettingsClick(); });
}

}  // namespace velmaro
