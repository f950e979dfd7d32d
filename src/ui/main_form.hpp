#pragma once
// The main window's logic without widgets: the project list, the settings page,
// and the generation and export, which it runs through the report steps of
// job/ and shows on a view (IMainView).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "job/generate.hpp"
#include "job/job_types.hpp"
#include "reference/config.hpp"
#include "sources/companion_client.hpp"
#include "sources/file_source.hpp"
#include "sources/project_scanner.hpp"
#include "sources/shell_item.hpp"
#include "survey/survey_types.hpp"
#include "ui/main_view.hpp"
#include "ui/window_placement.hpp"

namespace velmaro {

class TMainForm {
 public:
  // `programDir` is the program's data folder, with "PointTypes.txt" and the
  // Templates folder; `settingsDir` holds the ini file and the last-folder
  // note (the program's folder for a portable copy, the user's own for an
  // installed one: platform/program_folder.hpp). Without it the settings are
  // kept in `programDir`.
  TMainForm(IMainView& view, std::string programDir);
  TMainForm(IMainView& view, std::string programDir, std::string settingsDir);
  // The result names below refer into the form itself.
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  // Start-up: state, configuration and the settings page.
  void FormCreate();
  // Closing: remembers the control states in the ini file (errors ignored).
  void SaveControlsToConfig();
  // The stored window placement to restore at start-up, if it suits the
  // virtual screen (the bounding rectangle of all monitors).
  std::optional<TWindowPlacement> RestoreWindowPlacement(const TScreenRect& virtualScreen) const;
  // Closing: the placement is recorded and saved, then the control states
  // (errors ignored; the window closes whatever happens).
  void FormClose(TWindowShowState state, const TScreenRect& normalBounds, bool wifiPageActive);
  // Every activation of the window. While there is no source it reconnects to
  // the companion app (WiFi page with an address) silently; returns true when
  // the front-end is to start the automatic device scan instead.
  bool FormActivate(bool wifiPageActive, const std::string& octetText);
  // The connection page changed: the WiFi page with an address reconnects silently.
  void pgConnectionChange(bool wifiPageActive, const std::string& octetText);
  // The title of the folder chooser of "Tallózás...".
  static std::string BrowseTitle();

  // False when the source could not be listed (the user has been told why).
  bool LoadProjects(const TFileSource& source);
  // Start-up: lists the projects of the remembered application folder, if any.
  void LoadLastFolder();
  // A folder chosen with the folder browser: a local path, or (when it has no
  // path, as on a phone) a device item.
  void BrowseChosenPath(const std::string& path);
  void BrowseChosenItem(const TShellItemRef& item);
  void FillProjectList();
  void SortProjects();
  static int CompareProjects(const TProjectInfo& a, const TProjectInfo& b, int column);
  void lvProjectsColumnClick(int column);
  void lvProjectsSelectItem(int32_t itemData, bool selected);

  // The companion app connection from the WiFi address box: with messages for
  // the button and the Enter key, silent for the automatic reconnect. True when
  // the app became the current source.
  bool ConnectNetwork(const std::string& typedAddress, bool withMessages);
  // Where ConnectNetwork learns this computer's IPv4 address when only the last
  // member of the phone's address was typed; "" when it has none.
  std::function<std::string()> LocalIPv4Source = GetLocalIPv4;

  void btnSaveSettingsClick();
  void ReloadSettings();

  // Returns true when both documents were rendered and stored.
  bool btnGenerateClick();
  TExportOutcome btnExportClick();
  // The export into a folder chosen by other means (the command line).
  TExportOutcome ExportTo(const std::string& folder);

  // State of the window.
  TReportConfig Config;
  std::string ConfigFilePath;
  TFileSource Source;
  TProjectInfoArray Projects;
  // The index in Projects of the newest project with raw data, the one a
  // user most likely picks; -1 when none has raw data.
  int NewestProjectWithRawData() const;
  int32_t SelectedProjectIndex = -1;
  int SortColumn = 1;
  bool SortDescending = true;

  // Results of the last successful generation; what an export writes.
  TGeneratedReport Generated;
  // The same results under the window's names (LastProjectName is empty
  // before the first generation).
  const std::string& FieldbookText = Generated.FieldbookText;
  const std::string& PointsListText = Generated.PointsListText;
  const std::string& FieldbookExt = Generated.FieldbookExt;
  const std::string& PointsListExt = Generated.PointsListExt;
  const bool& FieldbookMakePdf = Generated.FieldbookMakePdf;
  const bool& PointsListMakePdf = Generated.PointsListMakePdf;
  const TSurveyPointArray& ExportPoints = Generated.ExportPoints;
  const std::string& LastProjectName = Generated.Project.Name;
  const TProjectInfo& LastProject = Generated.Project;
  // The report points of the last generation (without the polygon points).
  const int32_t& LastReportPointCount = Generated.ReportPointCount;

  const std::string& ProgramDir() const { return programDir_; }

  // A generation or an export is running. The window's own event processing
  // (a status text painted, a message box's loop) can dispatch timers and
  // posted messages in the middle of one; nothing may then replace the source
  // or the project list the job works on, or start another job. Such calls
  // do nothing while a job runs, and the front-end holds back what would
  // lead to them (device scan results, closing) until it has ended.
  bool JobRunning() const { return jobDepth_ > 0; }

 private:
  class TInstrumentPrompt;

  bool Generate(const TProjectInfo& selected);
  TExportOutcome Export(const std::string& folder);

  IMainView& view_;
  std::string programDir_;
  std::string settingsDir_;
  int jobDepth_ = 0;
};

}  // namespace velmaro
