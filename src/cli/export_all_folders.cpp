#include "cli/export_all_folders.hpp"

#include <algorithm>
#include <exception>
#include <set>
#include <system_error>

#include "cli/listed_names.hpp"
#include "common/text.hpp"
#include "platform/file_status.hpp"
#include "platform/folder_listing.hpp"

namespace velmaro {

namespace {

// export-all's note in each project folder: the project the folder was last
// exported for, and the outputs written there, so that a later run that gives
// the folder to another project can take them away first.
constexpr std::string_view kFolderRecordName = ".velmaro-export";

}  // namespace

TFolderRecord ReadFolderRecord(const fs::path& folder) {
  TFolderRecord record;
  std::string text;
  try {
    text = ReadFileBytes(folder / PathFromUtf8(kFolderRecordName));
  } catch (const std::exception&) {
    return record;
  }
  record.Present = true;
  bool first = true;
  ForEachLine(text, [&](std::string_view line) {
    if (first)
      record.Project = UnescapeListedName(line);
    else if (!line.empty())
      record.Entries.push_back(UnescapeListedName(line));
    first = false;
  });
  return record;
}

void WriteFolderRecord(const fs::path& folder, const std::string& project, const std::string& stem) {
  std::vector<std::string> names;
  std::vector<TFolderListingEntry> entries;
  // Through the platform's listing: a project folder may lie deeper than the
  // classic Windows path limit.
  if (!stem.empty()) ListFolderEntries(folder, entries);
  for (TFolderListingEntry& entry : entries) {
    const std::string& name = entry.Name;
    if (name.size() > stem.size() && name.compare(0, stem.size(), stem) == 0 &&
        (name[stem.size()] == '.' || name[stem.size()] == '_'))
      names.push_back(std::move(entry.Name));
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return CompareNamePaths(a, b) < 0; });
  std::string text = EscapeListedName(project) + '\n';
  for (const std::string& name : names) text += EscapeListedName(name) + '\n';
  WriteFileAtomic(folder / PathFromUtf8(kFolderRecordName), text);
}

int RemoveOtherProjectsOutputs(const fs::path& folder, const TFolderRecord& record) {
  int removed = 0;
  for (const std::string& name : record.Entries) {
    if (name.empty() || name == "." || name == ".." || name.find_first_of(kPathSeparators) != std::string::npos ||
        name.find('/') != std::string::npos)
      continue;
    const fs::path entry = folder / PathFromUtf8(name);
    TFileStatus st;
    if (LinkStatus(entry, st)) continue;
    std::error_code ec;
    if (st.Kind == TFileKind::Regular)
      fs::remove(entry, ec);
    else if (st.Kind == TFileKind::Directory)
      fs::remove_all(entry, ec);  // removes links inside, never what they lead to
    else
      continue;
    if (!ec) ++removed;
  }
  return removed;
}

std::string ProjectFolderProblem(const fs::path& folder) {
  TFileStatus st;
  if (LinkStatus(folder, st)) {
    const std::error_code made = CreateFolder(folder, 0777);
    if (made && made != std::errc::file_exists)
      return "nem sikerült létrehozni a projekt mappáját: " + PathToUtf8(folder) + " (" + made.message() + ")";
    if (LinkStatus(folder, st)) return "nem sikerült létrehozni a projekt mappáját: " + PathToUtf8(folder);
  }
  if (st.Kind == TFileKind::SymbolicLink)
    return "a projekt mappájának helyén szimbolikus link áll, ezen keresztül a program nem ír: " + PathToUtf8(folder);
  if (st.Kind == TFileKind::Regular)
    return "a projekt mappájának helyén egy fájl áll, nem mappa: " + PathToUtf8(folder);
  if (st.Kind != TFileKind::Directory) return "a projekt mappájának helyén nem mappa áll: " + PathToUtf8(folder);
  std::vector<TFolderListingEntry> entries;
  ListFolderEntries(folder, entries);
  for (const TFolderListingEntry& entry : entries)
    if (entry.Kind == TFileKind::SymbolicLink)
      return "a projekt mappájában szimbolikus link áll, ezen keresztül a program nem ír: " +
             PathToUtf8(folder / PathFromUtf8(entry.Name));
  return {};
}

std::vector<std::string> ProjectFolderNames(const std::vector<std::string>& displayNames) {
  std::vector<size_t> order(displayNames.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return CompareNamePaths(displayNames[a], displayNames[b]) < 0; });
  std::vector<std::string> base(displayNames.size()), folders(displayNames.size());
  for (size_t i = 0; i < base.size(); ++i) base[i] = FitFileNameStem(SafeFileNameComponent(displayNames[i]), 8);
  std::set<std::u16string> taken;  // as Windows compares names
  // Names that are folder names as they are come first: a project never
  // loses its own name to another's made-safe one ("a_b" keeps "a_b" beside "a:b").
  for (size_t i : order)
    if (base[i] == displayNames[i] && taken.insert(FileNameKey(base[i])).second) folders[i] = base[i];
  for (size_t i : order) {
    if (!folders[i].empty()) continue;
    std::string name = base[i].empty() ? std::string("_") : base[i];
    for (int n = 2; !taken.insert(FileNameKey(name)).second; ++n) name = base[i] + " (" + IntToStr(n) + ")";
    folders[i] = name;
  }
  return folders;
}

}  // namespace velmaro
