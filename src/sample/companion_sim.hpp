#pragma once
// A stand-in for the companion sharing app "Velmaro Mérés Megosztó": serves a
// controller's root folder on 127.0.0.1 with the app's three requests
//   GET /info             {"brandFolder": ..., "brandDisplayName": ...}
//   GET /list?path=P      [{"name","isDir","size","mtime"}, ...] or 404
//   GET /file?path=P      the file's bytes, header X-Mtime (ms since 1970 UTC), or 404
// so that the WiFi path can be tried and tested without a phone. Tests start it
// in-process on a free port and may put their own replies in place of its
// answers to play a broken or hostile phone.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmaro {

struct TCompanionSimOptions {
  std::filesystem::path Folder;  // the served root folder
  std::string BrandFolder;       // empty: the served folder's own name
  std::string BrandDisplayName;  // empty: BrandFolder
  uint16_t Port = 8765;          // 0: any free port
};

// A reply put in place of the simulator's own.
struct TSimReply {
  int Status = 200;
  std::string Body;
  std::string ContentType = "application/json";
  std::vector<std::pair<std::string, std::string>> Headers;
  // When > 0 the body is this many filler bytes, sent in chunks without a
  // length (Body is ignored): a huge or, for practical purposes, endless reply.
  uint64_t FillerBytes = 0;
};

// route is "/info", "/list" or "/file"; path the decoded "path" parameter.
// nullopt lets the simulator answer as usual.
using TSimOverride = std::function<std::optional<TSimReply>(const std::string& route, const std::string& path)>;

class TCompanionSim {
 public:
  explicit TCompanionSim(TCompanionSimOptions options);
  ~TCompanionSim();  // stops
  TCompanionSim(const TCompanionSim&) = delete;
  TCompanionSim& operator=(const TCompanionSim&) = delete;

  // Set before Start.
  void SetOverride(TSimOverride override);

  // Binds 127.0.0.1 and serves on background threads. False when the port
  // cannot be bound or the folder is not a directory.
  bool Start();
  void Stop();

  uint16_t Port() const;
  std::string Host() const { return "127.0.0.1"; }
  std::string BaseUrl() const;
  // The requests answered so far, as route + "?" + decoded path.
  std::vector<std::string> Requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The folder to serve for FOLDER given on the command line: FOLDER itself when
// it looks like a controller root (it holds "Project" or "Config"), else its
// only sub-folder that does (so "examples" serves "examples/SingularPad").
std::filesystem::path CompanionSimRoot(const std::filesystem::path& folder);

inline constexpr int kCompanionSimExitOk = 0;
inline constexpr int kCompanionSimExitFailed = 1;
inline constexpr int kCompanionSimExitUsage = 2;

std::string CompanionSimUsageText();

// Parses `velmaro-companion-sim FOLDER [--port N] [--brand-folder X]
// [--brand-name Y]`. On a usage error writes the problem and the usage text to
// `err` and gives nullopt with `exitCode` set; --help writes the usage to `out`.
std::optional<TCompanionSimOptions> ParseCompanionSimArgs(const std::vector<std::string>& args, std::ostream& out,
                                                          std::ostream& err, int& exitCode);

}  // namespace velmaro
