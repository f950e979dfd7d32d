#include "job/export.hpp"

#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "common/date_time.hpp"
#include "common/file_io.hpp"
#include "common/text.hpp"
#include "common/text_sink.hpp"
#include "exports/dxf_writer.hpp"
#include "exports/geoeasy_writer.hpp"
#include "exports/geopackage_writer.hpp"
#include "exports/gis_polygon_export.hpp"
#include "exports/kml_export.hpp"
#include "exports/landxml_writer.hpp"
#include "exports/pdf_export.hpp"
#include "job/database_drawing.hpp"
#include "sources/project_archive.hpp"

namespace velmaro {

namespace {

// An open file as a text sink.
class TFileTextSink final : public ITextSink {
 public:
  explicit TFileTextSink(TAtomicFileStream& file) : file_(file) {}
  void Write(std::string_view text) override { file_.Write(text); }

 private:
  TAtomicFileStream& file_;
};

// A document rendered straight into its file, which appears complete or not at all.
void SaveDocument(const std::string& path, const TGeneratedReport& report,
                  void (*write)(const TGeneratedReport&, ITextSink&)) {
  TAtomicFileStream file(PathFromUtf8(path));
  TFileTextSink sink(file);
  write(report, sink);
  file.Commit();
}

std::string FileNameOf(const std::string& path) { return PathToUtf8(PathFromUtf8(path).filename()); }

// The project name as the stem of every output file of one export, shortened
// (FitFileNameStem) when the longest name it gets would exceed the file
// system's limit, so all outputs keep one common, recognisable stem.
std::string ExportFileStem(const std::string& safeName, std::string_view fieldbookExt, std::string_view pointsExt) {
  const size_t suffixes[] = {
      5 + fieldbookExt.size(),  // ".mjk." + extension
      5 + pointsExt.size(),     // ".pnt." + extension
      std::string_view(".mjk.pdf").size(),
      std::string_view(".cad.dxf").size(),
      std::string_view(".zip").size(),
      std::string_view(".kmz").size(),
      std::string_view(".gpkg").size(),
      std::string_view(".xml").size(),
      std::string_view(".coo").size(),
      std::string_view("_Images").size(),
      kGisShapefileSuffixBytes,
  };
  return FitFileNameStem(safeName, *std::max_element(std::begin(suffixes), std::end(suffixes)));
}

// The one shape of every failure after the documents are on disk: what was
// saved, then what could not be made, then why.
std::string SavedButFailed(std::string_view saved, std::string_view failed, std::string_view reason) {
  return std::string(saved) + " elmentve, de " + std::string(failed) + " nem sikerült" + std::string(reason);
}

constexpr std::string_view kBothSaved = "A jegyzőkönyv és a koordináta jegyzék";

// One export while it runs: what the steps read and the closing status line
// they extend.
struct TExportRun {
  const TGeneratedReport& Report;
  const TFileSource& Source;
  const std::string& Folder;
  const std::string& Dir;   // Folder with a trailing separator
  const std::string& Name;  // the common stem of the output files
  const TReportConfig& Settings;
  IJobEvents& Events;
  TDatabaseDrawing Drawing;  // read once for the DXF, the Shapefiles and the KMZ
  std::string Message;
  std::string KmzNote;
  std::string ExchangeNote;  // points the LandXML and GeoEasy files renamed or left out
};

// The PDF copies, asked for by the templates rather than by a check box; each
// document's failure is its own.
void MakePdfCopies(TExportRun& run, const std::string& fieldbookFile, const std::string& pointsFile,
                   TExportOutcome& outcome) {
  const TGeneratedReport& report = run.Report;
  if (!report.FieldbookMakePdf && !report.PointsListMakePdf) return;
  TBusyScope busy(run.Events);
  run.Events.ShowStatus("PDF előállítása folyamatban (böngésző headless indítása)...");
  run.Events.ProcessPendingEvents();
  const struct {
    bool Asked;
    const std::string& File;
    const char* Written;
    const char* Saved;
  } copies[] = {
      {report.FieldbookMakePdf, fieldbookFile, " (+ jegyzőkönyv PDF)", "A jegyzőkönyv"},
      {report.PointsListMakePdf, pointsFile, " (+ koordináta jegyzék PDF)", "A koordináta jegyzék"},
  };
  // Both documents are printed at the same time, each by a browser of its
  // own: the two browsers share the machine's cores instead of the
  // coordinate list waiting for the field book.
  std::vector<std::string> files;
  for (const auto& copy : copies)
    if (copy.Asked) files.push_back(copy.File);
  const std::vector<std::string> errors = MakePdfsIfRequested(files, TPdfConvertOptions{});
  size_t next = 0;
  for (const auto& copy : copies) {
    if (!copy.Asked) continue;
    const std::string& error = errors[next++];
    if (error.empty()) {
      run.Message += copy.Written;
    } else {
      ++outcome.OptionalFailures;
      run.Events.ShowMessage(SavedButFailed(copy.Saved, "a PDF-előállítás", ": " + error));
    }
  }
}

// The optional outputs. Each writes its output and extends the closing status
// line; false, with the reason, when it could not make the output.
bool WriteDxf(TExportRun& run, std::string&) {
  const std::string dxfFile = run.Dir + run.Name + ".cad.dxf";
  TCadEntityArray entities = run.Drawing.Entities();
  TCadEntityArray outlines = PolygonsAsCadEntities(run.Drawing.Polygons());
  entities.insert(entities.end(), std::make_move_iterator(outlines.begin()), std::make_move_iterator(outlines.end()));
  const TSurveyPointArray& points = run.Report.ExportPoints;
  const TDateTime measured = points.empty() ? 0.0 : points.front().LocalDateTime;
  WriteDxfFile(PathFromUtf8(dxfFile), points, entities, run.Report.Project.Name, measured, run.Settings.InsertScale);
  run.Message += " és " + FileNameOf(dxfFile);
  return true;
}

bool WriteProjectZip(TExportRun& run, std::string& reason) {
  const std::string zipFile = run.Dir + run.Name + ".zip";
  if (!ExportProjectZip(run.Source, run.Report.Project, zipFile)) {
    reason = "a projektmappa nem érhető el";
    return false;
  }
  run.Events.ShowStatus(run.Message + ", " + zipFile);
  return true;
}

bool WriteProjectImages(TExportRun& run, std::string& reason) {
  if (!ExportProjectImages(run.Source, run.Report.Project, run.Folder, run.Name, reason)) return false;
  run.Message += " és a képek (Images)";
  return true;
}

bool WriteGisShapefiles(TExportRun& run, std::string&) {
  if (ExportGisShapefiles(run.Drawing.Polygons(), PathFromUtf8(run.Folder), run.Name, run.Settings.WriteEovProjection))
    run.Message += " és a GIS poligonok (Shapefile)";
  return true;
}

bool WriteKmz(TExportRun& run, std::string&) {
  const std::string kmzFile = run.Dir + run.Name + ".kmz";
  run.KmzNote =
      ExportKmz(PathFromUtf8(kmzFile), run.Report.Project.Name, run.Report.ExportPoints, run.Drawing.Polygons());
  run.Message += " és " + FileNameOf(kmzFile);
  return true;
}

// What the point exchange files did to the points, for the status line; the
// LandXML and the GeoEasy files share their naming rules, so one note tells
// for both.
void NoteExchangedPoints(TExportRun& run, int32_t renamed, int32_t omitted) {
  if (!run.ExchangeNote.empty() || (renamed == 0 && omitted == 0)) return;
  std::string note = "A pontcserefájlokban (LandXML, GeoEasy) ";
  if (renamed > 0) note += std::to_string(renamed) + " ismétlődő nevű pont sorszámozott nevet kapott (_2, _3, ...)";
  if (renamed > 0 && omitted > 0) note += ", ";
  if (omitted > 0) note += std::to_string(omitted) + " EOV koordináta nélküli pont kimaradt";
  run.ExchangeNote = std::move(note);
}

bool WriteGeoPackageFile(TExportRun& run, std::string&) {
  const std::string file = run.Dir + run.Name + ".gpkg";
  // The polygons have a layer of their own; the drawing's entities go as they are.
  WriteGeoPackage(PathFromUtf8(file), run.Report.Project.Name, run.Report.ExportPoints, run.Drawing.Polygons(),
                  run.Drawing.Entities(), DateTimeFromUnixUtc(UnixFromDateTimeLocal(run.Report.Now)));
  run.Message += " és " + FileNameOf(file);
  return true;
}

bool WriteLandXml(TExportRun& run, std::string&) {
  const std::string file = run.Dir + run.Name + ".xml";
  const TLandXmlContent written = WriteLandXmlFile(PathFromUtf8(file), run.Report.Project.Name, run.Report.ExportPoints,
                                                   run.Report.Now, ProgramLandXmlApplication());
  run.Message += " és " + FileNameOf(file);
  NoteExchangedPoints(run, written.RenamedPoints, written.OmittedPoints);
  return true;
}

bool WriteGeoEasy(TExportRun& run, std::string&) {
  const std::string stem = run.Dir + run.Name;
  const TGeoEasyFiles written =
      WriteGeoEasyFiles(PathFromUtf8(stem + ".coo"), PathFromUtf8(stem + ".geo"), run.Report.ExportPoints);
  run.Message += " és " + FileNameOf(stem + ".coo") + " és " + FileNameOf(stem + ".geo");
  NoteExchangedPoints(run, written.RenamedPoints, written.OmittedPoints);
  return true;
}

struct TOptionalStep {
  bool TExportChoices::*Choice;  // the check box that asks for it
  const char* BusyText;          // shown under the busy cursor while it runs; nullptr: a quick step
  bool (*Write)(TExportRun& run, std::string& reason);
  const char* Failure;  // what could not be made, for the message
  // An error thrown by the step is its own failure, told with the error's
  // text; otherwise the error ends the export and only a returned reason is
  // the step's failure, told in brackets.
  bool ErrorIsFailure;
  const char* StatusAfterFailure;  // follows the closing line so far in the status line; nullptr: nothing
};

// In the order they run.
constexpr TOptionalStep kOptionalSteps[] = {
    {&TExportChoices::SavePointsToDXF, nullptr, WriteDxf, "a DXF fájl előállítása", true, nullptr},
    {&TExportChoices::ZipProject, "A teljes projekt zip-elése folyamatban...", WriteProjectZip,
     "a teljes projekt zip-elése", false, " (a projekt zip-elése nem sikerült)."},
    {&TExportChoices::ExportImages, "Képek (Images) exportálása folyamatban...", WriteProjectImages,
     "a képek (Images) exportálása", false, nullptr},
    {&TExportChoices::ExportGisPolygons, nullptr, WriteGisShapefiles, "a GIS poligonok Shapefile exportja", true,
     nullptr},
    {&TExportChoices::ExportKmz, nullptr, WriteKmz, "a Google Earth (KMZ) exportja", true, nullptr},
    {&TExportChoices::ExportGeoPackage, nullptr, WriteGeoPackageFile, "a GeoPackage exportja", true, nullptr},
    {&TExportChoices::ExportLandXml, nullptr, WriteLandXml, "a LandXML exportja", true, nullptr},
    {&TExportChoices::ExportGeoEasy, nullptr, WriteGeoEasy, "a GeoEasy exportja", true, nullptr},
};

void RunOptionalStep(const TOptionalStep& step, TExportRun& run, TExportOutcome& outcome) {
  std::optional<TBusyScope> busy;
  if (step.BusyText != nullptr) {
    busy.emplace(run.Events);
    run.Events.ShowStatus(step.BusyText);
    run.Events.ProcessPendingEvents();
  }
  std::string reason, failure;
  try {
    if (!step.Write(run, reason)) failure = " (" + reason + ").";
  } catch (const std::exception& e) {
    if (!step.ErrorIsFailure) throw;
    failure = std::string(": ") + e.what();
  }
  if (failure.empty()) return;
  ++outcome.OptionalFailures;
  run.Events.ShowMessage(SavedButFailed(kBothSaved, step.Failure, failure));
  if (step.StatusAfterFailure != nullptr) run.Events.ShowStatus(run.Message + step.StatusAfterFailure);
}

}  // namespace

TExportOutcome ExportReport(const TGeneratedReport& report, const TFileSource& source, const std::string& folder,
                            const TExportChoices& choices, const TReportConfig& settings, IJobEvents& events) {
  TExportOutcome outcome;
  outcome.Ran = true;
  if (!DirectoryExists(folder)) {
    events.ShowMessage(
        "A kiválasztott célmappa nem érhető el helyi útvonalként (pl. közvetlenül az USB-eszközre még nem lehet "
        "visszaírni). Válassz egy helyi mappát az exportáláshoz.");
    outcome.Aborted = true;
    return outcome;
  }
  const TProjectInfo& project = report.Project;
  const std::string dir = IncludeTrailingSeparator(folder);
  const std::string safeName = SafeFileNameComponent(project.Name);
  const std::string name = ExportFileStem(safeName, report.FieldbookExt, report.PointsListExt);
  const bool nameShortened = name != safeName;
  outcome.FileStem = name;
  const std::string fieldbookFile = dir + name + ".mjk." + report.FieldbookExt;
  const std::string pointsFile = dir + name + ".pnt." + report.PointsListExt;
  try {
    SaveDocument(fieldbookFile, report, WriteFieldbook);
    SaveDocument(pointsFile, report, WritePointsList);
    outcome.DocumentsWritten = true;
    TExportRun run{report, source, folder, dir, name, settings, events, TDatabaseDrawing(project.DbFile), {}, {}, {}};
    run.Message = "Exportálva: " + FileNameOf(fieldbookFile) + " és " + FileNameOf(pointsFile);

    MakePdfCopies(run, fieldbookFile, pointsFile, outcome);
    for (const TOptionalStep& step : kOptionalSteps)
      if (choices.*step.Choice) RunOptionalStep(step, run, outcome);

    std::string& message = run.Message;
    if (!choices.ZipProject) message += " ide: " + folder;
    if (!run.KmzNote.empty()) message += ". " + run.KmzNote;
    if (!run.ExchangeNote.empty()) message += ". " + run.ExchangeNote;
    if (nameShortened)
      message += ". FIGYELEM: a projekt neve túl hosszú fájlnévnek, ezért a kimeneti fájlok neve rövidítve: " + name;
    events.ShowStatus(message);
  } catch (const std::exception& e) {
    // Errors that end the export: say what is already on disk.
    outcome.Aborted = true;
    if (outcome.DocumentsWritten)
      events.ShowMessage(std::string(kBothSaved) + " elmentve, de az exportálás hibával megszakadt: " + e.what());
    else
      events.ShowMessage(std::string("Az exportálás nem sikerült: ") + e.what());
    events.ShowStatus(std::string("Hiba: ") + e.what());
  }
  return outcome;
}

}  // namespace velmaro
