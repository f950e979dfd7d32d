/*
 * Runs the first two report steps for one project. GenerateReport runs only when the gathering
 * yields inputs. Otherwise the gathering's Stop is handed back with no report.
 */
#include "job/generate_project.hpp"

#include <utility>

namespace velmaro {

TGenerateResult GenerateProject(const TFileSource& source, const TProjectInfo& project, const std::string& programDir,
                                TReportConfig& config, IInstrumentPrompt& prompt, IJobEvents& events,
                                const std::function<TGenerateOptions()>& makeOptions) {
  TGatherResult gathered = GatherProjectInputs(source, project, programDir, events);
  if (!gathered.Inputs) {
    TGenerateResult stopped;
    stopped.Stop = std::move(gathered.Stop);
    return stopped;
  }
  // makeOptions is called only here, after the gathering has finished, so the options reflect that
  // moment.
  return GenerateReport(std::move(*gathered.Inputs), config, prompt, events, makeOptions());
}

void ShowGenerationStop(const TGenerationStop& stop, IJobEvents& events) {
  events.ShowMessage(stop.Message);
  // An empty Status leaves the status line as it was.
  if (!stop.Status.empty()) events.ShowStatus(stop.Status);
}

}  // namespace velmaro
