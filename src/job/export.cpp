#include "job/export.hpp"

#include <algorithm>
#include <exception>
#include <iterator>
#include <string_view>
#include <utility>

#include "common/file_io.hpp"
#include "common/text.hpp"
#include "common/text_sink.hpp"
#include "exports/dxf_writer.hpp"
#include "exports/gis_polygon_export.hpp"
#include "exports/kml_export.hpp"
#include "exports/pdf_export.hpp"
#include "reference/cad_entity_reader.hpp"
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
      std::string_view("_Images").size(),
      kGisShapefileSuffixBytes,
  };
  return FitFileNameStem(safeName, *std::max_element(std::begin(suffixes), std::end(suffixes)));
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
    std::string message = "Exportálva: " + FileNameOf(fieldbookFile) + " és " + FileNameOf(pointsFile);

    if (report.FieldbookMakePdf || report.PointsListMakePdf) {
      TBusyScope busy(events);
      events.ShowStatus("PDF előállítása folyamatban (böngésző headless indítása)...");
      events.ProcessPendingEvents();
      if (report.FieldbookMakePdf) {
        const std::string error = MakePdfIfRequested(fieldbookFile, true);
        if (error.empty()) {
          message += " (+ jegyzőkönyv PDF)";
        } else {
          ++outcome.OptionalFailures;
          events.ShowMessage("A jegyzőkönyv elmentve, de a PDF-előállítás nem sikerült: " + error);
        }
      }
      if (report.PointsListMakePdf) {
        const std::string error = MakePdfIfRequested(pointsFile, true);
        if (error.empty()) {
          message += " (+ koordináta jegyzék PDF)";
        } else {
          ++outcome.OptionalFailures;
          events.ShowMessage("A koordináta jegyzék elmentve, de a PDF-előállítás nem sikerült: " + error);
        }
      }
    }

    if (choices.SavePointsToDXF) {
      const std::string dxfFile = dir + name + ".cad.dxf";
      try {
        TCadEntityArray entities = ReadCadEntities(project.DbFile);
        TCadEntityArray outlines = GisPolygonsAsCadEntities(project.DbFile);
        entities.insert(entities.end(), std::make_move_iterator(outlines.begin()),
                        std::make_move_iterator(outlines.end()));
        const TSurveyPointArray& points = report.ExportPoints;
        const TDateTime measured = points.empty() ? 0.0 : points.front().LocalDateTime;
        WriteDxfFile(PathFromUtf8(dxfFile), points, entities, project.Name, measured, settings.InsertScale);
        message += " és " + FileNameOf(dxfFile);
      } catch (const std::exception& e) {
        ++outcome.OptionalFailures;
        events.ShowMessage(
            std::string("A jegyzőkönyv és a koordináta jegyzék elmentve, de a DXF fájl előállítása nem sikerült: ") +
            e.what());
      }
    }

    if (choices.ZipProject) {
      const std::string zipFile = dir + name + ".zip";
      TBusyScope busy(events);
      events.ShowStatus("A teljes projekt zip-elése folyamatban...");
      events.ProcessPendingEvents();
      if (ExportProjectZip(source, project, zipFile)) {
        events.ShowStatus(message + ", " + zipFile);
      } else {
        ++outcome.OptionalFailures;
        events.ShowMessage(
            "A jegyzőkönyv és a koordináta jegyzék elmentve, de a teljes projekt zip-elése nem sikerült (a "
            "projektmappa nem érhető el).");
        events.ShowStatus(message + " (a projekt zip-elése nem sikerült).");
      }
    }

    if (choices.ExportImages) {
      TBusyScope busy(events);
      events.ShowStatus("Képek (Images) exportálása folyamatban...");
      events.ProcessPendingEvents();
      std::string failure;
      if (ExportProjectImages(source, project, folder, name, failure)) {
        message += " és a képek (Images)";
      } else {
        ++outcome.OptionalFailures;
        events.ShowMessage("A jegyzőkönyv és a koordináta jegyzék elmentve, de a képek (Images) exportálása nem "
                           "sikerült (" +
                           failure + ").");
      }
    }

    if (choices.ExportGisPolygons) {
      try {
        if (ExportGisShapefiles(project.DbFile, PathFromUtf8(folder), name, settings.WriteEovProjection))
          message += " és a GIS poligonok (Shapefile)";
      } catch (const std::exception& e) {
        ++outcome.OptionalFailures;
        events.ShowMessage(std::string("A jegyzőkönyv és a koordináta jegyzék elmentve, de a GIS poligonok "
                                       "Shapefile exportja nem sikerült: ") +
                           e.what());
      }
    }

    std::string kmzNote;
    if (choices.ExportKmz) {
      const std::string kmzFile = dir + name + ".kmz";
      try {
        kmzNote = ExportKmz(PathFromUtf8(kmzFile), project.Name, report.ExportPoints, project.DbFile);
        message += " és " + FileNameOf(kmzFile);
      } catch (const std::exception& e) {
        ++outcome.OptionalFailures;
        events.ShowMessage(std::string("A jegyzőkönyv és a koordináta jegyzék elmentve, de a Google Earth (KMZ) "
                                       "exportja nem sikerült: ") +
                           e.what());
      }
    }

    if (!choices.ZipProject) message += " ide: " + folder;
    if (!kmzNote.empty()) message += ". " + kmzNote;
    if (nameShortened)
      message += ". FIGYELEM: a projekt neve túl hosszú fájlnévnek, ezért a kimeneti fájlok neve rövidítve: " + name;
    events.ShowStatus(message);
  } catch (const std::exception& e) {
    // Errors that end the export: say what is already on disk.
    outcome.Aborted = true;
    if (outcome.DocumentsWritten)
      events.ShowMessage(std::string("A jegyzőkönyv és a koordináta jegyzék elmentve, de az exportálás "
                                     "hibával megszakadt: ") +
                         e.what());
    else
      events.ShowMessage(std::string("Az exportálás nem sikerült: ") + e.what());
    events.ShowStatus(std::string("Hiba: ") + e.what());
  }
  return outcome;
}

}  // namespace velmaro
