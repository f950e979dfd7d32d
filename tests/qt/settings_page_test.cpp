// The settings page of the Qt window: the tolerances, its scrolling, saving
// the settings and the VITEL grid's row actions.
#include "ui/qt/settings_page.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <string>
#include <utility>
#include <vector>

#include "common/file_io.hpp"
#include "qt/main_window_fixture.hpp"

namespace velmaro::window_test {
namespace {

using SettingsPageTest = MainWindowTest;

// The "Tűréshatárok" group shows the limits of the settings file and saves
// what is typed; a box without a valid value saves nothing and says which.
TEST_F(SettingsPageTest, TolerancesAreEditedOnTheSettingsPage) {
  WriteFileAtomic(PathToUtf8(IniPath()), "[TOLERANCES]\r\nMaxHRMS=0.02\r\nFloatIsBreach=0\r\n");
  auto w = MakeWindow();
  for (size_t i = 0; i < kLimitFieldCount; ++i) ASSERT_NE(ToleranceBox(*w, i), nullptr);
  EXPECT_EQ(Named<QGroupBox>(*w, "grpTolerances")->title(), QStringLiteral("Tűréshatárok"));
  EXPECT_EQ(ToleranceBox(*w, 0)->text(), QStringLiteral("0.020"));
  EXPECT_EQ(ToleranceBox(*w, 2)->text(), QStringLiteral("4.0"));
  EXPECT_FALSE(Named<QCheckBox>(*w, "chkFloatIsBreach")->isChecked());

  ToleranceBox(*w, 1)->setText(QStringLiteral("0,04"));
  ToleranceBox(*w, 3)->setText(QStringLiteral("7"));
  Named<QCheckBox>(*w, "chkFloatIsBreach")->setChecked(true);
  QTest::mouseClick(Named<QPushButton>(*w, "btnSaveSettings"), Qt::LeftButton);
  EXPECT_TRUE(messages.empty());
  TReportConfig saved;
  saved.LoadFromFile(PathToUtf8(IniPath()));
  EXPECT_EQ(saved.Tolerances.MaxHRMS, 0.02);
  EXPECT_EQ(saved.Tolerances.MaxVRMS, 0.04);
  EXPECT_EQ(saved.Tolerances.MinSatellites, 7);
  EXPECT_TRUE(saved.Tolerances.FloatIsBreach);
  EXPECT_EQ(ToleranceBox(*w, 1)->text(), QStringLiteral("0.040"));

  ToleranceBox(*w, 2)->setText(QStringLiteral("sok"));
  QTest::mouseClick(Named<QPushButton>(*w, "btnSaveSettings"), Qt::LeftButton);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Max. PDOP"), std::string::npos) << messages[0];
  TReportConfig unchanged;
  unchanged.LoadFromFile(PathToUtf8(IniPath()));
  EXPECT_EQ(unchanged.Tolerances.MaxPDOP, 4.0);
}

// However low the window, the settings page's boxes keep the height they need
// and the grid keeps a few rows: the page scrolls instead of squeezing them.
TEST_F(SettingsPageTest, SettingsPageScrollsRatherThanSqueezing) {
  auto w = MakeWindow();
  w->pgPreview->setCurrentWidget(w->tsSettings);
  w->show();
  for (const QSize size : {QSize(1086, 650), w->minimumSize()}) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
    w->resize(size);
    QApplication::processEvents();
    auto* scroll = qobject_cast<QScrollArea*>(w->tsSettings);
    ASSERT_NE(scroll, nullptr);
    const QWidget* page = scroll->widget();
    EXPECT_GE(VitelGrid(*w)->height(), VitelGrid(*w)->minimumHeight());
    EXPECT_GE(VitelGrid(*w)->viewport()->height(), 4 * VitelGrid(*w)->verticalHeader()->defaultSectionSize());
    for (const QGroupBox* box : page->findChildren<QGroupBox*>())
      EXPECT_GE(box->height(), box->minimumSizeHint().height()) << box->title().toStdString();
    for (size_t i = 0; i < kLimitFieldCount; ++i)
      EXPECT_GE(ToleranceBox(*w, i)->height(), ToleranceBox(*w, i)->minimumSizeHint().height());
    // Top to bottom without overlapping: the grid, the template rows, the save button.
    const QRect grid = VitelGrid(*w)->geometry();
    EXPECT_LT(grid.bottom(), Named<QLineEdit>(*w, "edtFieldbookTemplate")->mapTo(page, QPoint(0, 0)).y());
    EXPECT_LT(Named<QGroupBox>(*w, "grpTolerances")->geometry().bottom(),
              Named<QPushButton>(*w, "btnSaveSettings")->geometry().top());
    if (size == w->minimumSize()) {
      EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    }
  }
}

TEST_F(SettingsPageTest, SavingSettingsRewritesTheVitelSection) {
  auto w = MakeWindow();
  Named<QLineEdit>(*w, "edtOperator")->setText(QStringLiteral("  Nagy Anna "));
  Named<QDoubleSpinBox>(*w, "fseInsertScale")->setValue(2.5);
  const struct {
    const char* serial;
    const char* vitel;
  } rows[] = {{"A1", "V1"}, {" B2 ", " V2 "}, {"", "orphan"}, {"A1", "V3"}, {"   ", ""}};
  // The grid starts with one empty row; "Új sor" adds the rest.
  for (size_t i = 1; i < std::size(rows); ++i) Named<QAction>(*w, "actRowAdd")->trigger();
  ASSERT_EQ(VitelGrid(*w)->rowCount(), static_cast<int>(std::size(rows)));
  for (int r = 0; r < static_cast<int>(std::size(rows)); ++r) {
    VitelGrid(*w)->item(r, 0)->setText(QString::fromUtf8(rows[r].serial));
    VitelGrid(*w)->item(r, 1)->setText(QString::fromUtf8(rows[r].vitel));
  }
  QTest::mouseClick(Named<QPushButton>(*w, "btnSaveSettings"), Qt::LeftButton);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(w->statusBar()->currentMessage(),
            QStringLiteral("Beállítások elmentve: ") + QString::fromStdString(IniPath().string()));

  const std::string ini = ReadFileBytes(IniPath().string());
  // The repeated serial keeps its first place and its last value; empty serials are dropped.
  EXPECT_EQ(test::IniSectionLines(ini, "VITEL"), (std::vector<std::string>{"A1=V3", "B2=V2"}));
  EXPECT_EQ(test::IniSectionLines(ini, "Velmaro_Survey_Report"), (std::vector<std::string>{"Operator=Nagy Anna"}));
  // The grid shows the stored result.
  ASSERT_EQ(VitelGrid(*w)->rowCount(), 2);
  EXPECT_EQ(VitelGrid(*w)->item(0, 0)->text(), QStringLiteral("A1"));
  EXPECT_EQ(VitelGrid(*w)->item(0, 1)->text(), QStringLiteral("V3"));
  EXPECT_EQ(VitelGrid(*w)->item(1, 0)->text(), QStringLiteral("B2"));
  EXPECT_EQ(Named<QLineEdit>(*w, "edtOperator")->text(), QStringLiteral("Nagy Anna"));
  TReportConfig saved;
  saved.LoadFromFile(IniPath().string());
  EXPECT_DOUBLE_EQ(saved.InsertScale, 2.5);
}

TEST_F(SettingsPageTest, RowActionsAddDeleteAndEmptyTheOnlyRow) {
  auto w = MakeWindow();
  ASSERT_EQ(VitelGrid(*w)->rowCount(), 1);
  Named<QAction>(*w, "actRowAdd")->trigger();
  Named<QAction>(*w, "actRowAdd")->trigger();
  ASSERT_EQ(VitelGrid(*w)->rowCount(), 3);
  VitelGrid(*w)->item(1, 0)->setText(QStringLiteral("middle"));
  VitelGrid(*w)->item(2, 0)->setText(QStringLiteral("last"));

  // Without a current row nothing is deleted.
  VitelGrid(*w)->setCurrentCell(-1, -1);
  Named<QAction>(*w, "actRowDelete")->trigger();
  EXPECT_EQ(VitelGrid(*w)->rowCount(), 3);

  VitelGrid(*w)->setCurrentCell(1, 0);
  Named<QAction>(*w, "actRowDelete")->trigger();
  ASSERT_EQ(VitelGrid(*w)->rowCount(), 2);
  EXPECT_EQ(VitelGrid(*w)->item(1, 0)->text(), QStringLiteral("last"));

  VitelGrid(*w)->setCurrentCell(0, 0);
  Named<QAction>(*w, "actRowDelete")->trigger();
  ASSERT_EQ(VitelGrid(*w)->rowCount(), 1);
  VitelGrid(*w)->item(0, 0)->setText(QStringLiteral("only"));
  VitelGrid(*w)->item(0, 1)->setText(QStringLiteral("V"));
  VitelGrid(*w)->setCurrentCell(0, 1);
  Named<QAction>(*w, "actRowDelete")->trigger();
  // The only data row is emptied, not removed.
  ASSERT_EQ(VitelGrid(*w)->rowCount(), 1);
  EXPECT_TRUE(VitelGrid(*w)->item(0, 0)->text().isEmpty());
  EXPECT_TRUE(VitelGrid(*w)->item(0, 1)->text().isEmpty());
}

}  // namespace
}  // namespace velmaro::window_test
