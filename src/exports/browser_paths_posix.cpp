// Where browsers live on Linux: found through PATH by their command names,
// then at the places their packages install to.
#include <cstdlib>

#include "exports/browser_locator.hpp"

namespace velmaro {

std::unique_ptr<TAppPathLookup> PlatformAppPathLookup() {
  const char* path = std::getenv("PATH");
  return std::make_unique<TSearchPathLookup>(path ? std::string_view(path) : std::string_view());
}

const TBrowserCandidates& PlatformBrowserCandidates() {
  static const TBrowserCandidates candidates{
      // The headless shell builds first: made for printing and screenshots,
      // they start in a fraction of a full browser's time.
      {"chromium-headless-shell", "chrome-headless-shell", "microsoft-edge", "google-chrome", "chromium",
       "chromium-browser"},
      {"/usr/bin/chromium-headless-shell", "/opt/microsoft/msedge/msedge", "/usr/bin/microsoft-edge",
       "/opt/google/chrome/chrome", "/usr/bin/google-chrome", "/usr/bin/chromium", "/snap/bin/chromium"},
      "/"};
  return candidates;
}

}  // namespace velmaro
