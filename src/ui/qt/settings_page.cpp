/*
 * Builds the settings tab as a scrolling page and moves a report configuration into its controls
 * and back. The page holds the operator's name, a grid that maps instrument serial numbers to
 * VITEL licences, the two template paths, the DXF insert scale, the GIS projection option, the
 * extra export formats and the tolerances. Fill copies a TReportConfig into the controls, and
 * Values reads them back as TSettingsValues. SetExportFormats and ReadExportFormats handle the
 * three export-format boxes on their own. The save button only re-emits SaveRequested, so whoever
 * listens to that signal does the saving.
 */
#include "ui/qt/settings_page.hpp"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/qt/caption_label.hpp"
#include "ui/vitel_rows.hpp"

namespace velmaro {

namespace {

// QString::fromStdString reads the std::string as UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TSettingsPage::TSettingsPage(QWidget* parent) : QScrollArea(parent) {
  auto* page = new QWidget;
  auto* settings = new QVBoxLayout(page);
  lblOperator = CaptionLabel(QStringLiteral("Felmérő neve:"));
  edtOperator = new QLineEdit;
  lblVitel = CaptionLabel(QStringLiteral("Műszer gyári szám -> VITEL licenc hozzárendelés:"));
  // The grid starts with one row, and Fill resets the row count from the configuration.
  sgVitel = new QTableWidget(1, 2);
  sgVitel->setHorizontalHeaderLabels({QStringLiteral("Gyári szám"), QStringLiteral("VITEL licenc")});
  sgVitel->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  sgVitel->horizontalHeader()->setStretchLastSection(true);
  // Two columns of equal width on the designed window; the user may drag them.
  sgVitel->setColumnWidth(0, 355);
  sgVitel->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Any edit trigger opens a cell for editing, typing included.
  sgVitel->setEditTriggers(QAbstractItemView::AllEditTriggers);
  sgVitel->verticalHeader()->setVisible(false);
  // The row height is the font's line height plus 10 pixels. The minimum-height sum below reuses
  // this value.
  sgVitel->verticalHeader()->setDefaultSectionSize(sgVitel->fontMetrics().height() + 10);
  // With a custom policy a right click emits customContextMenuRequested, which ConnectHandlers
  // answers by popping up pmVitel.
  sgVitel->setContextMenuPolicy(Qt::CustomContextMenu);
  // Parented to the page, so the menu is destroyed with it.
  pmVitel = new QMenu(this);
  actRowAdd = pmVitel->addAction(QStringLiteral("Új sor"));
  actRowDelete = pmVitel->addAction(QStringLiteral("Kijelölt sor törlése"));

  auto* templates = new QGroupBox(QStringLiteral("Sablonok"));
  auto* tgrid = new QGridLayout(templates);
  lblFieldbookTemplate = new QLabel(QStringLiteral("Mérési jegyzőkönyv sablon:"));
  edtFieldbookTemplate = new QLineEdit;
  // An empty path shows this placeholder. The "×" buttons clear the field to bring the default
  // back.
  edtFieldbookTemplate->setPlaceholderText(QStringLiteral("<alapértelmezett>"));
  btnFieldbookTemplateBrowse = new QToolButton;
  btnFieldbookTemplateBrowse->setText(QStringLiteral("..."));
  btnFieldbookTemplateDefault = new QToolButton;
  btnFieldbookTemplateDefault->setText(QStringLiteral("×"));
  btnFieldbookTemplateDefault->setToolTip(QStringLiteral("Alapértelmezett"));
  lblPointsTemplate = new QLabel(QStringLiteral("Koordináta jegyzék sablon:"));
  edtPointsTemplate = new QLineEdit;
  edtPointsTemplate->setPlaceholderText(QStringLiteral("<alapértelmezett>"));
  btnPointsTemplateBrowse = new QToolButton;
  btnPointsTemplateBrowse->setText(QStringLiteral("..."));
  btnPointsTemplateDefault = new QToolButton;
  btnPointsTemplateDefault->setText(QStringLiteral("×"));
  btnPointsTemplateDefault->setToolTip(QStringLiteral("Alapértelmezett"));
  // Each template on one row: its name, the path, browse, back to the default.
  tgrid->addWidget(lblFieldbookTemplate, 0, 0);
  tgrid->addWidget(edtFieldbookTemplate, 0, 1);
  tgrid->addWidget(btnFieldbookTemplateBrowse, 0, 2);
  tgrid->addWidget(btnFieldbookTemplateDefault, 0, 3);
  tgrid->addWidget(lblPointsTemplate, 1, 0);
  tgrid->addWidget(edtPointsTemplate, 1, 1);
  tgrid->addWidget(btnPointsTemplateBrowse, 1, 2);
  tgrid->addWidget(btnPointsTemplateDefault, 1, 3);
  tgrid->setColumnStretch(1, 1);

  auto* dxf = new QGroupBox(QStringLiteral("DXF"));
  auto* dxfRow = new QHBoxLayout(dxf);
  lblInsertScale = new QLabel(QStringLiteral("Pont blokk beillesztés léptéke:"));
  fseInsertScale = new QDoubleSpinBox;
  fseInsertScale->setAlignment(Qt::AlignCenter);
  fseInsertScale->setSingleStep(0.1);
  // QDoubleSpinBox clamps values set outside 0.1–100, so SetInsertScale cannot put a larger or
  // smaller scale on the page.
  fseInsertScale->setRange(0.1, 100.0);
  fseInsertScale->setDecimals(3);
  dxfRow->addWidget(lblInsertScale);
  dxfRow->addWidget(fseInsertScale);
  dxfRow->addStretch();

  auto* gis = new QGroupBox(QStringLiteral("GIS"));
  auto* gisRow = new QHBoxLayout(gis);
  chkWriteEovProjection = new QCheckBox(QStringLiteral("EOV vetületfájl (.prj) a Shapefile-ok mellé (EPSG:23700)"));
  gisRow->addWidget(chkWriteEovProjection);
  gisRow->addStretch();

  grpExportFormats =
      new QGroupBox(QStringLiteral("További exportformátumok (az \"Exportálás...\" ezeket is elkészíti)"));
  auto* formats = new QVBoxLayout(grpExportFormats);
  chkExportGeoPackage =
      new QCheckBox(QStringLiteral("GeoPackage (QGIS): pontok, GIS poligonok és rajzelemek – <projekt>.gpkg"));
  chkExportLandXml =
      new QCheckBox(QStringLiteral("LandXML 1.2 (CAD és mélyépítési programok): pontok – <projekt>.xml"));
  chkExportGeoEasy =
      new QCheckBox(QStringLiteral("GeoEasy: koordináta jegyzék és mérési napló – <projekt>.coo, <projekt>.geo"));
  for (QCheckBox* box : {chkExportGeoPackage, chkExportLandXml, chkExportGeoEasy}) formats->addWidget(box);

  btnSaveSettings = new QPushButton(QStringLiteral("Beállítások mentése"));
  settings->addWidget(lblOperator);
  settings->addWidget(edtOperator);
  settings->addWidget(lblVitel);
  // Stretch factor 1 gives the grid the page's spare height.
  settings->addWidget(sgVitel, 1);
  settings->addWidget(templates);
  auto* dxfAndGis = new QHBoxLayout;
  dxfAndGis->addWidget(dxf);
  // The GIS box takes the row's spare width, and the DXF box keeps its natural width.
  dxfAndGis->addWidget(gis, 1);
  settings->addLayout(dxfAndGis);
  settings->addWidget(grpExportFormats);
  settings->addWidget(BuildTolerancesGroup());
  auto* saveRow = new QHBoxLayout;
  saveRow->addWidget(btnSaveSettings);
  saveRow->addStretch();
  settings->addLayout(saveRow);
  // The grid keeps room for a few instruments; where the window is too low for
  // the whole page, the page scrolls instead of squeezing its boxes.
  sgVitel->setMinimumHeight(sgVitel->horizontalHeader()->sizeHint().height() +
                            kMinVisibleVitelRows * sgVitel->verticalHeader()->defaultSectionSize() +
                            2 * sgVitel->frameWidth());
  setFrameShape(QFrame::NoFrame);
  // A resizable widget follows the viewport's size and scrolls only when the page's minimum height
  // exceeds it. With the horizontal bar off, the page width always fits the viewport.
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidget(page);

  // Control names double as object names, so tests and accessibility tools find them.
  setObjectName(QStringLiteral("tsSettings"));
  // This list names grpTolerances and chkFloatIsBreach, so BuildTolerancesGroup must run before
  // it, or those two pointers are not yet set.
  const std::pair<QObject*, const char*> names[] = {{lblOperator, "lblOperator"},
                                                    {edtOperator, "edtOperator"},
                                                    {lblVitel, "lblVitel"},
                                                    {sgVitel, "sgVitel"},
                                                    {pmVitel, "pmVitel"},
                                                    {actRowAdd, "actRowAdd"},
                                                    {actRowDelete, "actRowDelete"},
                                                    {lblFieldbookTemplate, "lblFieldbookTemplate"},
                                                    {edtFieldbookTemplate, "edtFieldbookTemplate"},
                                                    {btnFieldbookTemplateBrowse, "btnFieldbookTemplateBrowse"},
                                                    {btnFieldbookTemplateDefault, "btnFieldbookTemplateDefault"},
                                                    {lblPointsTemplate, "lblPointsTemplate"},
                                                    {edtPointsTemplate, "edtPointsTemplate"},
                                                    {btnPointsTemplateBrowse, "btnPointsTemplateBrowse"},
                                                    {btnPointsTemplateDefault, "btnPointsTemplateDefault"},
                                                    {lblInsertScale, "lblInsertScale"},
                                                    {fseInsertScale, "fseInsertScale"},
                                                    {chkWriteEovProjection, "chkWriteEovProjection"},
                                                    {grpExportFormats, "grpExportFormats"},
                                                    {chkExportGeoPackage, "chkExportGeoPackage"},
                                                    {chkExportLandXml, "chkExportLandXml"},
                                                    {chkExportGeoEasy, "chkExportGeoEasy"},
                                                    {btnSaveSettings, "btnSaveSettings"},
                                                    {grpTolerances, "grpTolerances"},
                                                    {chkFloatIsBreach, "chkFloatIsBreach"}};
  // The names are plain ASCII literals, so a Latin-1 conversion is enough.
  for (const auto& [object, name] : names) object->setObjectName(QString::fromLatin1(name));

  // Connections are made last, when every control they refer to exists.
  ConnectHandlers();
}

// The tolerances the documents judge the points against: two limits a row.
QWidget* TSettingsPage::BuildTolerancesGroup() {
  grpTolerances = new QGroupBox(QStringLiteral("Tűréshatárok"));
  auto* grid = new QGridLayout(grpTolerances);
  // Two fields share a grid row: label then edit, at columns 0–1 and 2–3. For example, field i = 3
  // goes to row 1, with its label in column 2 and its edit in column 3.
  for (size_t i = 0; i < kLimitFieldCount; ++i) {
    const TLimitField& field = LimitFields()[i];
    auto* label = new QLabel(QString::fromUtf8(field.Label.data(), static_cast<qsizetype>(field.Label.size())));
    edtTolerances[i] = new QLineEdit;
    // Each edit's object name is its field's key, not a control name as elsewhere on the page.
    edtTolerances[i]->setObjectName(QString::fromUtf8(field.Key.data(), static_cast<qsizetype>(field.Key.size())));
    edtTolerances[i]->setMaximumWidth(90);
    // The buddy lets the label's mnemonic move focus to its edit.
    label->setBuddy(edtTolerances[i]);
    const int row = static_cast<int>(i / 2), column = static_cast<int>(i % 2) * 2;
    grid->addWidget(label, row, column);
    grid->addWidget(edtTolerances[i], row, column + 1);
  }
  chkFloatIsBreach =
      new QCheckBox(QString::fromUtf8(kFloatIsBreachLabel.data(), static_cast<qsizetype>(kFloatIsBreachLabel.size())));
  // (kLimitFieldCount + 1) / 2 is the number of rows the fields take, so the box sits on the next
  // row and spans all four columns. With 5 fields, rows 0–2 hold fields and the box goes on row 3.
  grid->addWidget(chkFloatIsBreach, static_cast<int>((kLimitFieldCount + 1) / 2), 0, 1, 4);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  return grpTolerances;
}

void TSettingsPage::ConnectHandlers() {
  connect(sgVitel, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { pmVitel->popup(sgVitel->viewport()->mapToGlobal(pos)); });
  // Signal to signal: the page only reports the click.
  connect(btnSaveSettings, &QPushButton::clicked, this, &TSettingsPage::SaveRequested);
  connect(actRowAdd, &QAction::triggered, this, &TSettingsPage::actRowAddExecute);
  connect(actRowDelete, &QAction::triggered, this, &TSettingsPage::actRowDeleteExecute);
  connect(btnFieldbookTemplateDefault, &QToolButton::clicked, this, &TSettingsPage::btnFieldbookTemplateDefaultClick);
  connect(btnPointsTemplateDefault, &QToolButton::clicked, this, &TSettingsPage::btnPointsTemplateDefaultClick);
  // The file dialogs belong to the window, as its other dialogs do.
  connect(btnFieldbookTemplateBrowse, &QToolButton::clicked, this, [this] {
    // The dialog opens at the current path. Cancelling returns an empty string, which leaves the
    // field unchanged.
    QString file = QFileDialog::getOpenFileName(window(), QStringLiteral("Jegyzőkönyv sablon kiválasztása"),
                                                edtFieldbookTemplate->text(), QStringLiteral("Sablon fájlok (*.tpl)"));
    if (!file.isEmpty()) edtFieldbookTemplate->setText(file);
  });
  connect(btnPointsTemplateBrowse, &QToolButton::clicked, this, [this] {
    // No filter here, so any file can be chosen as the points template.
    QString file = QFileDialog::getOpenFileName(window(), QStringLiteral("Koordináta jegyzék sablon kiválasztása"),
                                                edtPointsTemplate->text());
    if (!file.isEmpty()) edtPointsTemplate->setText(file);
  });
}

// An open cell editor lies inside the grid but is not the grid itself. Enter then finishes the
// edit, and it does not count as the default button's. Enter with focus on the grid itself does
// not count as used here.
bool TSettingsPage::UsesEnter(const QWidget* focus) const {
  return focus != nullptr && focus != sgVitel && sgVitel->isAncestorOf(focus);
}

void TSettingsPage::SetInsertScale(double value) { fseInsertScale->setValue(value); }

// The rows are rebuilt in the entries' order, and each setItem replaces any item the cell held.
void TSettingsPage::Fill(const TReportConfig& config) {
  edtOperator->setText(Q(config.Operator));
  const auto& entries = config.VitelBySerial.Entries();
  sgVitel->setRowCount(static_cast<int>(entries.size()));
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    sgVitel->setItem(i, 0, new QTableWidgetItem(Q(entries[static_cast<size_t>(i)].first)));
    sgVitel->setItem(i, 1, new QTableWidgetItem(Q(entries[static_cast<size_t>(i)].second)));
  }
  // With no entries the loop adds nothing and the row count is 0, so one blank row is put back.
  if (entries.empty()) {
    // The grid always keeps one (empty) data row to type into.
    sgVitel->setRowCount(1);
    sgVitel->setItem(0, 0, new QTableWidgetItem);
    sgVitel->setItem(0, 1, new QTableWidgetItem);
  }
  edtFieldbookTemplate->setText(Q(config.FieldbookTemplate));
  chkWriteEovProjection->setChecked(config.WriteEovProjection);
  edtPointsTemplate->setText(Q(config.PointsListTemplate));
  // The tolerances arrive as texts, one per limit field, plus the float flag.
  const TToleranceTexts tolerances = ToleranceTexts(config.Tolerances);
  for (size_t i = 0; i < kLimitFieldCount; ++i) edtTolerances[i]->setText(Q(tolerances.Limits[i]));
  chkFloatIsBreach->setChecked(tolerances.FloatIsBreach);
}

// Every grid row is returned as it stands, blank ones included. A cell with no item reads as an
// empty string.
TSettingsValues TSettingsPage::Values() const {
  TSettingsValues v;
  v.Operator = edtOperator->text().toStdString();
  v.FieldbookTemplate = edtFieldbookTemplate->text().toStdString();
  v.PointsTemplate = edtPointsTemplate->text().toStdString();
  v.InsertScale = fseInsertScale->value();
  v.WriteEovProjection = chkWriteEovProjection->isChecked();
  for (size_t i = 0; i < kLimitFieldCount; ++i) v.Tolerances.Limits[i] = edtTolerances[i]->text().toStdString();
  v.Tolerances.FloatIsBreach = chkFloatIsBreach->isChecked();
  for (int r = 0; r < sgVitel->rowCount(); ++r) {
    QTableWidgetItem* serial = sgVitel->item(r, 0);
    QTableWidgetItem* vitel = sgVitel->item(r, 1);
    v.VitelRows.emplace_back(serial ? serial->text().toStdString() : std::string(),
                             vitel ? vitel->text().toStdString() : std::string());
  }
  return v;
}

// Kept apart from Fill, so the export boxes can be set without touching the other controls.
void TSettingsPage::SetExportFormats(const TReportConfig& config) {
  chkExportGeoPackage->setChecked(config.ExportGeoPackage);
  chkExportLandXml->setChecked(config.ExportLandXml);
  chkExportGeoEasy->setChecked(config.ExportGeoEasy);
}

// Only the three format fields of `choices` are written; the rest keep the caller's values.
void TSettingsPage::ReadExportFormats(TExportChoices& choices) const {
  choices.ExportGeoPackage = chkExportGeoPackage->isChecked();
  choices.ExportLandXml = chkExportLandXml->isChecked();
  choices.ExportGeoEasy = chkExportGeoEasy->isChecked();
}

std::string TSettingsPage::FieldbookTemplateText() const { return edtFieldbookTemplate->text().toStdString(); }
std::string TSettingsPage::PointsTemplateText() const { return edtPointsTemplate->text().toStdString(); }

// The new row is appended at the end with empty items, so later reads and clears find items in
// both cells.
void TSettingsPage::actRowAddExecute() {
  int row = sgVitel->rowCount();
  sgVitel->insertRow(row);
  sgVitel->setItem(row, 0, new QTableWidgetItem);
  sgVitel->setItem(row, 1, new QTableWidgetItem);
}

// currentRow is -1 when no row is current. VitelRowDeletion chooses from the row count and that
// row whether to do nothing, blank the row in place or remove it.
void TSettingsPage::actRowDeleteExecute() {
  const int row = sgVitel->currentRow();
  switch (VitelRowDeletion(sgVitel->rowCount(), row)) {
    case TVitelRowDeletion::None:
      break;
    case TVitelRowDeletion::EmptyRow:
      sgVitel->setItem(row, 0, new QTableWidgetItem);
      sgVitel->setItem(row, 1, new QTableWidgetItem);
      break;
    case TVitelRowDeletion::RemoveRow:
      sgVitel->removeRow(row);
      break;
  }
}

// Clearing the path brings back the placeholder, so the default template applies.
void TSettingsPage::btnFieldbookTemplateDefaultClick() { edtFieldbookTemplate->clear(); }
void TSettingsPage::btnPointsTemplateDefaultClick() { edtPointsTemplate->clear(); }

}  // namespace velmaro
