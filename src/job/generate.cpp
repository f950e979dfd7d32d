#include "job/generate.hpp"

#include <exception>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "common/file_io.hpp"
#include "common/text.hpp"
#include "exports/gis_polygon_export.hpp"
#include "job/database_drawing.hpp"
#include "reference/instrument_resolver.hpp"

namespace velmaro {

namespace {

constexpr const char* kUnknown = "(ismeretlen)";
constexpr const char* kInstrumentNotIdentified =
    "FIGYELEM: nem sikerült azonosítani a műszert a surveydata.db alapján.";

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

// A template box naming a file that has gone: the built-in template stands in,
// and the user is told so rather than finding out from the document.
void NoteMissingTemplate(const std::string& configured, const char* documentName, std::string& warnings) {
  if (configured.empty() || FileExists(configured)) return;
  warnings += std::string(" FIGYELEM: a beállított ") + documentName + " sablon nem található (" + configured +
              "), ezért a beépített sablonnal készült.";
}

// Serial, VITEL number and whether the instrument is known, into `report`.
// A confirmed new instrument goes into the configuration and is saved through
// the prompt; `templates` may change with the settings read back.
void IdentifyInstrument(const TProjectInputs& inputs, TReportConfig& config, IInstrumentPrompt& prompt,
                        IJobEvents& events, TReportTemplates& templates, TGeneratedReport& report) {
  if (inputs.Points.RawPoints.empty()) {
    report.Serial = kUnknown;
    report.Vitel = kUnknown;
    report.Identified = true;
    return;
  }
  const std::string& dbFile = inputs.Project.DbFile;
  if (inputs.HasDatabase) {
    const TKnownInstrument known = FindKnownInstrument(dbFile, config);
    if (known.Found) {
      report.Serial = known.Serial;
      report.Vitel = known.Vitel;
      report.Identified = true;
      return;
    }
  }
  const std::string guess = inputs.HasDatabase ? GuessInstrumentSerial(dbFile) : std::string();
  const TInstrumentAnswer answer = prompt.PromptInstrument(guess);
  if (!answer.Confirmed) {
    report.Serial = kUnknown;
    report.Vitel = kUnknown;
    events.ShowStatus(kInstrumentNotIdentified);
    return;
  }
  report.Serial = answer.Serial;
  report.Vitel = answer.Vitel;
  config.SetVitel(report.Serial, report.Vitel);
  try {
    prompt.SaveNewInstrument(templates);
    events.ShowStatus("Új műszer elmentve: " + report.Serial + " (VITEL " + report.Vitel + ").");
  } catch (const std::exception& e) {
    events.ShowMessage(std::string("Nem sikerült elmenteni az új licencet: ") + e.what());
  }
  report.Identified = true;
}

TFieldbookHeader MakeHeader(const TProjectInputs& inputs, const TReportConfig& config, const TGeneratedReport& report) {
  TFieldbookHeader header;
  header.ProjectName = inputs.Project.Name;
  header.OperatorName = config.Operator;
  header.VitelLicense = report.Vitel;
  header.InstrumentSerial = report.Serial;
  const TRawPointArray& raw = inputs.Points.RawPoints;
  if (!raw.empty() && !TrimView(raw.front().AntennaDesc).empty())
    header.InstrumentType = raw.front().AntennaDesc;
  else if (report.Serial != kUnknown && Utf8Length(report.Serial) > 3)
    header.InstrumentType = FirstCharacters(report.Serial, 4);
  else
    header.InstrumentType = kUnknown;
  return header;
}

// The project database's drawing for the plan, read once and only when a
// template prints the plan. The plan is an illustration: a database that
// cannot give its drawing leaves the plan with the points alone rather than
// stopping the documents (an unreadable database is reported already).
class TDrawingForPlan {
 public:
  TDrawingForPlan(const TProjectInputs& inputs, TDatabaseDrawing& database) : inputs_(inputs), database_(database) {}
  const TPlanSketchDrawing& Get() {
    if (!drawing_) {
      drawing_.emplace();
      if (inputs_.HasDatabase) {
        try {
          drawing_->Entities = database_.Entities();
          drawing_->Polygons = database_.Polygons();
        } catch (const std::exception&) {
          *drawing_ = {};
        }
      }
    }
    return *drawing_;
  }

 private:
  const TProjectInputs& inputs_;
  TDatabaseDrawing& database_;
  std::optional<TPlanSketchDrawing> drawing_;
};

// The photo appendix of the project's photos. The appendix is part of the
// documents, not their point: photos that cannot be reached leave it empty,
// with a warning, rather than stopping the documents.
TPhotoAppendix ReadPhotoAppendix(const TProjectInputs& inputs, std::span<const TSurveyPoint> points, IJobEvents& events,
                                 std::string& warnings) {
  events.ShowStatus("Fényképek beolvasása a jegyzőkönyv mellékletéhez...");
  events.ProcessPendingEvents();
  std::vector<TPhotoFile> files;
  try {
    if (inputs.PhotoFiles) files = inputs.PhotoFiles();
  } catch (const std::exception& e) {
    warnings +=
        std::string(" FIGYELEM: a projekt fényképei nem érhetők el, a fényképmelléklet üres: ") + e.what() + ".";
  }
  return BuildPhotoAppendix(files, points);
}

// A name from the raw file in the status line: control characters, which a
// terminal would act on, as "?".
std::string ShownName(std::string_view name) {
  std::string shown(name);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return shown;
}

// The record of what the documents are made from: the local copies of the
// project's files as they are read for this generation, the program and the
// settings that shaped the points and their verdicts.
TDocumentProvenance DescribeProvenance(const TProjectInputs& inputs, const TReportConfig& config) {
  TDocumentProvenance provenance;
  provenance.Present = true;
  provenance.ProgramName = std::string(kProgramName);
  provenance.ProgramVersion = VELMARO_VERSION;
  const TProjectInfo& project = inputs.Project;
  provenance.Files.push_back(DescribeInputFile("nyers mérési fájl (.raw)", PathFromUtf8(project.RawFile)));
  if (!project.Rw5File.empty() && FileExists(project.Rw5File))
    provenance.Files.push_back(DescribeInputFile("mérési statisztika (.rw5)", PathFromUtf8(project.Rw5File)));
  if (inputs.HasDatabase)
    provenance.Files.push_back(DescribeInputFile("projekt adatbázis", PathFromUtf8(project.DbFile)));
  if (!inputs.CodeTablePath.empty())
    provenance.Files.push_back(DescribeInputFile("kódtábla", PathFromUtf8(inputs.CodeTablePath)));
  provenance.CutoffAngle = config.CutoffAngle;
  provenance.TiltCompensation = config.TiltCompensation;
  provenance.Limits = config.Tolerances;
  return provenance;
}

TGenerationStop DocumentStop(const char* failedMessage, const std::string& error) {
  return {TGenerationStop::TReason::DocumentFailed, failedMessage + error, "Hiba: " + error};
}

}  // namespace

TGenerateResult GenerateReport(TProjectInputs inputs, TReportConfig& config, IInstrumentPrompt& prompt,
                               IJobEvents& events, const TGenerateOptions& options) {
  TGenerateResult result;
  try {
    TGeneratedReport report;
    report.Project = inputs.Project;
    if (inputs.DatabaseUnreadable)
      report.Warnings +=
          " FIGYELEM: a projekt adatbázisa (surveydata.db) nem olvasható, a dokumentumok az adatbázis pontjai "
          "nélkül, csak a nyers mérési fájlból készültek.";

    TReportTemplates templates = options.Templates;
    IdentifyInstrument(inputs, config, prompt, events, templates, report);

    events.ProcessPendingEvents();  // the prompt or a large parse may have kept the window from painting
    const TFieldbookHeader header = MakeHeader(inputs, config, report);
    // The inputs are let go while the points are made: only the points, the
    // project and the database's name are needed from here on.
    TAssemblyNotes notes;
    TSurveyPointArray points = BuildSurveyPoints(std::move(inputs.Points), config, &notes);
    report.Warnings += SkippedRepeatsWarning(notes.SkippedRepeats);
    // After the instrument: saving a new one reads the settings back.
    report.Warnings += IgnoredLimitsWarning(config.IgnoredTolerances);

    // The polygon points and the plan share one read of the drawing.
    TDatabaseDrawing database(inputs.Project.DbFile);
    TDrawingForPlan planDrawing(inputs, database);
    const TPlanSketchDrawingSource drawing = [&planDrawing]() -> const TPlanSketchDrawing& {
      return planDrawing.Get();
    };

    const fs::path programDir = PathFromUtf8(options.ProgramDir);
    NoteMissingTemplate(templates.Fieldbook, "jegyzőkönyv", report.Warnings);
    std::string error;
    std::optional<TPreparedTemplate> fieldbook = PrepareFieldbookTemplate(templates.Fieldbook, programDir, error);
    if (!fieldbook) {
      result.Stop = DocumentStop("Nem sikerült előállítani a jegyzőkönyvet: ", error);
      return result;
    }
    NoteMissingTemplate(templates.PointsList, "koordináta jegyzék", report.Warnings);
    std::optional<TPreparedTemplate> pointsList = PreparePointsListTemplate(templates.PointsList, programDir, error);
    if (!pointsList) {
      result.Stop = DocumentStop("Nem sikerült előállítani a koordináta jegyzéket: ", error);
      return result;
    }

    report.ReportPointCount = static_cast<int32_t>(points.size());
    const TQualitySummary quality = SummariseQuality(points);
    report.BreachCount = quality.BreachCount;
    report.FailedComparisonCount = quality.RepeatFailCount + quality.CheckFailCount;
    report.ExportPoints = std::move(points);
    if (options.IncludeGisPolygonPoints && inputs.HasDatabase) {
      TSurveyPointArray polygonPoints =
          PolygonsAsSurveyPoints(database.Polygons(), FirstFreeSeqNo(report.ExportPoints));
      report.ExportPoints.insert(report.ExportPoints.end(), std::make_move_iterator(polygonPoints.begin()),
                                 std::make_move_iterator(polygonPoints.end()));
    }

    report.Header = header;
    report.Now = options.Now;
    if (fieldbook->PrintsProvenance || pointsList->PrintsProvenance)
      report.Provenance = DescribeProvenance(inputs, config);
    report.FieldbookMakePdf = fieldbook->MakePdf;
    report.FieldbookExt = OutputExtension(templates.Fieldbook, "md");
    report.FieldbookTemplate = std::move(*fieldbook);
    report.PointsListMakePdf = pointsList->MakePdf;
    report.PointsListExt = OutputExtension(templates.PointsList, "txt");
    report.PointsListTemplate = std::move(*pointsList);

    DrawPlanSketch(report.FieldbookTemplate, FieldbookPoints(report), drawing);
    DrawPlanSketch(report.PointsListTemplate, report.ExportPoints, drawing);
    // The photos are read once, and only for a template that prints them.
    std::optional<TPhotoAppendix> photos;
    const TPhotoAppendixSource photoSource = [&]() -> const TPhotoAppendix& {
      if (!photos) photos = ReadPhotoAppendix(inputs, FieldbookPoints(report), events, report.Warnings);
      return *photos;
    };
    AttachPhotoAppendix(report.FieldbookTemplate, photoSource);
    AttachPhotoAppendix(report.PointsListTemplate, photoSource);

    TStringSink fieldbookText(report.FieldbookText, options.TextLimitBytes);
    WriteFieldbook(report, fieldbookText);
    TStringSink pointsListText(report.PointsListText, options.TextLimitBytes);
    WritePointsList(report, pointsListText);
    result.Report = std::move(report);
  } catch (const std::exception& e) {
    result.Stop = GenerationErrorStop(e.what());
  }
  return result;
}

std::string SkippedRepeatsWarning(const std::vector<TSkippedRepeat>& skipped) {
  if (skipped.empty()) return {};
  constexpr size_t kMaxNamed = 10;
  std::string text = " FIGYELEM: " + IntToStr(static_cast<int64_t>(skipped.size())) +
                     " ismételt mérésnek nincs használható koordinátája, ezért nem váltotta fel az előző mérést:";
  for (size_t i = 0; i < skipped.size() && i < kMaxNamed; ++i)
    text += (i == 0 ? " " : ", ") + ShownName(skipped[i].Name) + " (" + IntToStr(skipped[i].SeqNo) + ". mérés)";
  if (skipped.size() > kMaxNamed) text += " és még " + IntToStr(static_cast<int64_t>(skipped.size() - kMaxNamed));
  return text + ".";
}

std::string QualityWarning(const TGeneratedReport& report) {
  if (report.BreachCount <= 0 && report.FailedComparisonCount <= 0) return {};
  std::string text = " FIGYELEM: ";
  if (report.BreachCount > 0) text += IntToStr(report.BreachCount) + " pont túllépi a tűréshatárokat";
  if (report.FailedComparisonCount > 0) {
    if (report.BreachCount > 0) text += ", ";
    text += IntToStr(report.FailedComparisonCount) + " ismételt vagy ellenőrző mérés eltérése nagyobb a megengedettnél";
  }
  return text + ".";
}

void WriteFieldbook(const TGeneratedReport& report, ITextSink& sink) {
  WriteDocument(report.FieldbookTemplate, FieldbookPoints(report), report.Header, report.Now, report.Provenance, sink);
}

void WritePointsList(const TGeneratedReport& report, ITextSink& sink) {
  WriteDocument(report.PointsListTemplate, report.ExportPoints, report.Header, report.Now, report.Provenance, sink);
}

std::string GenerationSummary(const TGeneratedReport& report) {
  const std::string quality = QualityWarning(report);
  if (report.Identified)
    return report.Project.Name + ": " + IntToStr(report.ReportPointCount) + " pont, műszer " + report.Serial +
           " (VITEL " + report.Vitel + ")." + report.Warnings + quality;
  if (!report.Warnings.empty() || !quality.empty()) return kInstrumentNotIdentified + report.Warnings + quality;
  return {};
}

}  // namespace velmaro
