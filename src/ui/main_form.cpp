/*
 * Holds the main window's state: the settings (Config), the current project source, the sorted
 * project list and the last generated report. It turns window events into calls on the listing,
 * generation and export functions through IMainView. Settings are loaded in FormCreate. A source,
 * whether a remembered or browsed folder, a device item or a network companion, goes through
 * LoadProjects, which lists, sorts and fills the rows. Choosing a row with raw data enables
 * generation, and a stored report enables export. Counted TJobScope objects mark a running job,
 * and the handlers that check JobRunning return without acting while one runs.
 */
#include "ui/main_form.hpp"

#include <algorithm>
#include <exception>
#include <iterator>
#include <string_view>
#include <utility>

#include "common/file_io.hpp"
#include "common/text.hpp"
#include "job/export.hpp"
#include "job/generate_project.hpp"
#include "job/session.hpp"
#include "job/source_address.hpp"
#include "sources/companion_client.hpp"
#include "sources/software_detection.hpp"
#include "ui/preview_text.hpp"

namespace velmaro {

namespace {

// Marks a job as running for its whole extent, also when it ends by an error.
class TJobScope {
 public:
  // Scopes nest: btnExportClick holds one while the folder chooser runs and Export opens a second,
  // so the depth goes 1, 2, 1, 0 and drops back even when ExportReport throws.
  explicit TJobScope(int& depth) : depth_(depth) { ++depth_; }
  ~TJobScope() { --depth_; }
  TJobScope(const TJobScope&) = delete;
  TJobScope& operator=(const TJobScope&) = delete;

 private:
  int& depth_;
};

// The export check boxes as the settings keep them.
void StoreExportChoices(TReportConfig& config, const TExportChoices& c) {
  // Copies nine export flags; both the close path and the settings save use it, so the two store
  // the same set.
  config.ZipProject = c.ZipProject;
  config.SavePointsToDXF = c.SavePointsToDXF;
  config.ExportImages = c.ExportImages;
  config.ExportGisPolygons = c.ExportGisPolygons;
  config.ExportGisPolygonPoints = c.ExportGisPolygonPoints;
  config.ExportKmz = c.ExportKmz;
  config.ExportGeoPackage = c.ExportGeoPackage;
  config.ExportLandXml = c.ExportLandXml;
  config.ExportGeoEasy = c.ExportGeoEasy;
}

}  // namespace

// The instrument prompt of a generation: the window's dialog; a confirmed
// instrument is saved with the settings, and the settings page refilled from
// the file also gives the templates the documents are then rendered from.
class TMainForm::TInstrumentPrompt : public IInstrumentPrompt {
 public:
  // Keeps a reference to the form, so it lives only as a local of Generate.
  explicit TInstrumentPrompt(TMainForm& form) : form_(form) {}
  TInstrumentAnswer PromptInstrument(const std::string& guessedSerial) override {
    return form_.view_.PromptInstrument(guessedSerial);
  }
  // ReloadSettings writes Config and refills the settings page, and the templates are then read
  // back from that page's text rather than from Config.
  void SaveNewInstrument(TReportTemplates& templates) override {
    form_.ReloadSettings();
    templates = {form_.view_.FieldbookTemplateText(), form_.view_.PointsTemplateText()};
  }

 private:
  TMainForm& form_;
};

// Without a separate settings folder, the settings file sits in the program folder.
TMainForm::TMainForm(IMainView& view, std::string programDir) : TMainForm(view, programDir, programDir) {}

TMainForm::TMainForm(IMainView& view, std::string programDir, std::string settingsDir)
    : view_(view), programDir_(std::move(programDir)), settingsDir_(std::move(settingsDir)) {
  Source = ClearFileSource();
  ConfigFilePath = PathToUtf8(PathFromUtf8(settingsDir_) / "Velmaro_Survey_Report.ini");
}

// Sort column 1 is the modification time and descending is true, so the list opens newest first;
// the settings page is filled only after the file is loaded.
void TMainForm::FormCreate() {
  SelectedProjectIndex = -1;
  view_.SetGenerateEnabled(false);
  view_.SetExportEnabled(false);
  Source = ClearFileSource();
  SortColumn = 1;
  SortDescending = true;
  view_.SetPreviews(
      "Válassz ki egy projektet a bal oldali listából,\r\nmajd kattints a \"Jegyzőkönyv generálása\" gombra.",
      "A koordináta jegyzék a jegyzőkönyv generálása\r\nután itt fog megjelenni.");
  LoadSettingsFile(Config, ConfigFilePath, view_);
  view_.FillSettings(Config);
  view_.ShowFieldbookPage();
}

void TMainForm::SaveControlsToConfig() {
  StoreExportChoices(Config, view_.ExportChoices());
  Config.FieldbookTemplate = view_.FieldbookTemplateText();
  Config.PointsListTemplate = view_.PointsTemplateText();
  try {
    Config.SaveToFile(ConfigFilePath);
  } catch (const std::exception&) {
    // Closing never stops on a settings file that cannot be written.
  }
}

std::optional<TWindowPlacement> TMainForm::RestoreWindowPlacement(const TScreenRect& virtualScreen) const {
  return StoredWindowPlacement(Config, virtualScreen);
}

// The placement is saved first, and a failure there is swallowed so the second save below still
// runs with LastModeWifi and the controls' values.
void TMainForm::FormClose(TWindowShowState state, const TScreenRect& normalBounds, bool wifiPageActive) {
  RecordWindowPlacement(Config, state, normalBounds);
  try {
    Config.SaveToFile(ConfigFilePath);
  } catch (const std::exception&) {
    // Closing never stops on a settings file that cannot be written.
  }
  Config.LastModeWifi = wifiPageActive;
  SaveControlsToConfig();
}

// Returns true only when no job runs, no source is set and no Wi-Fi address was tried; the address
// attempt is made quietly, without message boxes.
bool TMainForm::FormActivate(bool wifiPageActive, const std::string& octetText) {
  if (JobRunning()) return false;
  if (Source.Kind != TFileSourceKind::None) return false;
  if (wifiPageActive && !TrimView(octetText).empty()) {
    ConnectNetwork(octetText, false);
    return false;
  }
  return true;
}

void TMainForm::pgConnectionChange(bool wifiPageActive, const std::string& octetText) {
  if (wifiPageActive && !TrimView(octetText).empty()) ConnectNetwork(octetText, false);
}

std::string TMainForm::BrowseTitle() {
  return SupportedSoftwareList() +
         " gyökér vagy egy projekt mappa kiválasztása (USB-n csatlakoztatott eszközön is navigálhatsz \"Ez a gép\" "
         "alatt)";
}

// Returns -1 when no project has raw data; the strict comparison keeps the earlier index on equal
// times, so for times 5, 9, 9 the answer is 1.
int TMainForm::NewestProjectWithRawData() const {
  int best = -1;
  for (size_t i = 0; i < Projects.size(); ++i)
    if (Projects[i].HasRawFile && (best < 0 || Projects[i].Modified > Projects[static_cast<size_t>(best)].Modified))
      best = static_cast<int>(i);
  return best;
}

// Source and its display text are replaced before listing, so after a failed listing the new
// source still shows, with an empty list.
bool TMainForm::LoadProjects(const TFileSource& source) {
  if (JobRunning()) return false;
  Source = source;
  view_.SetSourceText(Source.DisplayName);
  try {
    Projects = ListProjects(Source);
  } catch (const std::exception& e) {
    // Listing a phone needs the local work folder; when that cannot be made
    // the list stays empty and the user learns why.
    Projects.clear();
    SortProjects();
    FillProjectList();
    view_.ShowMessage(e.what());
    view_.ShowStatus(std::string("Hiba: ") + e.what());
    return false;
  }
  SortProjects();
  FillProjectList();
  view_.ShowStatus(ProjectsFoundStatus(Source, Projects.size()));
  return true;
}

void TMainForm::LoadLastFolder() {
  const std::string folder = ReadLastFolder(LastFolderFilePath(settingsDir_));
  // Quietly does nothing when no folder was remembered, it no longer exists or no supported
  // software is found under it.
  if (folder.empty() || !DirectoryExists(folder)) return;
  TPathDetection detected = DetectSoftwareFromPath(folder);
  if (detected.Software == TSupportedSoftware::None) return;
  LoadProjects(MakeLocalSource(detected.RootPath));
}

void TMainForm::BrowseChosenPath(const std::string& path) {
  TPathDetection detected = DetectSoftwareFromPath(path);
  if (detected.Software == TSupportedSoftware::None) {
    view_.ShowMessage(UnsupportedFolderMessage());
    return;
  }
  LoadProjects(MakeLocalSource(detected.RootPath));
  try {
    // The file remembers the application's root, not the folder that was picked.
    WriteLastFolder(LastFolderFilePath(settingsDir_), detected.RootPath);
  } catch (const std::exception&) {
    // Not remembering the folder costs the user one click at the next start.
  }
}

void TMainForm::BrowseChosenItem(const TShellItemRef& item) {
  const TOpenedSource opened = OpenDeviceSource(item);
  if (!opened.Source) {
    view_.ShowMessage(opened.Message);
    return;
  }
  LoadProjects(*opened.Source);
}

// Each row carries its index into Projects as item data, which lvProjectsSelectItem gets back.
// Refilling drops the selection and disables both buttons, so after a sort or a new listing the
// user chooses again.
void TMainForm::FillProjectList() {
  std::vector<TProjectRow> rows;
  rows.reserve(Projects.size());
  for (size_t i = 0; i < Projects.size(); ++i) {
    const TProjectInfo& p = Projects[i];
    rows.push_back({p.DisplayName, p.Modified, p.HasRawFile, static_cast<int32_t>(i)});
  }
  view_.SetProjectRows(rows);
  SelectedProjectIndex = -1;
  view_.SetGenerateEnabled(false);
  view_.SetExportEnabled(false);
}

// Returns -1, 0 or 1. Column 0 compares names byte by byte after ASCII upper-casing, with a prefix
// first, so "abc" against "ABCD" gives -1. Column 2 puts projects without raw data first, and
// unknown columns compare equal.
int TMainForm::CompareProjects(const TProjectInfo& a, const TProjectInfo& b, int column) {
  switch (column) {
    case 0: {
      const std::string& x = a.DisplayName;
      const std::string& y = b.DisplayName;
      size_t n = std::min(x.size(), y.size());
      for (size_t i = 0; i < n; ++i) {
        auto cx = static_cast<unsigned char>(ToUpperAscii(x[i]));
        auto cy = static_cast<unsigned char>(ToUpperAscii(y[i]));
        if (cx != cy) return cx < cy ? -1 : 1;
      }
      if (x.size() == y.size()) return 0;
      return x.size() < y.size() ? -1 : 1;
    }
    case 1:
      if (a.Modified < b.Modified) return -1;
      if (a.Modified > b.Modified) return 1;
      return 0;
    case 2:
      if (a.HasRawFile == b.HasRawFile) return 0;
      return a.HasRawFile ? 1 : -1;
    default:
      return 0;
  }
}

void TMainForm::SortProjects() {
  // A negative column leaves the list in listing order; the sign turns every comparison round for
  // descending order.
  if (SortColumn < 0 || Projects.size() < 2) return;
  // A stable sort keeps projects that compare equal in their previous order.
  const int sign = SortDescending ? -1 : 1;
  const int column = SortColumn;
  std::stable_sort(Projects.begin(), Projects.end(), [&](const TProjectInfo& a, const TProjectInfo& b) {
    return sign * CompareProjects(a, b, column) < 0;
  });
}

void TMainForm::lvProjectsColumnClick(int column) {
  if (JobRunning()) return;
  // The same column flips the direction, and a new column starts ascending.
  if (column == SortColumn) {
    SortDescending = !SortDescending;
  } else {
    SortColumn = column;
    SortDescending = false;
  }
  SortProjects();
  FillProjectList();
}

void TMainForm::lvProjectsSelectItem(int32_t itemData, bool selected) {
  // Deselection events are ignored, so SelectedProjectIndex keeps the last chosen row. An
  // out-of-range index is stored but leaves Generate disabled, and btnGenerateClick checks the
  // range again.
  if (!selected || itemData < 0) return;
  SelectedProjectIndex = itemData;
  const bool enabled =
      static_cast<size_t>(itemData) < Projects.size() && Projects[static_cast<size_t>(itemData)].HasRawFile;
  view_.SetGenerateEnabled(enabled);
  if (!enabled) view_.ShowStatus("Ehhez a projekthez nincs .raw/.rw5 adat.");
}

bool TMainForm::ConnectNetwork(const std::string& typedAddress, bool withMessages) {
  if (JobRunning()) return false;
  // The local IPv4 source is looked up only when the typed address needs it.
  const TCompanionAddress address =
      ResolveCompanionAddress(typedAddress, NeedsLocalIPv4(typedAddress) ? LocalIPv4Source() : std::string());
  if (!address.Ok) {
    if (withMessages && !address.Message.empty()) view_.ShowMessage(address.Message);
    return false;
  }
  TNetworkEndpoint endpoint;
  endpoint.Host = address.Host;
  endpoint.Port = address.Port;
  TOpenedSource opened;
  {
    TBusyScope busy(view_);
    opened = OpenCompanionSource(endpoint, withMessages);
  }
  if (!opened.Source) {
    if (withMessages && !opened.Message.empty()) view_.ShowMessage(opened.Message);
    return false;
  }
  {
    TBusyScope busy(view_);
    LoadProjects(*opened.Source);
  }
  // The typed text is remembered once the source opened, whether or not the listing then
  // succeeded.
  if (address.IsLastPart) Config.LastOctet = Trim(typedAddress);
  return true;
}

void TMainForm::ReloadSettings() {
  SaveAndReloadSettings(Config, ConfigFilePath);
  view_.FillSettings(Config);
}

void TMainForm::btnSaveSettingsClick() {
  try {
    // Any exception, including a tolerance that does not parse, ends here with a message before
    // Config is touched by the remaining fields.
    TSettingsValues v = view_.SettingsValues();
    // Checked first: a mistyped limit saves nothing.
    const TQualityLimits tolerances = ParseToleranceTexts(v.Tolerances);
    Config.Tolerances = tolerances;
    Config.Operator = Trim(v.Operator);
    Config.FieldbookTemplate = v.FieldbookTemplate;
    Config.PointsListTemplate = v.PointsTemplate;
    Config.InsertScale = v.InsertScale;
    Config.WriteEovProjection = v.WriteEovProjection;
    // The further export formats sit on this page: its save keeps them, and
    // the other export check boxes with them.
    StoreExportChoices(Config, view_.ExportChoices());
    // The serial table is rebuilt from the page, and rows with a blank serial are dropped.
    Config.VitelBySerial.Clear();
    for (const auto& [serialText, vitelText] : v.VitelRows) {
      std::string serial = Trim(serialText);
      if (!serial.empty()) Config.SetVitel(serial, Trim(vitelText));
    }
    ReloadSettings();
    view_.ShowStatus("Beállítások elmentve: " + ConfigFilePath);
  } catch (const std::exception& e) {
    view_.ShowMessage(std::string("Nem sikerült elmenteni a beállításokat: ") + e.what());
  }
}

bool TMainForm::btnGenerateClick() {
  if (JobRunning()) return false;
  // Guards against a stale index left from an earlier list.
  if (SelectedProjectIndex < 0 || static_cast<size_t>(SelectedProjectIndex) >= Projects.size()) return false;
  return Generate(Projects[static_cast<size_t>(SelectedProjectIndex)]);
}

bool TMainForm::Generate(const TProjectInfo& selected) {
  TJobScope job(jobDepth_);
  view_.SetBusy(true);
  TInstrumentPrompt prompt(*this);
  // The options come from a callback, so templates and export choices are read from the view
  // whenever GenerateProject calls it.
  TGenerateResult generated = GenerateProject(Source, selected, programDir_, Config, prompt, view_, [&] {
    TGenerateOptions options;
    options.Templates = {view_.FieldbookTemplateText(), view_.PointsTemplateText()};
    options.IncludeGisPolygonPoints = view_.ExportChoices().ExportGisPolygonPoints;
    options.ProgramDir = programDir_;
    options.Now = NowLocal();
    // The previews show the beginning of a document; the export writes it whole.
    options.TextLimitBytes = kPreviewLimitBytes;
    return options;
  });

  // Generated is replaced only on success, so a stopped generation leaves an earlier report
  // exportable.
  const bool stored = generated.Report.has_value();
  if (stored) {
    Generated = std::move(*generated.Report);
    view_.SetPreviews(Generated.FieldbookText, Generated.PointsListText);
    view_.SetExportEnabled(true);
    const std::string summary = GenerationSummary(Generated);
    if (!summary.empty()) view_.ShowStatus(summary);
  } else {
    // The previews, the stored results and the export button stay as they were.
    ShowGenerationStop(generated.Stop, view_);
  }
  view_.SetBusy(false);
  // The fieldbook page is brought forward on success or an error stop, not on other stop reasons.
  if (stored || generated.Stop.Reason == TGenerationStop::TReason::Error) view_.ShowFieldbookPage();
  return stored;
}

TExportOutcome TMainForm::btnExportClick() {
  // An empty outcome means nothing was exported; the job scope is taken before the chooser so that
  // handlers reached from its loop see a job running.
  if (JobRunning() || LastProjectName.empty()) return {};
  // The folder chooser's own loop runs the window's timers too.
  TJobScope job(jobDepth_);
  std::optional<std::string> folder = view_.ChooseExportFolder();
  if (!folder) return {};
  return Export(*folder);
}

TExportOutcome TMainForm::ExportTo(const std::string& folder) {
  // The same checks as the button, without the folder chooser.
  if (JobRunning() || LastProjectName.empty()) return {};
  return Export(folder);
}

TExportOutcome TMainForm::Export(const std::string& folder) {
  TJobScope job(jobDepth_);
  return ExportReport(Generated, Source, folder, view_.ExportChoices(), Config, view_);
}

}  // namespace velmaro
