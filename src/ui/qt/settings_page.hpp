#pragma once
// The "Beállítások" page of the main window: the surveyor's name, the VITEL
// grid with its menu, the templates, the DXF insert scale, the GIS choice, the
// further export formats, the tolerance limits and "Beállítások mentése". Its widgets are its own; tests
// find them by their object names, which are the names the designers gave them.
#include <QScrollArea>
#include <array>
#include <string>

#include "job/job_types.hpp"
#include "reference/config.hpp"
#include "ui/main_view.hpp"

class QAction;
class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace velmaro {

class TSettingsPage : public QScrollArea {
  Q_OBJECT
 public:
  explicit TSettingsPage(QWidget* parent = nullptr);

  void Fill(const TReportConfig& config);
  TSettingsValues Values() const;
  std::string FieldbookTemplateText() const;
  std::string PointsTemplateText() const;
  void SetInsertScale(double value);
  // The further export formats are export check boxes that live on this page:
  // set once from the settings at start-up (a reload of the settings leaves
  // them as the user left them) and read at each export.
  void SetExportFormats(const TReportConfig& config);
  void ReadExportFormats(TExportChoices& choices) const;
  // Enter ends the editing of a VITEL grid cell instead of pressing the
  // window's default button.
  bool UsesEnter(const QWidget* focus) const;

 signals:
  // "Beállítások mentése" was clicked.
  void SaveRequested();

 private slots:
  void actRowAddExecute();
  void actRowDeleteExecute();
  void btnFieldbookTemplateDefaultClick();
  void btnPointsTemplateDefaultClick();

 private:
  QWidget* BuildTolerancesGroup();
  void ConnectHandlers();

  QLabel* lblOperator;
  QLineEdit* edtOperator;
  QLabel* lblVitel;
  QTableWidget* sgVitel;
  QMenu* pmVitel;
  QAction* actRowAdd;
  QAction* actRowDelete;
  QLabel* lblFieldbookTemplate;
  QLineEdit* edtFieldbookTemplate;
  QToolButton* btnFieldbookTemplateBrowse;
  QToolButton* btnFieldbookTemplateDefault;
  QLabel* lblPointsTemplate;
  QLineEdit* edtPointsTemplate;
  QToolButton* btnPointsTemplateBrowse;
  QToolButton* btnPointsTemplateDefault;
  QLabel* lblInsertScale;
  QDoubleSpinBox* fseInsertScale;
  QCheckBox* chkWriteEovProjection;
  QGroupBox* grpExportFormats;
  QCheckBox* chkExportGeoPackage;
  QCheckBox* chkExportLandXml;
  QCheckBox* chkExportGeoEasy;
  QPushButton* btnSaveSettings;
  QGroupBox* grpTolerances;
  std::array<QLineEdit*, kLimitFieldCount> edtTolerances;
  QCheckBox* chkFloatIsBreach;
};

}  // namespace velmaro
