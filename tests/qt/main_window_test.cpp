/*
 * Exercises the Qt main window through its widgets and hooks: start-up from an ini file or from
 * defaults, sorting the project list by header clicks, generating and exporting a sample
 * workspace, what Enter does for each focused control, and storing and restoring the window
 * placement on close. GeneratedWindowTest and RunningActionTest load a generated sample workspace
 * and give the full project's receiver a VITEL entry, so generation needs no prompt. TProbedWindow
 * hooks the point where an action processes pending events, so a test can queue input, timers or a
 * close there and then check that nothing ran nested. Placement tests write the ini through
 * TReportConfig and read it back after closing.
 */
#include "ui/qt/main_window.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "common/file_io.hpp"
#include "qt/main_window_fixture.hpp"
#include "qt_fixture.hpp"
#include "sample/sample_workspace.hpp"
#include "sources/file_source.hpp"

namespace velmaro::window_test {
namespace {

namespace fs = std::filesystem;

// With no ini file every setting falls back to its default: the window is 1086 × 650, Generate and
// Export wait for a selection, the list sorts by column 1 descending, and the status bar names the
// ini path that was not found.
TEST_F(MainWindowTest, StartsWithoutIniFileWithDefaultsAndClearedBoxes) {
  auto w = MakeWindow();
  EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral("Velmaro Survey Report - v")));
  EXPECT_EQ(w->size(), QSize(1086, 650));
  EXPECT_FALSE(w->btnGenerate->isEnabled());
  EXPECT_FALSE(w->btnExport->isEnabled());
  EXPECT_FALSE(w->pnlTop->isVisibleTo(w.get()));
  EXPECT_FALSE(w->pgConnection->isTabVisible(1));
  EXPECT_EQ(w->pgConnection->currentWidget(), w->tsCable);
  EXPECT_TRUE(w->lvProjects->isColumnHidden(2));
  EXPECT_EQ(w->lvProjects->header()->sortIndicatorSection(), 1);
  EXPECT_EQ(w->lvProjects->header()->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_EQ(w->pgPreview->currentWidget(), w->tsFieldbook);
  EXPECT_EQ(w->memoFieldbook->toPlainText(),
            QStringLiteral("Válassz ki egy projektet a bal oldali listából,\nmajd kattints a \"Jegyzőkönyv "
                           "generálása\" gombra."));
  EXPECT_EQ(w->statusBar()->currentMessage(),
            QStringLiteral("Nem található a beállítófájl: ") + QString::fromStdString(IniPath().string()));
  // All six export boxes start unchecked; the EOV projection box checked below is the default that
  // starts on.
  for (QCheckBox* box : {w->chkZipProject, w->chkSavePointsToDXF, w->chkExportImages, w->chkExportGisPolygons,
                         w->chkExportGisPolygonPoints, w->chkExportKmz}) {
    SCOPED_TRACE(box->text().toStdString());
    EXPECT_FALSE(box->isChecked());
  }
  EXPECT_EQ(w->chkExportKmz->text(), QStringLiteral("Google Earth (KMZ)"));
  EXPECT_TRUE(Named<QCheckBox>(*w, "chkWriteEovProjection")->isChecked());
  EXPECT_DOUBLE_EQ(Named<QDoubleSpinBox>(*w, "fseInsertScale")->value(), 1.0);
  EXPECT_TRUE(Named<QLineEdit>(*w, "edtOperator")->text().isEmpty());
  EXPECT_EQ(VitelGrid(*w)->rowCount(), 1);
  EXPECT_TRUE(messages.empty());
}

// The ini uses CRLF line ends; LastModeWifi=1 is what makes the WiFi page current, and LastOctet
// fills its address box.
TEST_F(MainWindowTest, StartsWithIniFileValuesAndWifiPageWithoutConnecting) {
  WriteFileAtomic(IniPath().string(),
                  "[Velmaro_Survey_Report]\r\nOperator=Kovács Péter\r\n"
                  "[VITEL]\r\nLG1=2024-1\r\nLG2=2024-2\r\n"
                  "[DEFAULTS]\r\nZipProject=1\r\nSavePointsToDXF=0\r\nExportImages=1\r\nExportGisPolygons=0\r\n"
                  "ExportGisPolygonPoints=1\r\nExportKmz=1\r\nWriteEovProjection=0\r\nInsertScale=2.5\r\n"
                  "ExportGeoPackage=1\r\nExportLandXml=0\r\nExportGeoEasy=1\r\n"
                  "[NETWORK]\r\nLastOctet=171\r\nLastModeWifi=1\r\n");
  auto w = MakeWindow();
  EXPECT_TRUE(w->chkExportKmz->isChecked());
  // The further formats sit on the settings page and are read with the export boxes.
  EXPECT_TRUE(Named<QCheckBox>(*w, "chkExportGeoPackage")->isChecked());
  EXPECT_FALSE(Named<QCheckBox>(*w, "chkExportLandXml")->isChecked());
  EXPECT_TRUE(Named<QCheckBox>(*w, "chkExportGeoEasy")->isChecked());
  // ExportChoices is read after these boxes change, so it must reflect the widgets' current state,
  // not only the values loaded at start.
  Named<QCheckBox>(*w, "chkExportLandXml")->setChecked(true);
  Named<QCheckBox>(*w, "chkExportGeoEasy")->setChecked(false);
  {
    const TExportChoices choices = w->ExportChoices();
    EXPECT_TRUE(choices.ExportGeoPackage && choices.ExportLandXml && !choices.ExportGeoEasy);
  }
  EXPECT_FALSE(Named<QCheckBox>(*w, "chkWriteEovProjection")->isChecked());
  EXPECT_TRUE(w->chkZipProject->isChecked());
  EXPECT_FALSE(w->chkSavePointsToDXF->isChecked());
  EXPECT_TRUE(w->chkExportImages->isChecked());
  EXPECT_FALSE(w->chkExportGisPolygons->isChecked());
  EXPECT_TRUE(w->chkExportGisPolygonPoints->isChecked());
  EXPECT_DOUBLE_EQ(Named<QDoubleSpinBox>(*w, "fseInsertScale")->value(), 2.5);
  EXPECT_EQ(Named<QLineEdit>(*w, "edtOperator")->text(), QStringLiteral("Kovács Péter"));
  // Two VITEL entries give two grid rows, and row 1 holds LG2 with its licence.
  ASSERT_EQ(VitelGrid(*w)->rowCount(), 2);
  EXPECT_EQ(VitelGrid(*w)->item(1, 0)->text(), QStringLiteral("LG2"));
  EXPECT_EQ(VitelGrid(*w)->item(1, 1)->text(), QStringLiteral("2024-2"));
  EXPECT_EQ(w->edtWifiOctet->text(), QStringLiteral("171"));
  // The WiFi page is active, but start-up itself never connects.
  EXPECT_EQ(w->pgConnection->currentWidget(), w->tsWifi);
  EXPECT_EQ(w->Logic().Source.Kind, TFileSourceKind::None);
  EXPECT_TRUE(w->statusBar()->currentMessage().isEmpty());
  EXPECT_TRUE(messages.empty());
}

// Each header click should reorder the three listed projects by that column, and a second click on
// the same section reverses the order; re-listing also drops the selection.
TEST_F(MainWindowTest, HeaderClicksSortEachColumnBothWays) {
  TSampleWorkspace ws = MakeWorkspace();
  std::map<std::string, const TSampleProject*> byName;
  for (const TSampleProject& p : ws.Projects) byName[p.DisplayName] = &p;

  auto w = MakeWindow();
  w->Logic().LoadProjects(MakeLocalSource(ws.Root.string()));
  // The data column is hidden as delivered; shown here so its header can be clicked.
  w->lvProjects->setColumnHidden(2, false);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  ASSERT_EQ(w->lvProjects->topLevelItemCount(), 3);

  // The expected order for each column: names compared upper-cased in ASCII only, then the
  // modified time, then for the hidden data column 0 for database-only projects and 1 for the
  // others.
  auto key = [](const TSampleProject& p, int column) -> std::string {
    switch (column) {
      case 0: {
        std::string upper = p.DisplayName;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
        return upper;
      }
      case 1:
        return std::to_string(p.Modified);
      default:
        return p.Kind == TSampleProjectKind::DatabaseOnly ? "0" : "1";
    }
  };
  // Starting from column 1 descending, the first click on a new section sorts ascending and the
  // next click on it sorts descending.
  const struct {
    int column;
    Qt::SortOrder order;
  } clicks[] = {{0, Qt::AscendingOrder},  {0, Qt::DescendingOrder}, {1, Qt::AscendingOrder},
                {1, Qt::DescendingOrder}, {2, Qt::AscendingOrder},  {2, Qt::DescendingOrder}};
  QHeaderView* header = w->lvProjects->header();
  for (const auto& click : clicks) {
    SCOPED_TRACE(testing::Message() << "column " << click.column << " order " << click.order);
    // A row is selected before each click, so the checks after it show that re-listing cleared the
    // selection.
    w->lvProjects->setCurrentItem(RowNamed(*w, ws.Projects[0].DisplayName));
    // sectionViewportPosition gives the section's left edge in the header viewport, so the click
    // lands mid-section; for example, a section at 120 that is 80 wide is clicked at x 160.
    const QPoint at(header->sectionViewportPosition(click.column) + header->sectionSize(click.column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(header->sortIndicatorSection(), click.column);
    EXPECT_EQ(header->sortIndicatorOrder(), click.order);
    std::vector<std::string> listed = ListedNames(*w);
    ASSERT_EQ(listed.size(), 3u);
    for (size_t i = 1; i < listed.size(); ++i) {
      const std::string a = key(*byName.at(listed[i - 1]), click.column);
      const std::string b = key(*byName.at(listed[i]), click.column);
      // Modified is compared as a number, because its to_string text would sort 10.0 before 9.5;
      // only the other columns use the string keys.
      if (click.column == 1) {
        const double x = byName.at(listed[i - 1])->Modified, y = byName.at(listed[i])->Modified;
        EXPECT_TRUE(click.order == Qt::AscendingOrder ? x <= y : x >= y) << listed[i - 1] << " / " << listed[i];
      } else {
        EXPECT_TRUE(click.order == Qt::AscendingOrder ? a <= b : a >= b) << listed[i - 1] << " / " << listed[i];
      }
    }
    // Re-listing clears the selection and both buttons.
    EXPECT_TRUE(w->lvProjects->selectedItems().isEmpty());
    EXPECT_FALSE(w->btnGenerate->isEnabled());
    EXPECT_FALSE(w->btnExport->isEnabled());
  }
}

// The fixture loads and shows a sample workspace. full is its first project, which must be Full,
// and noRaw is the last database-only project, which has no raw data to generate from.
class GeneratedWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ws = MakeWorkspace();
    full = &ws.Projects[0];
    for (const TSampleProject& p : ws.Projects)
      if (p.Kind == TSampleProjectKind::DatabaseOnly) noRaw = &p;
    ASSERT_EQ(full->Kind, TSampleProjectKind::Full);
    ASSERT_NE(noRaw, nullptr);
    w = MakeWindow();
    // A VITEL licence for the full project's receiver lets generation run without calling
    // InstrumentPrompter, which is why the tests expect prompts to stay empty.
    w->Logic().Config.SetVitel(full->ReceiverSerial, "V-9");
    w->show();
    w->Logic().LoadProjects(MakeLocalSource(ws.Root.string()));
    ASSERT_EQ(w->lvProjects->topLevelItemCount(), 3);
  }

  // Selects the full project and presses Generate. The export button turning on shows that a
  // report was produced, and the first recorded message explains a failure.
  void Generate() {
    QTreeWidgetItem* row = RowNamed(*w, full->DisplayName);
    ASSERT_NE(row, nullptr);
    w->lvProjects->setCurrentItem(row);
    ASSERT_TRUE(w->btnGenerate->isEnabled());
    QTest::mouseClick(w->btnGenerate, Qt::LeftButton);
    ASSERT_TRUE(w->btnExport->isEnabled()) << (messages.empty() ? "" : messages.front());
  }

  TSampleWorkspace ws;
  const TSampleProject* full = nullptr;
  const TSampleProject* noRaw = nullptr;
  std::unique_ptr<TfrmMain> w;
};

// The test starts on the settings tab to show that generating switches back to the fieldbook
// preview. The status line is built from the logic's point count, the receiver serial, its VITEL
// and the quality warning.
TEST_F(GeneratedWindowTest, GeneratingFillsBothPreviewsAndEnablesExport) {
  w->pgPreview->setCurrentWidget(w->tsSettings);
  Generate();
  EXPECT_TRUE(w->memoFieldbook->toPlainText().contains(QString::fromStdString(full->Name)));
  EXPECT_TRUE(w->memoPoints->toPlainText().contains(QStringLiteral("Koordináta jegyzék")));
  EXPECT_EQ(w->pgPreview->currentWidget(), w->tsFieldbook);
  EXPECT_EQ(
      w->statusBar()->currentMessage(),
      QString::fromStdString(full->Name + ": " + std::to_string(w->Logic().LastReportPointCount) + " pont, műszer " +
                             full->ReceiverSerial + " (VITEL V-9)." + QualityWarning(w->Logic().Generated)));
  // No override cursor may be left behind once generation ends.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(prompts.empty());
}

// After a generation, selecting a project without .raw/.rw5 data disables only Generate; Export
// stays enabled from the earlier report.
TEST_F(GeneratedWindowTest, ProjectWithoutRawDataDisablesGenerateButKeepsExport) {
  Generate();
  w->lvProjects->setCurrentItem(RowNamed(*w, noRaw->DisplayName));
  EXPECT_FALSE(w->btnGenerate->isEnabled());
  EXPECT_TRUE(w->btnExport->isEnabled());
  EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("Ehhez a projekthez nincs .raw/.rw5 adat."));
}

// With the zip and DXF boxes ticked, exporting into the chosen folder is expected to produce the
// fieldbook, point list, DXF and zip, each named by the project's SafeFileNameComponent stem.
TEST_F(GeneratedWindowTest, ExportWritesTheChosenFiles) {
  Generate();
  const fs::path out = dir.path() / "out";
  fs::create_directories(out);
  int chooserCalls = 0;
  w->ExportFolderChooser = [&] {
    ++chooserCalls;
    return std::optional<std::string>(out.string());
  };
  w->chkZipProject->setChecked(true);
  w->chkSavePointsToDXF->setChecked(true);
  QTest::mouseClick(w->btnExport, Qt::LeftButton);
  EXPECT_EQ(chooserCalls, 1);
  EXPECT_TRUE(messages.empty()) << messages.front();
  const std::string stem = SafeFileNameComponent(full->Name);
  for (const std::string& file : {stem + ".mjk.md", stem + ".pnt.txt", stem + ".cad.dxf", stem + ".zip"}) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(fs::exists(out / file));
  }
  const std::string fieldbook = ReadFileBytes((out / (stem + ".mjk.md")).string());
  // The exported fieldbook is expected to contain CRLF line breaks.
  EXPECT_NE(fieldbook.find("\r\n"), std::string::npos);
  EXPECT_TRUE(w->statusBar()->currentMessage().startsWith(QStringLiteral("Exportálva: ")));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // A cancelled chooser writes nothing and changes nothing.
  const QString status = w->statusBar()->currentMessage();
  w->ExportFolderChooser = [] { return std::optional<std::string>(); };
  QTest::mouseClick(w->btnExport, Qt::LeftButton);
  EXPECT_EQ(w->statusBar()->currentMessage(), status);
}

// Enter presses "Jegyzőkönyv generálása" as a dialog's default button, except
// where the focused control uses Enter itself.
TEST_F(GeneratedWindowTest, EnterGeneratesUnlessTheFocusedControlUsesIt) {
  // With LocalIPv4Source returning nothing, the WiFi case stays off the network: connecting then
  // only reports this message through MessageHook.
  const std::string noLocalAddress =
      "Nem sikerült megállapítani ennek a gépnek a helyi IP-címét, ezért csak a teljes cím megadásával lehet "
      "csatlakozni (pl. 192.168.1.171).";
  w->Logic().LocalIPv4Source = [] { return std::string(); };
  w->activateWindow();
  (void)QTest::qWaitForWindowActive(w.get());
  // Counting clicked signals and chooser calls shows which action the key started, without
  // depending on what those actions produce.
  int generated = 0, exportChosen = 0;
  QObject::connect(w->btnGenerate, &QPushButton::clicked, [&] { ++generated; });
  w->ExportFolderChooser = [&] {
    ++exportChosen;
    return std::optional<std::string>();
  };

  // Each case focuses one control, sends Return or keypad Enter to it, and states how many
  // generations and export choices follow and which messages are recorded.
  const struct {
    const char* name;
    std::function<QWidget*()> focus;  // shows the control and returns what gets the key
    Qt::Key key;
    int generates;
    int exports;
    std::vector<std::string> messages;
  } cases[] = {
      {"project list", [&] { return static_cast<QWidget*>(w->lvProjects); }, Qt::Key_Return, 1, 0, {}},
      {"project list, keypad Enter", [&] { return static_cast<QWidget*>(w->lvProjects); }, Qt::Key_Enter, 1, 0, {}},
      {"device list", [&] { return static_cast<QWidget*>(w->cmbDevices); }, Qt::Key_Return, 1, 0, {}},
      {"export check box", [&] { return static_cast<QWidget*>(w->chkZipProject); }, Qt::Key_Return, 1, 0, {}},
      {"operator box",
       [&] {
         w->pgPreview->setCurrentWidget(w->tsSettings);
         return static_cast<QWidget*>(Named<QLineEdit>(*w, "edtOperator"));
       },
       Qt::Key_Return,
       1,
       0,
       {}},
      {"focused export button presses itself",
       [&] { return static_cast<QWidget*>(w->btnExport); },
       Qt::Key_Return,
       0,
       1,
       {}},
      {"WiFi address box connects instead",
       [&] {
         w->pgConnection->setCurrentWidget(w->tsWifi);
         w->edtWifiOctet->setText(QStringLiteral("171"));
         return static_cast<QWidget*>(w->edtWifiOctet);
       },
       Qt::Key_Return,
       0,
       0,
       {noLocalAddress}},
      {"VITEL cell being edited",
       [&]() -> QWidget* {
         // The settings tab must be current, or the grid is not visible and its editor cannot take
         // focus.
         w->pgPreview->setCurrentWidget(w->tsSettings);
         // Making the cell current opens its editor; editItem only when it did not.
         VitelGrid(*w)->setCurrentCell(0, 0);
         if (VitelGrid(*w)->findChild<QLineEdit*>() == nullptr) VitelGrid(*w)->editItem(VitelGrid(*w)->item(0, 0));
         return VitelGrid(*w)->findChild<QLineEdit*>();
       },
       Qt::Key_Return,
       0,
       0,
       {}},
      {"preview box",
       [&] {
         w->pgPreview->setCurrentWidget(w->tsFieldbook);
         return static_cast<QWidget*>(w->memoFieldbook);
       },
       Qt::Key_Return,
       0,
       0,
       {}},
  };
  // Every case starts with the full project selected and the counters cleared, and ends back on
  // the cable page so the WiFi case cannot carry over into the next one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    w->lvProjects->setCurrentItem(RowNamed(*w, full->DisplayName));
    ASSERT_TRUE(w->btnGenerate->isEnabled());
    messages.clear();
    generated = exportChosen = 0;
    QWidget* target = c.focus();
    ASSERT_NE(target, nullptr);
    target->setFocus();
    // The key only tells something if the target really holds focus; a control that is not shown
    // would not take it.
    ASSERT_EQ(w->focusWidget(), target);
    // Keypad Enter is sent with KeypadModifier, as a real keypad key would be.
    QTest::keyClick(target, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    EXPECT_EQ(generated, c.generates);
    EXPECT_EQ(exportChosen, c.exports);
    EXPECT_EQ(messages, c.messages);
    w->pgConnection->setCurrentWidget(w->tsCable);
  }
  // The key really generates: both previews hold the project.
  EXPECT_TRUE(w->memoFieldbook->toPlainText().contains(QString::fromStdString(full->Name)));
  EXPECT_EQ(w->Logic().LastProjectName, full->Name);
}

// With noRaw selected Generate is disabled, so Enter must neither click it nor produce a report.
TEST_F(GeneratedWindowTest, EnterDoesNothingWhileGeneratingIsNotPossible) {
  int generated = 0;
  QObject::connect(w->btnGenerate, &QPushButton::clicked, [&] { ++generated; });
  w->lvProjects->setCurrentItem(RowNamed(*w, noRaw->DisplayName));
  ASSERT_FALSE(w->btnGenerate->isEnabled());
  w->lvProjects->setFocus();
  QTest::keyClick(w->lvProjects, Qt::Key_Return);
  EXPECT_EQ(generated, 0);
  EXPECT_TRUE(w->Logic().LastProjectName.empty());
}

// A window that lets the test act while a step of an action processes the
// pending events, and notes how deep actions are nested.
class TProbedWindow : public TfrmMain {
 public:
  using TfrmMain::TfrmMain;

  // Nesting is counted before the hook runs, so an action that processed events again from inside
  // the hook would show maxPumpDepth 2. std::exchange clears DuringStep first, so the hook cannot
  // run a second time in a nested pump.
  void ProcessPendingEvents() override {
    ++pumpDepth;
    maxPumpDepth = std::max(maxPumpDepth, pumpDepth);
    if (DuringStep) std::exchange(DuringStep, nullptr)(*this);
    TfrmMain::ProcessPendingEvents();
    --pumpDepth;
  }
  // Counts how many reports reached the previews and notes whether the window was still visible at
  // that moment.
  void SetPreviews(const std::string& fieldbook, const std::string& pointsList) override {
    ++previewsSet;
    visibleAtPreviews = isVisible();
    TfrmMain::SetPreviews(fieldbook, pointsList);
  }

  // Runs once, inside the next step that processes pending events.
  std::function<void(TProbedWindow&)> DuringStep;
  int pumpDepth = 0;
  int maxPumpDepth = 0;
  int previewsSet = 0;
  bool visibleAtPreviews = false;
};

// Posts the press and release (and, for twice, a double click and a second release) as queued
// mouse events, so they arrive only when events are processed, as during an action's step. The
// release reports no buttons held.
void PostClick(QWidget* target, QPoint at, bool twice = false) {
  const QPoint global = target->mapToGlobal(at);
  const auto post = [&](QEvent::Type type) {
    QCoreApplication::postEvent(
        target, new QMouseEvent(type, at, global, Qt::LeftButton,
                                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier));
  };
  post(QEvent::MouseButtonPress);
  post(QEvent::MouseButtonRelease);
  if (twice) {
    post(QEvent::MouseButtonDblClick);
    post(QEvent::MouseButtonRelease);
  }
}

// The fixture shows a TProbedWindow with the sample workspace loaded and the full project
// selected, ready to generate; its export chooser only counts calls and declines.
class RunningActionTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ws = MakeWorkspace();
    full = &ws.Projects[0];
    w = std::make_unique<TProbedWindow>(programDir.string());
    w->MessageHook = [this](const std::string& text) { messages.push_back(text); };
    w->ExportFolderChooser = [this] {
      ++exportChosen;
      return std::optional<std::string>();
    };
    w->InstrumentPrompter = [](const std::string&) { return TInstrumentAnswer{}; };
    w->Logic().Config.SetVitel(full->ReceiverSerial, "V-9");
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->Logic().LoadProjects(MakeLocalSource(ws.Root.string()));
    row = RowNamed(*w, full->DisplayName);
    ASSERT_NE(row, nullptr);
    w->lvProjects->setCurrentItem(row);
    ASSERT_TRUE(w->btnGenerate->isEnabled());
  }

  TSampleWorkspace ws;
  const TSampleProject* full = nullptr;
  std::unique_ptr<TProbedWindow> w;
  QTreeWidgetItem* row = nullptr;
  int exportChosen = 0;
};

// Whatever reaches the window while a generation processes its pending events
// (input, whether from the window system or posted; timers and queued calls
// pressing buttons) starts no second action inside it.
TEST_F(RunningActionTest, NothingStartsInsideARunningGeneration) {
  // A first generation enables the export.
  QTest::mouseClick(w->btnGenerate, Qt::LeftButton);
  ASSERT_TRUE(w->btnExport->isEnabled());
  w->lvProjects->setFocus();

  // Each case queues one kind of input or callback that would start an action (generate, re-sort,
  // export or save the settings) if it were delivered while the generation runs.
  const struct {
    const char* name;
    std::function<void(TProbedWindow&)> act;
  } cases[] = {
      {"a click posted on the button",
       [](TProbedWindow& x) { PostClick(x.btnGenerate, x.btnGenerate->rect().center()); }},
      {"Enter posted to the project list",
       [](TProbedWindow& x) {
         QCoreApplication::postEvent(x.lvProjects, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
         QCoreApplication::postEvent(x.lvProjects, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
       }},
      {"a double click posted on the row",
       [this](TProbedWindow& x) {
         PostClick(x.lvProjects->viewport(), x.lvProjects->visualItemRect(row).center(), true);
       }},
      {"a click posted on the name header",
       [](TProbedWindow& x) {
         QHeaderView* header = x.lvProjects->header();
         PostClick(header->viewport(), QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
       }},
      {"a timer pressing the button",
       [](TProbedWindow& x) { QTimer::singleShot(0, &x, [&x] { x.btnGenerate->click(); }); }},
      {"a timer clicking the name header",
       [](TProbedWindow& x) { QTimer::singleShot(0, &x, [&x] { emit x.lvProjects->header()->sectionClicked(0); }); }},
      {"a timer pressing the export button",
       [](TProbedWindow& x) { QTimer::singleShot(0, &x, [&x] { x.btnExport->click(); }); }},
      {"a timer saving the settings",
       [](TProbedWindow& x) {
         QTimer::singleShot(0, &x, [&x] { Named<QPushButton>(x, "btnSaveSettings")->click(); });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    w->previewsSet = 0;
    w->maxPumpDepth = 0;
    exportChosen = 0;
    bool stepRan = false;
    // The hook queues the case's input during the first pump of the generation started by the
    // click below.
    w->DuringStep = [&](TProbedWindow& x) {
      stepRan = true;
      c.act(x);
    };
    QTest::mouseClick(w->btnGenerate, Qt::LeftButton);
    ASSERT_TRUE(stepRan);
    // Whatever was refused stays refused once the generation is over.
    QCoreApplication::processEvents();
    // The expected result is one report, no nested pump, no export, the sort still on column 1
    // descending, the same row current, no ini written and no message: the queued input was
    // dropped, not run late.
    EXPECT_EQ(w->previewsSet, 1);
    EXPECT_EQ(w->maxPumpDepth, 1);
    EXPECT_EQ(exportChosen, 0);
    EXPECT_EQ(w->Logic().SortColumn, 1);
    EXPECT_TRUE(w->Logic().SortDescending);
    EXPECT_EQ(w->lvProjects->header()->sortIndicatorSection(), 1);
    EXPECT_EQ(w->lvProjects->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(w->lvProjects->currentItem(), row);
    EXPECT_FALSE(fs::exists(IniPath()));
    EXPECT_EQ(w->Logic().LastProjectName, full->Name);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
  // Once the generation is over the same header click sorts.
  emit w->lvProjects->header()->sectionClicked(0);
  // Compare this with the timer case above: outside a generation the same signal moves the sort to
  // column 0.
  EXPECT_EQ(w->Logic().SortColumn, 0);
  EXPECT_EQ(w->lvProjects->header()->sortIndicatorSection(), 0);
}

// Closing the window in the middle of a generation lets the generation end
// first; the window then closes and saves as always.
TEST_F(RunningActionTest, ClosingWaitsForTheRunningGeneration) {
  // The close request arrives through a zero timer during the generation's first pump.
  w->DuringStep = [](TProbedWindow& x) { QTimer::singleShot(0, &x, [&x] { x.close(); }); };
  QTest::mouseClick(w->btnGenerate, Qt::LeftButton);
  EXPECT_EQ(w->previewsSet, 1);
  // The previews were filled while the window was still shown, so the close was held back until
  // the generation ended; the ini written afterwards shows the usual closing path ran.
  EXPECT_TRUE(w->visibleAtPreviews);
  EXPECT_EQ(w->Logic().LastProjectName, full->Name);
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(fs::exists(IniPath()));
}

// The window is activated again when a message box of a running action
// closes; what activation does (here: reconnecting to the companion app) then
// runs after the action, not inside it.
TEST_F(MainWindowTest, ActivationDuringAnActionIsHandledAfterIt) {
  auto w = MakeWindow();
  int asked = 0;
  bool activating = false, askedWhileActivating = false;
  // Without an address of its own the window never reaches the network.
  w->Logic().LocalIPv4Source = [] { return std::string(); };
  w->edtWifiOctet->setText(QStringLiteral("171"));
  w->pgConnection->setCurrentWidget(w->tsWifi);
  w->show();
  w->activateWindow();
  // Any activation on show happens before the counting source is installed below, so only the
  // activation caused during the button's action is counted.
  if (!QTest::qWaitForWindowActive(w.get())) GTEST_SKIP() << "this platform does not activate windows";
  w->Logic().LocalIPv4Source = [&] {
    ++asked;
    if (activating) askedWhileActivating = true;
    return std::string();
  };
  // The failed connection's message box is where the window gets activated again; the hook
  // simulates this by sending WindowActivate synchronously while the message is recorded.
  w->MessageHook = [&](const std::string& text) {
    messages.push_back(text);
    QEvent activate(QEvent::WindowActivate);
    activating = true;
    QCoreApplication::sendEvent(w.get(), &activate);
    activating = false;
  };
  w->btnConnectNetwork->click();
  // Once by the button, once more by the activation after it.
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(asked, 2);
  // The second query happens only after the hook has returned, that is after the button's action,
  // and never inside sendEvent.
  EXPECT_FALSE(askedWhileActivating);
}

// A fieldbook of at least 5 << 20 = 5,242,880 bytes is cut: the preview shows its start with CRLF
// turned into plain line breaks, stays under 5,242,880 characters and ends with a note, while the
// small points list is shown whole.
TEST_F(MainWindowTest, HugePreviewsShowTheirBeginningWithANote) {
  auto w = MakeWindow();
  std::string big;
  for (int i = 0; big.size() < (size_t{5} << 20); ++i) big += "sor " + std::to_string(i) + " – ékezetes\r\n";
  w->SetPreviews(big, "kicsi");
  const QString shown = w->memoFieldbook->toPlainText();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("sor 0 – ékezetes\nsor 1 – ékezetes\n")));
  EXPECT_LT(shown.size(), 5 << 20);
  EXPECT_TRUE(shown.endsWith(QStringLiteral("az exportált fájl a teljes szöveget tartalmazza.)")));
  EXPECT_EQ(w->memoPoints->toPlainText(), QStringLiteral("kicsi"));
}

// The centred x is left + (width − 1086) / 2, for example 60 + (1540 − 1086) / 2 = 287, and y is
// worked out the same way, 40 + (860 − 650) / 2 = 145. Where the work area is narrower than the
// frame, the corner clamps to the work area's edge: a width of 1024 gives x 0, while y is still 30
// + 44 = 74.
TEST(WindowCentring, CentresTheFrameInTheWorkAreaAndKeepsItsCornerInside) {
  const struct {
    const char* name;
    QSize frame;
    QRect workArea;
    QPoint expected;
  } cases[] = {
      {"plain screen", {1086, 650}, {0, 0, 1600, 900}, {257, 125}},
      {"task bar on the left", {1086, 650}, {60, 0, 1540, 900}, {287, 125}},
      {"task bar on top", {1086, 650}, {0, 40, 1600, 860}, {257, 145}},
      {"second monitor to the right", {1086, 650}, {1920, 0, 1280, 1024}, {2017, 187}},
      {"monitor left of the primary", {1086, 650}, {-1280, 0, 1280, 1024}, {-1183, 187}},
      {"narrower than the window", {1086, 650}, {0, 30, 1024, 738}, {0, 74}},
      {"smaller than the window", {1086, 650}, {0, 0, 800, 600}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CentredInWorkArea(c.frame, c.workArea), c.expected);
  }
}

// A missing ini, an ini without a WINDOW section, or a stored window as small as 150 × 100 all
// give the default 1086 × 650, centred in the screen's work area.
TEST_F(MainWindowTest, WithoutAStoredPlacementTheWindowIsCentred) {
  const struct {
    const char* name;
    const char* ini;  // "" for no ini file
  } cases[] = {
      {"no ini file", ""},
      {"no placement in the ini file", "[Velmaro_Survey_Report]\r\nOperator=X\r\n"},
      {"stored window too small", "[WINDOW]\r\nLeft=10\r\nTop=10\r\nWidth=150\r\nHeight=100\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(IniPath());
    if (*c.ini != '\0') WriteFileAtomic(IniPath().string(), c.ini);
    auto w = MakeWindow();
    const QRect workArea = w->screen()->availableGeometry();
    EXPECT_EQ(w->size(), QSize(1086, 650));
    EXPECT_EQ(w->pos(), CentredInWorkArea(w->frameGeometry().size(), workArea));
    // On the fixture's plain test screen the expected corner can be written out as half the spare
    // width and half the spare height.
    if (workArea == QRect(0, 0, test::kTestScreenWidth, test::kTestScreenHeight)) {
      EXPECT_EQ(w->pos(), QPoint((test::kTestScreenWidth - 1086) / 2, (test::kTestScreenHeight - 650) / 2));
    }
    // Showing it keeps it there.
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    // Comparing centres after show checks that the frame is centred, not only the client area.
    EXPECT_EQ(w->frameGeometry().center(), workArea.center());
  }
}

// The stored bounds are the window's outer frame.
TEST_F(MainWindowTest, WindowPlacementIsRestoredOnlyWhenOnScreen) {
  // The virtual screen is the union of all the monitors' geometry. Each off-screen case leaves
  // only a sliver visible: for example, a left of vx − 960 with a width of 1000 keeps 40 pixels,
  // and the title bar case puts the top 50 pixels above.
  QRect virtualScreen;
  for (QScreen* s : QGuiApplication::screens()) virtualScreen = virtualScreen.united(s->geometry());
  const int vx = virtualScreen.x(), vy = virtualScreen.y();
  const struct {
    const char* name;
    int left, top;
    bool restored;
  } cases[] = {
      {"inside", vx + 30, vy + 20, true},
      {"right of every monitor", vx + virtualScreen.width() - 40, vy + 20, false},
      {"left of every monitor", vx - 960, vy + 20, false},
      {"below every monitor", vx + 30, vy + virtualScreen.height() - 10, false},
      {"title bar above every monitor", vx + 30, vy - 50, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TReportConfig config;
    config.WindowLeft = c.left;
    config.WindowTop = c.top;
    config.WindowWidth = 1000;
    config.WindowHeight = 600;
    config.SaveToFile(IniPath().string());
    auto w = MakeWindow();
    // A restored frame matches the stored numbers exactly; a rejected one falls back to the
    // default size, centred on the window's screen.
    if (c.restored) {
      w->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
      EXPECT_EQ(w->frameGeometry(), QRect(c.left, c.top, 1000, 600));
    } else {
      EXPECT_EQ(w->size(), QSize(1086, 650));
      EXPECT_NE(w->geometry().topLeft(), QPoint(c.left, c.top));
      EXPECT_EQ(w->pos(), CentredInWorkArea(w->frameGeometry().size(), w->screen()->availableGeometry()));
    }
  }
}

// setGeometry sets the client area, so frame records the outer bounds that closing must store. The
// export boxes and the template changed here must be saved along with it.
TEST_F(MainWindowTest, ClosingSavesPlacementAndControls) {
  QRect frame;
  {
    auto w = MakeWindow();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->setGeometry(40, 30, 950, 580);
    frame = w->frameGeometry();
    w->chkSavePointsToDXF->setChecked(true);
    w->chkExportImages->setChecked(true);
    Named<QLineEdit>(*w, "edtFieldbookTemplate")->setText(QStringLiteral("own.md.tpl"));
    w->close();
  }
  TReportConfig saved;
  saved.LoadFromFile(IniPath().string());
  EXPECT_EQ(QRect(saved.WindowLeft, saved.WindowTop, saved.WindowWidth, saved.WindowHeight), frame);
  EXPECT_FALSE(saved.WindowMaximized);
  EXPECT_FALSE(saved.ZipProject);
  EXPECT_TRUE(saved.SavePointsToDXF);
  EXPECT_TRUE(saved.ExportImages);
  EXPECT_FALSE(saved.LastModeWifi);
  EXPECT_EQ(saved.FieldbookTemplate, "own.md.tpl");

  // The next start takes the stored placement.
  auto again = MakeWindow();
  // The next window reads the same ini, so the DXF box comes back checked, and the frame lands on
  // the stored bounds with the client area where setGeometry put it.
  EXPECT_TRUE(again->chkSavePointsToDXF->isChecked());
  again->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(again.get()));
  EXPECT_EQ(again->frameGeometry(), frame);
  EXPECT_EQ(again->geometry(), QRect(40, 30, 950, 580));
}

// The window is opened and closed a few times without being touched: the
// stored placement stays as it was, whatever the frame's thickness. A file
// written when the client area was stored opens the window with its frame
// where the client area was, and stays there.
//
// The stored numbers are device pixels: where Qt scales its pixels (run the
// tests with QT_SCALE_FACTOR=2 to see it) the frame it shows is that many
// times smaller.
TEST_F(MainWindowTest, OpeningAndClosingKeepsTheStoredPlacement) {
  // These are device pixels: at a device pixel ratio of 2 the window shows a frame at 20, 15 sized
  // 1000 × 620, and each close must write back 40, 30, 2000 × 1240 without drifting over three
  // rounds.
  const QRect stored(40, 30, 2000, 1240);
  const struct {
    const char* name;
    bool maximized;
  } cases[] = {{"normal", false}, {"maximised", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TReportConfig config;
    config.WindowLeft = stored.x();
    config.WindowTop = stored.y();
    config.WindowWidth = stored.width();
    config.WindowHeight = stored.height();
    config.WindowMaximized = c.maximized;
    config.SaveToFile(IniPath().string());
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      auto w = MakeWindow();
      w->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
      // A maximised window's frame covers the screen, so only the normal case checks the frame
      // that is shown.
      if (!c.maximized) {
        const qreal ratio = w->screen()->devicePixelRatio();
        EXPECT_EQ(QRectF(w->frameGeometry()),
                  QRectF(stored.x() / ratio, stored.y() / ratio, stored.width() / ratio, stored.height() / ratio));
      }
      w->close();
      TReportConfig saved;
      saved.LoadFromFile(IniPath().string());
      EXPECT_EQ(QRect(saved.WindowLeft, saved.WindowTop, saved.WindowWidth, saved.WindowHeight), stored);
      EXPECT_EQ(saved.WindowMaximized, c.maximized);
    }
  }
}

// Closing while maximised must store the bounds from before maximising plus the maximised flag.
// The next start opens maximised and restores to those bounds, and closing it after minimising
// from maximised keeps both.
TEST_F(MainWindowTest, ClosingMaximisedStoresRestoredBoundsAndMinimisedKeepsThem) {
  QRect frame;
  {
    auto w = MakeWindow();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->setGeometry(40, 30, 950, 580);
    frame = w->frameGeometry();
    w->showMaximized();
    // The short wait lets the window system apply the state change before it is read.
    QTest::qWait(20);
    if (!w->isMaximized()) GTEST_SKIP() << "this platform does not maximise windows";
    w->close();
  }
  TReportConfig saved;
  saved.LoadFromFile(IniPath().string());
  EXPECT_TRUE(saved.WindowMaximized);
  EXPECT_EQ(QRect(saved.WindowLeft, saved.WindowTop, saved.WindowWidth, saved.WindowHeight), frame);

  {
    auto w = MakeWindow();
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    // Restored from maximised, it stands where it stood.
    w->showNormal();
    QTest::qWait(20);
    EXPECT_EQ(w->frameGeometry(), frame);
    w->showMaximized();
    w->showMinimized();
    QTest::qWait(20);
    // Where minimising is not supported the rest would check nothing, so the test ends early with
    // a note rather than failing.
    if (!w->isMinimized()) {
      std::printf("minimising is not supported here; that half is not checked\n");
      return;
    }
    w->close();
  }
  TReportConfig after;
  after.LoadFromFile(IniPath().string());
  EXPECT_TRUE(after.WindowMaximized);
  EXPECT_EQ(QRect(after.WindowLeft, after.WindowTop, after.WindowWidth, after.WindowHeight), frame);
}

}  // namespace
}  // namespace velmaro::window_test
