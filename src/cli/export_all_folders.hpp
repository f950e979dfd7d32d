#pragma once
// export-all's project folders: their names, made from the project names
// alone, the note each keeps of the project it holds, and the checks that
// keep every write inside the export folder.
#include <string>
#include <vector>

#include "common/file_io.hpp"

namespace velmaro {

// The folder names export-all gives projects with these DisplayNames, one
// for each, in the same order. A name depends on the names alone, never on
// the projects' times or the order they are listed in: the name made safe
// for a file name (shortened when too long), a name that needs no change
// keeping it first, then " (2)", " (3)", ... in the projects' name order when
// names come out alike as Windows compares file names (CompareFileNames:
// "ÁRPÁD" and "árpád" are one name there).
std::vector<std::string> ProjectFolderNames(const std::vector<std::string>& displayNames);

// The note (".velmaro-export") in a project folder.
struct TFolderRecord {
  bool Present = false;
  std::string Project;               // DisplayName
  std::vector<std::string> Entries;  // names of the outputs in the folder
};

// The folder's note; not Present when it has none that can be read.
TFolderRecord ReadFolderRecord(const fs::path& folder);
// Notes `project` as the folder's project, with the outputs of its export:
// the entries named with the export's file stem (documents, drawings,
// archives, photos, Shapefiles); none when `stem` is empty. Throws when the
// note cannot be written.
void WriteFolderRecord(const fs::path& folder, const std::string& project, const std::string& stem);
// Takes away the outputs that an earlier run wrote into `folder` for another
// project: regular files and plain folders named in its record (a link is
// never followed). Returns how many were removed.
int RemoveOtherProjectsOutputs(const fs::path& folder, const TFolderRecord& record);
// Why the place `folder` cannot take a project's outputs, or empty: it must
// be a plain folder (made when missing) with no link in it, so that nothing
// is written through a link to somewhere outside the export folder.
std::string ProjectFolderProblem(const fs::path& folder);

}  // namespace velmaro
