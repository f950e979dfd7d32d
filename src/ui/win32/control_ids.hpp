#pragma once
// The identifiers of the main window's controls (WM_COMMAND / WM_NOTIFY), also
// how tests and the screenshot mode find a control (TfrmMain::Control).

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
  kIdExportFormatsGroup,
  kIdExportGeoPackage,
  kIdExportLandXml,
  kIdExportGeoEasy,
};

// The "Tűréshatárok" group of the settings page: the labels and boxes of the
// limits follow their first identifiers in the order of LimitFields().
enum TToleranceControlId : int {
  kIdTolerancesGroup = 400,
  kIdFloatIsBreach,
  kIdToleranceLabels = 410,
  kIdToleranceEdits = 420,
};

}  // namespace velmaro::win32
