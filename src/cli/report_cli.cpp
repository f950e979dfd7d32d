#include "cli/report_cli.hpp"

#include <algorithm>
#include <exception>
#include <iostream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>

#include "cli/cli_args.hpp"
#include "cli/cli_commands.hpp"
#include "common/file_io.hpp"
#include "job/session.hpp"
#include "job/source_address.hpp"
#include "platform/file_status.hpp"
#include "platform/thread_init.hpp"
#include "report/report_template.hpp"

namespace velmaro {

namespace {

struct TCliCommand {
  std::string_view Name;
  bool ReadsSource;  // the source is opened and its projects listed first
  bool Exports;      // the templates named on the command line must be usable
  int (*Run)(TCliContext&);
};

constexpr TCliCommand kCommands[] = {
    {"devices", false, false, RunDevicesCommand},
    {"list", true, false, RunListCommand},
    {"export", true, true, RunExportCommand},
    {"export-all", true, true, RunExportAllCommand},
};

// Opens the source the command line names, with the settings, and lists its
// projects into the context; the exit code when that fails.
std::optional<int> OpenSource(TCliContext& context) {
  const TCliOptions& options = context.Options;
  TCliEvents& events = context.Events;
  const TSourceAddressResult parsed = ParseSourceAddress(options.Source);
  if (!parsed.Address) {
    context.Err << parsed.Problem << '\n';
    return parsed.Unreachable ? kExitFailed : kExitUsage;
  }
  const TSourceAddress& address = *parsed.Address;

  context.ConfigPath = !options.Config.empty()
                           ? options.Config
                           : PathToUtf8(PathFromUtf8(context.SettingsDir) / "Velmaro_Survey_Report.ini");
  LoadSettingsFile(context.Config, context.ConfigPath, events);
  TOpenedSource opened = OpenSourceAddress(address);
  if (!opened.Source) {
    events.ShowMessage(opened.Message);
    return address.Kind == TSourceAddress::TKind::Device ? kExitUsage : kExitFailed;
  }
  context.Source = std::move(*opened.Source);
  // An export folder inside the source is no part of it: the next run's
  // archive would hold this run's outputs, and grow with every run.
  if (address.Kind == TSourceAddress::TKind::LocalFolder) context.Source.ExcludedFolder = options.Out;
  if (!options.Out.empty()) {
    TFileStatus st;
    if (!FollowedStatus(PathFromUtf8(options.Out), st) && st.Kind != TFileKind::Directory) {
      events.ShowMessage((st.Kind == TFileKind::Regular ? "A célmappa helyén egy fájl áll, nem mappa: "
                                                        : "A célmappa helyén nem mappa áll: ") +
                         options.Out);
      return kExitFailed;
    }
  }

  try {
    context.Projects = ListProjects(context.Source);
  } catch (const std::exception& e) {
    // Listing a phone needs the local work folder; when that cannot be made
    // the user learns why.
    events.ShowMessage(e.what());
    events.ShowStatus(std::string("Hiba: ") + e.what());
    return kExitFailed;
  }
  SortProjectsByModified(context.Projects);  // the window's first order: newest first
  events.ShowStatus(ProjectsFoundStatus(context.Source, context.Projects.size()));
  return std::nullopt;
}

}  // namespace

int RunReportCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const std::string& programDir, bool interactive) {
  return RunReportCli(args, std::cin, out, err, programDir, interactive);
}

int RunReportCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
                 const std::string& programDir, bool interactive) {
  TProgramFolders folders;
  folders.Data = folders.Settings = PathFromUtf8(programDir);
  return RunReportCli(args, in, out, err, folders, interactive);
}

int RunReportCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
                 const TProgramFolders& folders, bool interactive) {
  // Device items are made and used on this thread; the scan has its own.
  const TThreadComInit com;
  TCliContext context(in, out, err, PathToUtf8(folders.Data), PathToUtf8(folders.Settings), interactive);
  const std::string usageError = ParseCliArgs(args, context.Options);
  if (context.Options.Help) {
    out << kCliHelp;
    return kExitOk;
  }
  if (!usageError.empty()) {
    err << usageError << "\n\n" << kCliUsage;
    return kExitUsage;
  }
  // The parser has accepted only the commands of the table.
  const TCliCommand& command = *std::find_if(std::begin(kCommands), std::end(kCommands),
                                             [&](const TCliCommand& c) { return c.Name == context.Options.Command; });
  if (command.Exports) {
    // A template asked for by name is meant: a silent stand-in would be a
    // document the user did not ask for.
    for (const auto& [given, document] : {std::pair{&context.Options.FieldbookTemplate, "jegyzőkönyv"},
                                          std::pair{&context.Options.PointsTemplate, "koordináta jegyzék"}}) {
      if (!given->has_value()) continue;
      const std::string problem = TemplateFileProblem(**given, document);
      if (!problem.empty()) {
        err << problem << '\n';
        return kExitFailed;
      }
    }
  }
  if (command.ReadsSource)
    if (const std::optional<int> failed = OpenSource(context)) return *failed;
  return command.Run(context);
}

}  // namespace velmaro
