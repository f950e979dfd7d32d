// Where browsers live on Windows: registered under "App Paths" by their
// executable names, Edge before Chrome, then the folders their installers use.
#include "exports/browser_locator.hpp"

namespace velmaro {

std::unique_ptr<TAppPathLookup> PlatformAppPathLookup() { return std::make_unique<TAppPathsLookup>(); }

const TBrowserCandidates& PlatformBrowserCandidates() {
  static const TBrowserCandidates candidates{{"msedge.exe", "chrome.exe"},
                                             {"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
                                              "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe",
                                              "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
                                              "C:\\Program Files (x86)\\Google\\Chrome\\Application\\chrome.exe"},
                                             "/\\:"};
  return candidates;
}

}  // namespace velmaro
