#pragma once
// What the window logic needs from a window. The Qt window and the tests
// implement it; the logic itself never touches a widget toolkit.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/date_time.hpp"
#include "job/job_types.hpp"
#include "ui/tolerance_settings.hpp"

namespace velmaro {

class TReportConfig;

// One row of the project list; ItemData is the index into the project array.
struct TProjectRow {
  std::string DisplayName;
  TDateTime Modified = 0;  // 0 or less: shown as "-"
  bool HasRawFile = false;
  int32_t ItemData = -1;
};

// The editable values of the settings page.
struct TSettingsValues {
  std::string Operator;
  std::vector<std::pair<std::string, std::string>> VitelRows;  // grid rows below the header
  std::string FieldbookTemplate;
  std::string PointsTemplate;
  double InsertScale = 1.0;
  // "EOV vetületfájl (.prj) a Shapefile-ok mellé": off for a workspace
  // measured in another grid.
  bool WriteEovProjection = true;
  TToleranceTexts Tolerances = ToleranceTexts(TQualityLimits{});
};

// The status line, message boxes, busy cursor and painting come from
// IJobEvents: the report steps use them directly.
class IMainView : public IJobEvents {
 public:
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
