/*
 * Implements two ways of finding a registered program and the browser search built on them. The
 * lookups are a list of absolute PATH folders and the Windows "App Paths" keys, read through a
 * reader that can be swapped out. The search tries the user's choices, then the registered names,
 * then fixed paths. A hit counts only once IsExecutableFile confirms it, so a stale entry is
 * passed over and the search moves on.
 */
#include "exports/browser_locator.hpp"

#include <utility>

#include "common/file_io.hpp"
#include "common/text.hpp"
#include "platform/file_status.hpp"

namespace velmaro {

TSearchPathLookup::TSearchPathLookup(std::string_view searchPath) {
  size_t pos = 0;
  // Runs while pos <= size so a trailing empty piece is seen too: with "/usr/bin:" the second pass
  // starts at pos 9, finds no colon and yields an empty folder, which the check below drops.
  while (pos <= searchPath.size()) {
    size_t end = searchPath.find(':', pos);
    if (end == std::string_view::npos) end = searchPath.size();
    const std::string_view folder = searchPath.substr(pos, end - pos);
    if (!folder.empty() && folder.front() == '/') folders_.emplace_back(folder);
    pos = end + 1;
  }
}

bool TSearchPathLookup::FindAppPath(std::string_view exeName, std::string& fullPath) const {
  // A name with a separator is a path, not something PATH can register.
  if (exeName.empty() || exeName.find('/') != std::string_view::npos) return false;
  for (const std::string& folder : folders_) {
    std::string candidate = folder;
    // Only absolute, hence non-empty, folders were kept, so back() is valid; "/" stays "/",
    // "/usr/bin" gains a slash.
    if (candidate.back() != '/') candidate += '/';
    candidate += exeName;
    if (IsExecutableFile(candidate)) {
      fullPath = candidate;
      return true;
    }
  }
  return false;
}

TAppPathsLookup::TAppPathsLookup(TReadDefaultValue readDefaultValue) : readDefaultValue_(std::move(readDefaultValue)) {
  if (!readDefaultValue_)
    readDefaultValue_ = [](TRegistryRoot root, const std::string& key) { return ReadRegistryString(root, key, ""); };
}

bool TAppPathsLookup::FindAppPath(std::string_view exeName, std::string& fullPath) const {
  // A slash, backslash or colon would reach into a subkey or name a path, so such names are
  // refused before any key is built.
  if (exeName.empty() || exeName.find_first_of("/\\:") != std::string_view::npos) return false;
  const std::string key = std::string(kAppPathsKey) + std::string(exeName);
  for (const TRegistryRoot root : {TRegistryRoot::LocalMachine, TRegistryRoot::CurrentUser}) {
    const std::optional<std::string> value = readDefaultValue_(root, key);
    if (!value) continue;
    std::string_view path = TrimView(*value);
    // Some installers write the path in quotes, as on a command line.
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = TrimView(path.substr(1, path.size() - 2));
    if (!path.empty() && IsExecutableFile(std::string(path))) {
      fullPath = std::string(path);
      return true;
    }
  }
  return false;
}

bool IsExecutableFile(const std::string& path) {
  if (path.empty()) return false;
  return CanExecute(PathFromUtf8(path));
}

std::string LocateBrowser(const std::vector<std::string>& preferred, const TAppPathLookup& lookup,
                          const TBrowserCandidates& candidates) {
  std::string found;
  for (const std::string& p : preferred) {
    if (p.empty()) continue;
    // A name without the platform's path marks goes to the lookup, otherwise it is tested as a
    // file: on Linux "chromium" is looked up, "/opt/x/chrome" checked directly.
    if (p.find_first_of(candidates.PathMarks) == std::string::npos) {
      if (lookup.FindAppPath(p, found)) return found;
    } else if (IsExecutableFile(p)) {
      return p;
    }
  }
  for (const std::string& name : candidates.AppNames)
    if (lookup.FindAppPath(name, found)) return found;
  for (const std::string& path : candidates.FixedPaths)
    if (IsExecutableFile(path)) return path;
  return {};
}

}  // namespace velmaro
