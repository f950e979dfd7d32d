#include "ui/qt/main_window.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <cstdlib>

#include "common/file_io.hpp"
#include "sample/sample_workspace.hpp"
#include "sources/file_source.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_qt";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) app_ = new QApplication(argc, argv);
  }

  void SetUp() override {
    programDir = dir.path() / "program";
    fs::create_directories(programDir);
    fs::copy(ExecutableDir() / "Templates", programDir / "Templates", fs::copy_options::recursive);
    fs::copy_file(ExecutableDir() / "PointTypes.txt", programDir / "PointTypes.txt");
  }

  test::TempDir dir;
  fs::path programDir;
  static QApplication* app_;
};
QApplication* MainWindowTest::app_ = nullptr;

TEST_F(MainWindowTest, StartsWithTheDesignedControls) {
  TfrmMain w(programDir.string());
  EXPECT_TRUE(w.windowTitle().startsWith(QStringLiteral("Velmaro Survey Report - v")));
  EXPECT_FALSE(w.btnGenerate->isEnabled());
  EXPECT_FALSE(w.btnExport->isEnabled());
  EXPECT_FALSE(w.pnlTop->isVisibleTo(&w));
  EXPECT_FALSE(w.pgConnection->isTabVisible(1));
  EXPECT_TRUE(w.lvProjects->isColumnHidden(2));
  EXPECT_EQ(w.pgPreview->currentWidget(), w.tsFieldbook);
  EXPECT_TRUE(w.memoFieldbook->toPlainText().startsWith(QStringLiteral("Válassz ki egy projektet")));
  EXPECT_TRUE(w.statusBar()->currentMessage().startsWith(
      QStringLiteral("Nem található Velmaro_Survey_Report.ini a program mellett: ")));
  // No ini file: all export boxes start cleared and the scale is 1.
  EXPECT_FALSE(w.chkZipProject->isChecked());
  EXPECT_FALSE(w.chkSavePointsToDXF->isChecked());
  EXPECT_DOUBLE_EQ(w.fseInsertScale->value(), 1.0);
}

TEST_F(MainWindowTest, GeneratesASampleProjectAndRemembersSettingsOnClose) {
  SampleOptions options;
  options.OutDir = dir.path() / "ws";
  options.Points = 25;
  SampleWorkspace ws = GenerateSampleWorkspace(options);
  const SampleProject& full = ws.Projects[0];

  auto* w = new TfrmMain(programDir.string());
  w->Logic().Config.SetVitel(full.ReceiverSerial, "V-9");
  w->resize(1086, 650);
  w->show();
  w->Logic().LoadProjects(MakeLocalSource(ws.Root.string()));
  ASSERT_EQ(w->lvProjects->topLevelItemCount(), 3);
  QTreeWidgetItem* row = nullptr;
  for (int i = 0; i < w->lvProjects->topLevelItemCount(); ++i)
    if (w->lvProjects->topLevelItem(i)->text(0) == QString::fromStdString(full.DisplayName))
      row = w->lvProjects->topLevelItem(i);
  ASSERT_NE(row, nullptr);
  w->lvProjects->setCurrentItem(row);
  EXPECT_TRUE(w->btnGenerate->isEnabled());
  w->btnGenerate->click();
  EXPECT_TRUE(w->btnExport->isEnabled());
  EXPECT_TRUE(w->memoFieldbook->toPlainText().contains(QString::fromStdString(full.Name)));
  EXPECT_TRUE(w->memoPoints->toPlainText().contains(QStringLiteral("Koordináta jegyzék")));
  EXPECT_TRUE(w->statusBar()->currentMessage().contains(QStringLiteral("műszer ")));

  if (const char* shot = std::getenv("VELMARO_SCREENSHOT")) w->grab().save(QString::fromUtf8(shot));

  w->chkSavePointsToDXF->setChecked(true);
  w->close();
  delete w;
  TReportConfig saved;
  saved.LoadFromFile((programDir / "Velmaro_Survey_Report.ini").string());
  EXPECT_TRUE(saved.SavePointsToDXF);
  EXPECT_FALSE(saved.ZipProject);
  EXPECT_GE(saved.WindowWidth, 900);
}

}  // namespace
}  // namespace velmaro
