#pragma once
// Finding an installed Chromium-based browser (Microsoft Edge, Google Chrome,
// Chromium) that can print a saved HTML document as PDF. The order is always:
// a browser the user named, then the programs registered under the browsers'
// executable names, then a short list of fixed install locations; Edge before
// Chrome before Chromium.
//
// How programs are registered differs by platform: Windows keeps them under
// the "App Paths" registry key, Linux finds them through the folders of PATH.
// Both sit behind TAppPathLookup, with a table of names and fixed locations
// per platform (browser_paths_windows.cpp, browser_paths_posix.cpp).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.hpp"

namespace velmaro {

// Where the platform registers installed programs by executable name.
class TAppPathLookup {
 public:
  virtual ~TAppPathLookup() = default;
  // Full path of the program registered as `exeName`; found only when an
  // executable file exists there.
  virtual bool FindAppPath(std::string_view exeName, std::string& fullPath) const = 0;
};

// The folders of a PATH-style list, separated by ":", in order. Empty and
// relative entries are skipped: a browser must never be picked up from
// whatever folder the program happens to run in.
class TSearchPathLookup final : public TAppPathLookup {
 public:
  explicit TSearchPathLookup(std::string_view searchPath);
  bool FindAppPath(std::string_view exeName, std::string& fullPath) const override;
  const std::vector<std::string>& Folders() const { return folders_; }

 private:
  std::vector<std::string> folders_;
};

// The key below which Windows installers register programs by executable
// name; the program's full path is the key's default value.
inline constexpr std::string_view kAppPathsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// The "App Paths" registrations: the machine-wide key, then the user's own (a
// browser installed for one user only registers there). A registered path is
// taken only when an executable file exists there; quotes around it are
// dropped. A name with a path separator or a drive is no executable name.
class TAppPathsLookup final : public TAppPathLookup {
 public:
  // Reads the default string value of a key; the registry unless a test
  // hands in another.
  using TReadDefaultValue = std::function<std::optional<std::string>(TRegistryRoot root, const std::string& key)>;
  explicit TAppPathsLookup(TReadDefaultValue readDefaultValue = nullptr);
  bool FindAppPath(std::string_view exeName, std::string& fullPath) const override;

 private:
  TReadDefaultValue readDefaultValue_;
};

// The platform's lookup: the "App Paths" registry keys on Windows, PATH of
// this process elsewhere.
std::unique_ptr<TAppPathLookup> PlatformAppPathLookup();

// Executable names asked of the lookup and fixed locations tried after it,
// each in order.
struct TBrowserCandidates {
  std::vector<std::string> AppNames;
  std::vector<std::string> FixedPaths;
  // Characters that make a browser the user named a path rather than a name
  // to look up ("\\" and ":" as well on Windows).
  std::string PathMarks = "/";
};
const TBrowserCandidates& PlatformBrowserCandidates();

// An existing regular file (symlinks followed) that this user may execute.
bool IsExecutableFile(const std::string& path);

// The first usable browser: each of `preferred` in order (a path, or a bare
// name looked up like the app names; empty entries and entries naming no
// executable file are passed over), then the app names through `lookup`, then
// the fixed paths. Empty when none is found.
std::string LocateBrowser(const std::vector<std::string>& preferred, const TAppPathLookup& lookup,
                          const TBrowserCandidates& candidates);

}  // namespace velmaro
