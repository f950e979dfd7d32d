#pragma once
// What every command of the report tool works with: the parsed options, the
// streams, the settings and, for the commands that read one, the source and
// its projects.
#include <iosfwd>
#include <ostream>
#include <string>
#include <utility>

#include "cli/cli_args.hpp"
#include "job/job_types.hpp"
#include "reference/config.hpp"
#include "sources/file_source.hpp"
#include "sources/project_scanner.hpp"

namespace velmaro {

enum TCliExit : int {
  kExitOk = 0,       // everything asked for was written
  kExitFailed = 1,   // the generation or the export failed
  kExitUsage = 2,    // wrong usage
  kExitPartial = 3,  // the documents were written, an optional output failed
};

// Status lines and messages of the steps go to standard error.
class TCliEvents : public IJobEvents {
 public:
  explicit TCliEvents(std::ostream& err) : err_(err) {}
  void ShowStatus(const std::string& text) override {
    err_ << text << '\n';
    err_.flush();
  }
  void ShowMessage(const std::string& text) override {
    err_ << text << '\n';
    err_.flush();
    LastMessage = text;
  }
  void SetBusy(bool) override {}
  void ProcessPendingEvents() override {}

  std::string LastMessage;  // the last message box's text, for a one-line summary

 private:
  std::ostream& err_;
};

struct TCliContext {
  TCliContext(std::istream& in, std::ostream& out, std::ostream& err, std::string programDir, std::string settingsDir,
              bool interactive)
      : ProgramDir(std::move(programDir)),
        SettingsDir(std::move(settingsDir)),
        In(in),
        Out(out),
        Err(err),
        Interactive(interactive) {}

  TCliOptions Options;
  std::string ProgramDir;   // holds PointTypes.txt and Templates
  std::string SettingsDir;  // holds the ini file
  std::istream& In;         // the answers to the instrument prompt
  std::ostream& Out;        // what the command lists
  std::ostream& Err;        // status lines and messages
  bool Interactive;         // the instrument prompt may ask on the terminal
  TCliEvents Events{Err};
  // Filled before a command that reads a source runs.
  TReportConfig Config;
  std::string ConfigPath;
  TFileSource Source;
  TProjectInfoArray Projects;  // newest first, as the window lists them at first
};

}  // namespace velmaro
