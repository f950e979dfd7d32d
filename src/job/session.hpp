#pragma once
// What the window and the command-line tool do around the report steps: the
// settings file and the project list's status line.
#include <cstddef>
#include <string>

#include "job/job_types.hpp"
#include "reference/config.hpp"
#include "sources/file_source.hpp"

namespace velmaro {

// Start-up: reads the settings file at `path` into `config`. A missing or
// unreadable file leaves the defaults and says so on the status line.
void LoadSettingsFile(TReportConfig& config, const std::string& path, IJobEvents& events);

// Saves the settings and reads them back, so that what is used is what the
// file holds. Throws when the file cannot be written or read.
void SaveAndReloadSettings(TReportConfig& config, const std::string& path);

// The status line after a source was listed: the number of projects and,
// for a phone, how it was reached.
std::string ProjectsFoundStatus(const TFileSource& source, size_t count);

}  // namespace velmaro
