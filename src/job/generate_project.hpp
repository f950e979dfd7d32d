#pragma once
// The first two report steps in one: a project's inputs gathered from its
// source, then its report generated, as "Jegyzőkönyv generálása" does.
#include <functional>
#include <string>

#include "job/gather.hpp"
#include "job/generate.hpp"
#include "job/job_types.hpp"
#include "reference/config.hpp"
#include "sources/file_source.hpp"
#include "sources/project_scanner.hpp"

namespace velmaro {

// Gathers `project` from `source` (GatherProjectInputs) and, when its inputs
// are in, generates the report (GenerateReport). `makeOptions` is asked only
// then: the documents' time is that of their making, and a window's template
// boxes are read as they are after a long download. A stop of either step is
// the result's Stop (NoRawFile comes from the gathering alone).
TGenerateResult GenerateProject(const TFileSource& source, const TProjectInfo& project, const std::string& programDir,
                                TReportConfig& config, IInstrumentPrompt& prompt, IJobEvents& events,
                                const std::function<TGenerateOptions()>& makeOptions);

// Tells the user why a generation stopped: its message, then its status line
// when it has one.
void ShowGenerationStop(const TGenerationStop& stop, IJobEvents& events);

}  // namespace velmaro
