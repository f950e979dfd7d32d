#pragma once
// The report tool's arguments, and the texts that explain them.
#include <optional>
#include <string>
#include <vector>

#include "job/job_types.hpp"

namespace velmaro {

// What the command line asked for.
struct TCliOptions {
  std::string Command;
  std::string Source;
  std::string Project;  // as named, the listed form undone
  bool HasProject = false;
  std::string Out;
  std::string Config;
  std::optional<std::string> FieldbookTemplate;
  std::optional<std::string> PointsTemplate;
  std::optional<std::string> Serial;
  std::optional<std::string> Vitel;
  TExportChoices Choices;
  bool Help = false;
};

// Reads `args` into `o`; returns the text that explains a wrong usage, or
// empty. A value that looks like an option is a forgotten value: wrong usage.
std::string ParseCliArgs(const std::vector<std::string>& args, TCliOptions& o);

// The short usage shown after a wrong one, and the whole help of --help.
extern const char* const kCliUsage;
extern const char* const kCliHelp;

}  // namespace velmaro
