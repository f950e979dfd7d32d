#pragma once
// What the window logic needs from a window. The Qt window, the command-line
// tool and the tests each implement it; the logic itself never touches a
// widget toolkit.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/date_time.hpp"

namespace velmaro {

class TReportConfig;

// One row of the project list; ItemData is the index into the project array.
struct TProjectRow {
  std::string DisplayName;
  TDateTime Modified = 0;  // 0 or less: shown as "-"
  bool HasRawFile = false;
  int32_t ItemData = -1;
};

// The answer of the instrument prompt.
struct TInstrumentAnswer {
  bool Confirmed = false;
  std::string Serial;
  std::string Vitel;
};

// The states of the export check boxes at the moment they are read.
struct TExportChoices {
  bool ZipProject = false;
  bool SavePointsToDXF = false;
  bool ExportImages = false;
  bool ExportGisPolygons = false;
  bool ExportGisPolygonPoints = false;
};

// The editable values of the settings page.
struct TSettingsValues {
  std::string Operator;
  std::vector<std::pair<std::string, std::string>> VitelRows;  // grid rows below the header
  std::string FieldbookTemplate;
  std::string PointsTemplate;
  double InsertScale = 1.0;
};

class IMainView {
 public:
  virtual ~IMainView() = default;

  virtual void ShowStatus(const std::string& text) = 0;
  virtual void ShowMessage(const std::string& text) = 0;
  virtual void SetBusy(bool busy) = 0;
  virtual void ProcessPendingEvents() = 0;

  // The modal prompt for an instrument whose serial number is not known yet.
  virtual TInstrumentAnswer PromptInstrument(const std::string& guessedSerial) = 0;
  // The export folder chooser; nullopt when the user cancels.
  virtual std::optional<std::string> ChooseExportFolder() = 0;

  virtual void SetSourceText(const std::string& text) = 0;
  virtual void SetProjectRows(const std::vector<TProjectRow>& rows) = 0;
  virtual void SetGenerateEnabled(bool enabled) = 0;
  virtual void SetExportEnabled(bool enabled) = 0;
  virtual void SetPreviews(const std::string& fieldbook, const std::string& pointsList) = 0;
  virtual void ShowFieldbookPage() = 0;

  virtual void FillSettings(const TReportConfig& config) = 0;
  virtual TSettingsValues SettingsValues() = 0;
  virtual std::string FieldbookTemplateText() = 0;
  virtual std::string PointsTemplateText() = 0;
  virtual TExportChoices ExportChoices() = 0;
};

}  // namespace velmaro
