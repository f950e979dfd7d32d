/*
 * Takes one project through generation and then export, and turns the result into an exit code, a
 * problem text for the summary line and the outputs' file stem. TCliPrompt answers the instrument
 * questions that GenerateProject asks. It takes them from the options or the terminal, and when a
 * new instrument is saved it reloads context.Config and works out the templates again.
 * ExportProject clears events.LastMessage before exporting, so any failure text it reports comes
 * from that export alone.
 */
#include "cli/project_export.hpp"

#include <exception>
#include <system_error>
#include <utility>

#include "cli/terminal_prompt.hpp"
#include "common/date_time.hpp"
#include "common/file_io.hpp"
#include "common/text.hpp"
#include "job/export.hpp"
#include "job/generate_project.hpp"
#include "job/session.hpp"

namespace velmaro {

namespace {

// The templates of a generation: those given on the command line, else those
// of the settings.
TReportTemplates TemplatesOf(const TCliOptions& options, const TReportConfig& config) {
  // A template named on the command line wins over the one in the settings, even after those
  // settings are reloaded.
  return {options.FieldbookTemplate.value_or(config.FieldbookTemplate),
          options.PointsTemplate.value_or(config.PointsListTemplate)};
}

// The instrument prompt: --serial and --vitel when given, else the terminal
// when there is one, else "Mégse". A confirmed instrument is saved with the
// settings.
class TCliPrompt : public IInstrumentPrompt {
 public:
  TCliPrompt(std::istream& in, std::ostream& err, const TCliOptions& options, bool interactive, TReportConfig& config,
             std::string configPath)
      : in_(in),
        err_(err),
        options_(options),
        interactive_(interactive),
        config_(config),
        configPath_(std::move(configPath)) {}

  TInstrumentAnswer PromptInstrument(const std::string& guessedSerial) override {
    TInstrumentAnswer answer;
    // Both options are needed; with only one of them, the answer comes from the terminal or is a
    // cancel. Values are trimmed, so "--serial ' '" leaves Serial empty and Confirmed false.
    if (options_.Serial && options_.Vitel) {
      answer.Serial = Trim(*options_.Serial);
      answer.Vitel = Trim(*options_.Vitel);
      answer.Confirmed = !answer.Serial.empty() && !answer.Vitel.empty();
      return answer;
    }
    // Without a terminal, the default-constructed answer goes back unchanged.
    if (!interactive_) return answer;  // like "Mégse"
    return PromptInstrumentOnTerminal(in_, err_, guessedSerial);
  }

  // config_ is context.Config itself, so the reload is what later readers of the context see.
  void SaveNewInstrument(TReportTemplates& templates) override {
    SaveAndReloadSettings(config_, configPath_);
    templates = TemplatesOf(options_, config_);
  }

 private:
  std::istream& in_;
  std::ostream& err_;
  const TCliOptions& options_;
  bool interactive_;
  TReportConfig& config_;
  std::string configPath_;
};

}  // namespace

TProjectRun ExportProject(TCliContext& context, const TProjectInfo& project, const std::string& outDir) {
  const TCliOptions& options = context.Options;
  TCliEvents& events = context.Events;
  TProjectRun run;
  // Every early return below reports failure; only the last step sets kExitOk.
  run.Exit = kExitFailed;
  if (!project.HasRawFile) {
    // The window would keep its button disabled; the tool says why instead.
    run.Problem = "Ehhez a projekthez nincs .raw/.rw5 adat.";
    run.NoRawData = true;
    events.ShowStatus(run.Problem);
    return run;
  }

  TCliPrompt prompt(context.In, context.Err, options, context.Interactive, context.Config, context.ConfigPath);
  TGenerateResult generated =
      GenerateProject(context.Source, project, context.ProgramDir, context.Config, prompt, events, [&] {
        TGenerateOptions generateOptions;
        generateOptions.Templates = TemplatesOf(options, context.Config);
        generateOptions.IncludeGisPolygonPoints = options.Choices.ExportGisPolygonPoints;
        generateOptions.ProgramDir = context.ProgramDir;
        generateOptions.Now = NowLocal();
        generateOptions.TextLimitBytes = 0;  // nothing is previewed; the export renders the documents into their files
        return generateOptions;
      });
  if (!generated.Report) {
    ShowGenerationStop(generated.Stop, events);
    run.Problem = generated.Stop.Message;
    // This also catches projects whose HasRawFile looked true but turned out to have no raw data.
    run.NoRawData = generated.Stop.Reason == TGenerationStop::TReason::NoRawFile;
    return run;
  }
  const std::string summary = GenerationSummary(*generated.Report);
  if (!summary.empty()) events.ShowStatus(summary);

  std::error_code ec;
  // The error code stops create_directories from throwing; a folder that already exists is not an
  // error.
  fs::create_directories(PathFromUtf8(outDir), ec);
  // Cleared so that a failure reported below is this export's message, not an earlier one from
  // generation or from the previous project of export-all.
  events.LastMessage.clear();
  const TExportOutcome outcome =
      ExportReport(*generated.Report, context.Source, outDir, options.Choices, context.Config, events);
  run.FileStem = outcome.FileStem;
  if (!outcome.DocumentsWritten) {
    run.Problem = events.LastMessage.empty() ? std::string("az exportálás nem sikerült") : events.LastMessage;
    return run;
  }
  // The documents exist but something else fell short, so the exit is partial. For example, 2
  // optional failures give "2" followed by the fixed text.
  if (outcome.OptionalFailures > 0 || outcome.Aborted) {
    run.Exit = kExitPartial;
    run.Problem = outcome.Aborted ? events.LastMessage
                                  : IntToStr(outcome.OptionalFailures) + " választható kimenet nem készült el";
    return run;
  }
  run.Exit = kExitOk;
  return run;
}

}  // namespace velmaro
