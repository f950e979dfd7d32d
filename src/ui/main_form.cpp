#include "ui/main_form.hpp"

#include <algorithm>
#include <exception>
#include <iterator>
#include <string_view>
#include <utility>

#include "common/file_io.hpp"
#include "common/text.hpp"
#include "exports/dxf_writer.hpp"
#include "exports/gis_polygon_export.hpp"
#include "exports/pdf_export.hpp"
#include "reference/cad_entity_reader.hpp"
#include "reference/code_library.hpp"
#include "reference/instrument_resolver.hpp"
#include "reference/point_assembly.hpp"
#include "reference/project_database.hpp"
#include "report/report_template.hpp"
#include "sources/companion_client.hpp"
#include "sources/project_archive.hpp"
#include "sources/software_detection.hpp"
#include "survey/raw_reader.hpp"
#include "survey/rw5_reader.hpp"

namespace velmaro {

namespace {

constexpr const char* kUnknown = "(ismeretlen)";
constexpr const char* kInstrumentNotIdentified =
    "FIGYELEM: nem sikerült azonosítani a műszert a surveydata.db alapján.";

// Lines split at CR LF, LF or CR and written back with CR LF after each one.
std::string WithCrLfLines(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 2);
  ForEachLine(text, [&](std::string_view line) {
    out.append(line);
    out += "\r\n";
  });
  return out;
}

// The first `count` characters of UTF-8 text.
std::string FirstCharacters(const std::string& text, size_t count) {
  size_t seen = 0, i = 0;
  for (; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (seen == count) break;
      ++seen;
    }
  }
  return text.substr(0, i);
}

std::string FileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

// A template box naming a file that has gone: the built-in template stands in,
// and the user is told so rather than finding out from the document.
void NoteMissingTemplate(const std::string& configured, const char* documentName, std::string& warnings) {
  if (configured.empty() || FileExists(configured)) return;
  warnings += std::string(" FIGYELEM: a beállított ") + documentName + " sablon nem található (" + configured +
              "), ezért a beépített sablonnal készült.";
}

// The project name as the stem of every output file of one export, shortened
// (FitFileNameStem) when the longest name it gets would exceed the file
// system's limit, so all outputs keep one common, recognisable stem.
std::string ExportFileStem(const std::string& safeName, std::string_view fieldbookExt, std::string_view pointsExt) {
  const size_t suffixes[] = {
      5 + fieldbookExt.size(),    // ".mjk." + extension
      5 + pointsExt.size(),       // ".pnt." + extension
      std::string_view(".mjk.pdf").size(),
      std::string_view(".cad.dxf").size(),
      std::string_view(".zip").size(),
      std::string_view("_Images").size(),
      kGisShapefileSuffixBytes,
  };
  return FitFileNameStem(safeName, *std::max_element(std::begin(suffixes), std::end(suffixes)));
}

// Busy cursor for one step, restored also when the step throws.
class TBusyScope {
 public:
  explicit TBusyScope(IMainView& view) : view_(view) { view_.SetBusy(true); }
  ~TBusyScope() { view_.SetBusy(false); }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

 private:
  IMainView& view_;
};

}  // namespace

TMainForm::TMainForm(IMainView& view, std::string programDir) : view_(view), programDir_(std::move(programDir)) {
  Source = ClearFileSource();
  ConfigFilePath = (fs::path(programDir_) / "Velmaro_Survey_Report.ini").string();
}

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
  if (FileExists(ConfigFilePath)) {
    try {
      Config.LoadFromFile(ConfigFilePath);
    } catch (const std::exception& e) {
      view_.ShowStatus(std::string("Hiba a konfiguráció betöltésekor: ") + e.what());
    }
  } else {
    view_.ShowStatus("Nem található Velmaro_Survey_Report.ini a program mellett: " + ConfigFilePath);
  }
  view_.FillSettings(Config);
  view_.ShowFieldbookPage();
}

void TMainForm::SaveControlsToConfig() {
  TExportChoices c = view_.ExportChoices();
  Config.ZipProject = c.ZipProject;
  Config.SavePointsToDXF = c.SavePointsToDXF;
  Config.ExportImages = c.ExportImages;
  Config.ExportGisPolygons = c.ExportGisPolygons;
  Config.ExportGisPolygonPoints = c.ExportGisPolygonPoints;
  Config.FieldbookTemplate = view_.FieldbookTemplateText();
  Config.PointsListTemplate = view_.PointsTemplateText();
  try {
    Config.SaveToFile(ConfigFilePath);
  } catch (const std::exception&) {
    // Closing never stops on a settings file that cannot be written.
  }
}

bool TMainForm::LoadProjects(const TFileSource& source) {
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
  const std::string count = IntToStr(static_cast<int64_t>(Projects.size()));
  switch (Source.Kind) {
    case TFileSourceKind::Shell:
      view_.ShowStatus(count + " projekt található (USB/MTP eszközről, csak alapadatokkal).");
      break;
    case TFileSourceKind::Network:
      view_.ShowStatus(count + " projekt található (hálózaton, WiFi-n keresztül).");
      break;
    default:
      view_.ShowStatus(count + " projekt található.");
      break;
  }
  return true;
}

void TMainForm::LoadLastFolder() {
  const std::string folder = ReadLastFolder(LastFolderFilePath(programDir_));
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
    WriteLastFolder(LastFolderFilePath(programDir_), detected.RootPath);
  } catch (const std::exception&) {
    // Not remembering the folder costs the user one click at the next start.
  }
}

void TMainForm::BrowseChosenItem(const TShellItemRef& item) {
  TFileSource source;
  const std::string message = ShellSourceFromItem(item, source);
  if (!message.empty()) {
    view_.ShowMessage(message);
    return;
  }
  LoadProjects(source);
}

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
  if (SortColumn < 0 || Projects.size() < 2) return;
  // A stable sort keeps projects that compare equal in their previous order.
  const int sign = SortDescending ? -1 : 1;
  const int column = SortColumn;
  std::stable_sort(Projects.begin(), Projects.end(), [&](const TProjectInfo& a, const TProjectInfo& b) {
    return sign * CompareProjects(a, b, column) < 0;
  });
}

void TMainForm::lvProjectsColumnClick(int column) {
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
  if (!selected || itemData < 0) return;
  SelectedProjectIndex = itemData;
  const bool enabled =
      static_cast<size_t>(itemData) < Projects.size() && Projects[static_cast<size_t>(itemData)].HasRawFile;
  view_.SetGenerateEnabled(enabled);
  if (!enabled) view_.ShowStatus("Ehhez a projekthez nincs .raw/.rw5 adat.");
}

bool TMainForm::ConnectNetwork(const std::string& typedAddress, bool withMessages) {
  const TCompanionAddress address =
      ResolveCompanionAddress(typedAddress, NeedsLocalIPv4(typedAddress) ? LocalIPv4Source() : std::string());
  if (!address.Ok) {
    if (withMessages && !address.Message.empty()) view_.ShowMessage(address.Message);
    return false;
  }
  TCompanionConnection connection;
  {
    TBusyScope busy(view_);
    connection = ConnectCompanion(address.Host, address.Port, withMessages);
  }
  if (!connection.Accepted) {
    if (withMessages && !connection.Message.empty()) view_.ShowMessage(connection.Message);
    return false;
  }
  TNetworkEndpoint endpoint;
  endpoint.Host = address.Host;
  endpoint.Port = address.Port;
  {
    TBusyScope busy(view_);
    LoadProjects(MakeNetworkSource(connection.DisplayName, endpoint));
  }
  if (address.IsLastPart) Config.LastOctet = Trim(typedAddress);
  return true;
}

void TMainForm::ReloadSettings() {
  Config.SaveToFile(ConfigFilePath);
  Config.LoadFromFile(ConfigFilePath);
  view_.FillSettings(Config);
}

void TMainForm::btnSaveSettingsClick() {
  try {
    TSettingsValues v = view_.SettingsValues();
    Config.Operator = Trim(v.Operator);
    Config.FieldbookTemplate = v.FieldbookTemplate;
    Config.PointsListTemplate = v.PointsTemplate;
    Config.InsertScale = v.InsertScale;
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
  if (SelectedProjectIndex < 0 || static_cast<size_t>(SelectedProjectIndex) >= Projects.size()) return false;
  return Generate(Projects[static_cast<size_t>(SelectedProjectIndex)]);
}

bool TMainForm::Generate(const TProjectInfo& selected) {
  TProjectInfo project = selected;
  view_.SetBusy(true);
  bool stored = false;
  bool activatePreview = false;
  try {
    if (Source.Kind == TFileSourceKind::Shell) view_.ShowStatus("Fájlok letöltése az eszközről...");
    view_.ProcessPendingEvents();

    if (!FetchProjectFiles(Source, project)) {
      view_.ShowMessage("Ehhez a projekthez nem található .raw/.rw5 fájl, nem lehet jegyzőkönyvet gyártani.");
      view_.SetBusy(false);
      return false;
    }

    const std::string codeTablePath = FetchCodeTable(Source);
    if (codeTablePath.empty())
      view_.ShowStatus(
          "FIGYELEM: nem található kódtábla (lumetra_kod_v33.txt), a kódnevek \"ismeretlen\" lesznek.");
    const TCodeTable codes = LoadCodeTable(codeTablePath);
    const TCodeTable pointTypeNames = LoadCodeTable((fs::path(programDir_) / "PointTypes.txt").string());

    const TPointTypeByNameMap typeMap = LoadPointTypeMap(project.DbFile);
    const TComputedPointArray dbPoints = LoadDatabasePoints(project.DbFile);
    // The readers pass over a damaged database in silence; the documents are
    // still made, but nobody should sign them believing they hold its points.
    // Warnings for the closing status line, each beginning with a blank.
    std::string warnings;
    if (IsUnreadableDatabase(project.DbFile))
      warnings +=
          " FIGYELEM: a projekt adatbázisa (surveydata.db) nem olvasható, a dokumentumok az adatbázis pontjai "
          "nélkül, csak a nyers mérési fájlból készültek.";

    const TRawPointArray raw = ParseRawObservations(project.RawFile);
    TRw5StatsMap stats;
    if (!project.Rw5File.empty() && FileExists(project.Rw5File)) stats = ParseRw5Statistics(project.Rw5File);

    std::string serial, vitel;
    bool identified = false;
    const bool haveDb = FileExists(project.DbFile);
    if (raw.empty()) {
      serial = kUnknown;
      vitel = kUnknown;
      identified = true;
    } else {
      if (haveDb) {
        TKnownInstrument known = FindKnownInstrument(project.DbFile, Config);
        if (known.Found) {
          identified = true;
          serial = known.Serial;
          vitel = known.Vitel;
        }
      }
      if (!identified) {
        const std::string guess = haveDb ? GuessInstrumentSerial(project.DbFile) : std::string();
        TInstrumentAnswer answer = view_.PromptInstrument(guess);
        if (answer.Confirmed) {
          serial = answer.Serial;
          vitel = answer.Vitel;
          Config.SetVitel(serial, vitel);
          try {
            ReloadSettings();
            view_.ShowStatus("Új műszer elmentve: " + serial + " (VITEL " + vitel + ").");
          } catch (const std::exception& e) {
            view_.ShowMessage(std::string("Nem sikerült elmenteni az új licencet: ") + e.what());
          }
          identified = true;
        } else {
          serial = kUnknown;
          vitel = kUnknown;
          view_.ShowStatus(kInstrumentNotIdentified);
        }
      }
    }

    view_.ProcessPendingEvents();  // the prompt or a large parse may have kept the window from painting
    TSurveyPointArray points = BuildSurveyPoints(raw, stats, codes, typeMap, pointTypeNames, dbPoints, Config);

    TFieldbookHeader header;
    header.ProjectName = project.Name;
    header.OperatorName = Config.Operator;
    header.VitelLicense = vitel;
    header.InstrumentSerial = serial;
    if (!raw.empty() && !TrimView(raw.front().AntennaDesc).empty())
      header.InstrumentType = raw.front().AntennaDesc;
    else if (serial != kUnknown && Utf8Length(serial) > 3)
      header.InstrumentType = FirstCharacters(serial, 4);
    else
      header.InstrumentType = kUnknown;

    const std::string fieldbookTemplate = view_.FieldbookTemplateText();
    NoteMissingTemplate(fieldbookTemplate, "jegyzőkönyv", warnings);
    TRenderResult fieldbook = RenderFieldbook(points, header, fieldbookTemplate, programDir_, NowLocal());
    if (!fieldbook.Error.empty()) {
      view_.ShowMessage("Nem sikerült előállítani a jegyzőkönyvet: " + fieldbook.Error);
      view_.ShowStatus("Hiba: " + fieldbook.Error);
      view_.SetBusy(false);
      return false;
    }
    const std::string fieldbookExt = OutputExtension(fieldbookTemplate, "md");

    TSurveyPointArray listPoints = points;
    if (view_.ExportChoices().ExportGisPolygonPoints && haveDb) {
      TSurveyPointArray polygonPoints = GisPolygonsAsSurveyPoints(project.DbFile, points);
      listPoints.insert(listPoints.end(), std::make_move_iterator(polygonPoints.begin()),
                        std::make_move_iterator(polygonPoints.end()));
    }

    const std::string pointsTemplate = view_.PointsTemplateText();
    NoteMissingTemplate(pointsTemplate, "koordináta jegyzék", warnings);
    TRenderResult pointsList =
        RenderPointsList(listPoints, header, pointsTemplate, programDir_, NowLocal());
    if (!pointsList.Error.empty()) {
      view_.ShowMessage("Nem sikerült előállítani a koordináta jegyzéket: " + pointsList.Error);
      view_.ShowStatus("Hiba: " + pointsList.Error);
      view_.SetBusy(false);
      return false;
    }
    const std::string pointsExt = OutputExtension(pointsTemplate, "txt");

    FieldbookText = std::move(fieldbook.Text);
    FieldbookMakePdf = fieldbook.MakePdf;
    FieldbookExt = fieldbookExt;
    PointsListText = std::move(pointsList.Text);
    PointsListMakePdf = pointsList.MakePdf;
    PointsListExt = pointsExt;
    ExportPoints = std::move(listPoints);
    LastProjectName = project.Name;
    LastProject = project;
    LastReportPointCount = static_cast<int32_t>(points.size());

    view_.SetPreviews(FieldbookText, PointsListText);
    view_.SetExportEnabled(true);
    if (identified)
      view_.ShowStatus(project.Name + ": " + IntToStr(LastReportPointCount) + " pont, műszer " + serial +
                       " (VITEL " + vitel + ")." + warnings);
    else if (!warnings.empty())
      view_.ShowStatus(std::string(kInstrumentNotIdentified) + warnings);
    stored = true;
    activatePreview = true;
  } catch (const std::exception& e) {
    view_.ShowMessage(std::string("Hiba a jegyzőkönyv előállítása közben: ") + e.what());
    view_.ShowStatus(std::string("Hiba: ") + e.what());
    activatePreview = true;
  }
  view_.SetBusy(false);
  if (activatePreview) view_.ShowFieldbookPage();
  return stored;
}

TExportOutcome TMainForm::btnExportClick() {
  if (LastProjectName.empty()) return {};
  std::optional<std::string> folder = view_.ChooseExportFolder();
  if (!folder) return {};
  return Export(*folder);
}

TExportOutcome TMainForm::ExportTo(const std::string& folder) {
  if (LastProjectName.empty()) return {};
  return Export(folder);
}

TExportOutcome TMainForm::Export(const std::string& folder) {
  TExportOutcome outcome;
  outcome.Ran = true;
  if (!DirectoryExists(folder)) {
    view_.ShowMessage(
        "A kiválasztott célmappa nem érhető el helyi útvonalként (pl. közvetlenül az USB-eszközre még nem lehet "
        "visszaírni). Válassz egy helyi mappát az exportáláshoz.");
    outcome.Aborted = true;
    return outcome;
  }
  const TExportChoices choices = view_.ExportChoices();
  const std::string dir = IncludeTrailingSeparator(folder);
  const std::string name = ExportFileStem(SafeFileNameComponent(LastProjectName), FieldbookExt, PointsListExt);
  const bool nameShortened = name != SafeFileNameComponent(LastProjectName);
  const std::string fieldbookFile = dir + name + ".mjk." + FieldbookExt;
  const std::string pointsFile = dir + name + ".pnt." + PointsListExt;
  try {
    WriteFileAtomic(fieldbookFile, WithCrLfLines(FieldbookText));
    WriteFileAtomic(pointsFile, WithCrLfLines(PointsListText));
    outcome.DocumentsWritten = true;
    std::string message = "Exportálva: " + FileNameOf(fieldbookFile) + " és " + FileNameOf(pointsFile);

    if (FieldbookMakePdf || PointsListMakePdf) {
      TBusyScope busy(view_);
      view_.ShowStatus("PDF előállítása folyamatban (böngésző headless indítása)...");
      view_.ProcessPendingEvents();
      if (FieldbookMakePdf) {
        const std::string error = MakePdfIfRequested(fieldbookFile, true);
        if (error.empty()) {
          message += " (+ jegyzőkönyv PDF)";
        } else {
          ++outcome.OptionalFailures;
          view_.ShowMessage("A jegyzőkönyv elmentve, de a PDF-előállítás nem sikerült: " + error);
        }
      }
      if (PointsListMakePdf) {
        const std::string error = MakePdfIfRequested(pointsFile, true);
        if (error.empty()) {
          message += " (+ koordináta jegyzék PDF)";
        } else {
          ++outcome.OptionalFailures;
          view_.ShowMessage("A koordináta jegyzék elmentve, de a PDF-előállítás nem sikerült: " + error);
        }
      }
    }

    if (choices.SavePointsToDXF) {
      const std::string dxfFile = dir + name + ".cad.dxf";
      try {
        TCadEntityArray entities = ReadCadEntities(LastProject.DbFile);
        TCadEntityArray outlines = GisPolygonsAsCadEntities(LastProject.DbFile);
        entities.insert(entities.end(), std::make_move_iterator(outlines.begin()),
                        std::make_move_iterator(outlines.end()));
        const TDateTime measured = ExportPoints.empty() ? 0.0 : ExportPoints.front().LocalDateTime;
        WriteDxfFile(dxfFile, ExportPoints, entities, LastProjectName, measured, Config.InsertScale);
        message += " és " + FileNameOf(dxfFile);
      } catch (const std::exception& e) {
        ++outcome.OptionalFailures;
        view_.ShowMessage(
            std::string("A jegyzőkönyv és a koordináta jegyzék elmentve, de a DXF fájl előállítása nem sikerült: ") +
            e.what());
      }
    }

    if (choices.ZipProject) {
      const std::string zipFile = dir + name + ".zip";
      TBusyScope busy(view_);
      view_.ShowStatus("A teljes projekt zip-elése folyamatban...");
      view_.ProcessPendingEvents();
      if (ExportProjectZip(Source, LastProject, zipFile)) {
        view_.ShowStatus(message + ", " + zipFile);
      } else {
        ++outcome.OptionalFailures;
        view_.ShowMessage(
            "A jegyzőkönyv és a koordináta jegyzék elmentve, de a teljes projekt zip-elése nem sikerült (a "
            "projektmappa nem érhető el).");
        view_.ShowStatus(message + " (a projekt zip-elése nem sikerült).");
      }
    }

    if (choices.ExportImages) {
      TBusyScope busy(view_);
      view_.ShowStatus("Képek (Images) exportálása folyamatban...");
      view_.ProcessPendingEvents();
      std::string failure;
      if (ExportProjectImages(Source, LastProject, folder, name, failure)) {
        message += " és a képek (Images)";
      } else {
        ++outcome.OptionalFailures;
        view_.ShowMessage("A jegyzőkönyv és a koordináta jegyzék elmentve, de a képek (Images) exportálása nem "
                          "sikerült (" +
                          failure + ").");
      }
    }

    if (choices.ExportGisPolygons) {
      try {
        if (ExportGisShapefiles(LastProject.DbFile, folder, name))
          message += " és a GIS poligonok (Shapefile)";
      } catch (const std::exception& e) {
        ++outcome.OptionalFailures;
        view_.ShowMessage(std::string("A jegyzőkönyv és a koordináta jegyzék elmentve, de a GIS poligonok "
                                      "Shapefile exportja nem sikerült: ") +
                          e.what());
      }
    }

    if (!choices.ZipProject) message += " ide: " + folder;
    if (nameShortened)
      message += ". FIGYELEM: a projekt neve túl hosszú fájlnévnek, ezért a kimeneti fájlok neve rövidítve: " + name;
    view_.ShowStatus(message);
  } catch (const std::exception& e) {
    // Errors that end the export: say what is already on disk.
    outcome.Aborted = true;
    if (outcome.DocumentsWritten)
      view_.ShowMessage(std::string("A jegyzőkönyv és a koordináta jegyzék elmentve, de az exportálás "
                                    "hibával megszakadt: ") +
                        e.what());
    else
      view_.ShowMessage(std::string("Az exportálás nem sikerült: ") + e.what());
    view_.ShowStatus(std::string("Hiba: ") + e.what());
  }
  return outcome;
}

}  // namespace velmaro
