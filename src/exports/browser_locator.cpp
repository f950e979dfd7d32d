#include "exports/browser_locator.hpp"

#include <cstdlib>

#include "common/file_io.hpp"
#include "platform/file_status.hpp"

namespace velmaro {

TSearchPathLookup::TSearchPathLookup(std::string_view searchPath) {
  size_t pos = 0;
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
    if (candidate.back() != '/') candidate += '/';
    candidate += exeName;
    if (IsExecutableFile(candidate)) {
      fullPath = candidate;
      return true;
    }
  }
  return false;
}

std::unique_ptr<TAppPathLookup> PlatformAppPathLookup() {
  const char* path = std::getenv("PATH");
  return std::make_unique<TSearchPathLookup>(path ? std::string_view(path) : std::string_view());
}

const TBrowserCandidates& PlatformBrowserCandidates() {
  static const TBrowserCandidates candidates{
      {"microsoft-edge", "google-chrome", "chromium", "chromium-browser"},
      {"/opt/microsoft/msedge/msedge", "/usr/bin/microsoft-edge", "/opt/google/chrome/chrome",
       "/usr/bin/google-chrome", "/usr/bin/chromium", "/snap/bin/chromium"}};
  return candidates;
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
    if (p.find('/') == std::string::npos) {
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
