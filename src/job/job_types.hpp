#pragma once
// The small records and interfaces through which the report steps (gather,
// generate, export) talk to whoever runs them: the main window or the
// command-line tool. Nothing here knows a widget toolkit.
#include <cstdint>
#include <string>

namespace velmaro {

// Progress and problems of a running step.
class IJobEvents {
 public:
  virtual ~IJobEvents() = default;
  // The single status line: progress, results and warnings ("FIGYELEM: ...").
  virtual void ShowStatus(const std::string& text) = 0;
  // An error that needs the user's attention (a modal message box).
  virtual void ShowMessage(const std::string& text) = 0;
  // The busy cursor; calls come in on/off pairs.
  virtual void SetBusy(bool busy) = 0;
  // Lets a window paint what it was told before a long step starts.
  virtual void ProcessPendingEvents() = 0;
};

// Busy cursor for one step, restored also when the step throws.
class TBusyScope {
 public:
  explicit TBusyScope(IJobEvents& events) : events_(events) { events_.SetBusy(true); }
  ~TBusyScope() { events_.SetBusy(false); }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

 private:
  IJobEvents& events_;
};

// The answer of the instrument prompt.
struct TInstrumentAnswer {
  bool Confirmed = false;
  std::string Serial;
  std::string Vitel;
};

// The templates the two documents are rendered from: the text of the template
// boxes, a file path or empty for the built-in template.
struct TReportTemplates {
  std::string Fieldbook;
  std::string PointsList;
};

// The question asked when the instrument of a project is not known yet.
class IInstrumentPrompt {
 public:
  virtual ~IInstrumentPrompt() = default;
  // Asks for the serial number (starting from the guess) and its VITEL number.
  virtual TInstrumentAnswer PromptInstrument(const std::string& guessedSerial) = 0;
  // The configuration given to the generation has taken in a confirmed
  // instrument: save it and read the settings back. Throws with the reason
  // when the settings cannot be saved. Whoever shows the settings refills
  // them from the saved file, so the templates of this generation may change:
  // `templates` then receives the refilled ones.
  virtual void SaveNewInstrument(TReportTemplates& templates) = 0;
};

// Why a generation stopped, and what the user is told.
struct TGenerationStop {
  enum class TReason : uint8_t {
    NoRawFile,       // the project has no raw file to report on
    DocumentFailed,  // a template could not be rendered; the last results stand
    Error,           // anything else went wrong (a file could not be read, ...)
  };
  TReason Reason = TReason::Error;
  std::string Message;  // for a message box
  std::string Status;   // for the status line; empty: the status line stays
};

// The states of the export check boxes at the moment they are read.
struct TExportChoices {
  bool ZipProject = false;
  bool SavePointsToDXF = false;
  bool ExportImages = false;
  bool ExportGisPolygons = false;
  bool ExportGisPolygonPoints = false;  // acts at generation: polygon points in the coordinate list
  bool ExportKmz = false;               // the points and polygons for Google Earth
  bool ExportGeoPackage = false;        // points, polygons and drawing in one GeoPackage (QGIS)
  bool ExportLandXml = false;           // the points as LandXML 1.2 (CAD and civil software)
  bool ExportGeoEasy = false;           // the GeoEasy coordinate list and field book (.coo, .geo)
};

// What an export achieved, for callers that need more than the status line
// (the command-line tool's exit code).
struct TExportOutcome {
  bool Ran = false;               // a folder was chosen and the export started
  bool DocumentsWritten = false;  // both documents are on disk
  int OptionalFailures = 0;       // PDF, DXF, ZIP, photo, Shapefile, KMZ, ... steps that failed
  bool Aborted = false;           // an error ended the export early
  std::string FileStem;           // the common beginning of the output files' names
};

}  // namespace velmaro
