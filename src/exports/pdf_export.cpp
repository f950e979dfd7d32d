#include "exports/pdf_export.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include "common/file_io.hpp"
#include "common/text.hpp"
#include "exports/browser_locator.hpp"
#include "platform/child_process.hpp"
#include "platform/file_status.hpp"
#include "platform/private_folder.hpp"

namespace velmaro {

namespace {

std::string EnvValue(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Makes `dir` a folder only this user can enter. A folder of that name that
// is a symlink or belongs to someone else is refused: in a shared temporary
// folder anyone could have made it first, and the browser would then write
// its profile where another user can read or replace it.
bool MakeProfileFolder(const std::string& dir) {
  std::error_code ec;
  const fs::path p = PathFromUtf8(dir);
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  return MakePrivateFolder(p).Ok();
}

// The profile folder of one conversion; a throwaway one is removed when done.
class TProfileFolder {
 public:
  explicit TProfileFolder(const std::string& wanted) {
    path_ = wanted.empty() ? PathToUtf8(TempBase() / PathFromUtf8(kPdfProfileFolderName)) : wanted;
    if (MakeProfileFolder(path_)) return;
    std::string prefix = path_;
    prefix = std::string(WithoutTrailingSeparators(prefix));
    fs::path made;
    if (MakeUniquePrivateFolder(PathFromUtf8(prefix + "-"), made)) {
      path_ = PathToUtf8(made);
      throwaway_ = true;
    }
    // Otherwise the browser gets the wanted path and decides for itself; the
    // conversion then fails through the missing PDF, as it would anyway.
  }
  ~TProfileFolder() {
    if (!throwaway_) return;
    std::error_code ec;
    fs::remove_all(PathFromUtf8(path_), ec);
  }
  TProfileFolder(const TProfileFolder&) = delete;
  TProfileFolder& operator=(const TProfileFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  bool throwaway_ = false;
};

// Identity of a file at one moment, to tell a file rewritten by the browser
// from one left over by an earlier export.
struct TFileStamp {
  bool Exists = false;
  TFileIdentity Identity;
  uint64_t Size = 0;
  TFileTime MTime;
  friend bool operator==(const TFileStamp&, const TFileStamp&) = default;
};

TFileStamp StampOf(const std::string& path) {
  TFileStamp s;
  TFileStatus st;
  if (!FollowedStatus(PathFromUtf8(path), st) && st.Kind == TFileKind::Regular) {
    s.Exists = true;
    s.Identity = st.Identity;
    s.Size = st.Size;
    s.MTime = st.ModifiedTime;
  }
  return s;
}

bool SameStamp(const TFileStamp& a, const TFileStamp& b) { return a == b; }

std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  fs::path abs = fs::absolute(PathFromUtf8(path), ec);
  if (ec) return path;
  return PathToUtf8(abs.lexically_normal());
}

// Position of the last extension's dot in the file name part, or npos.
size_t LastExtensionDot(std::string_view path) {
  const size_t slash = path.find_last_of(kPathSeparators);
  const size_t dot = path.find_last_of('.');
  if (dot == std::string_view::npos) return dot;
  if (slash != std::string_view::npos && dot < slash) return std::string_view::npos;
  return dot;
}

// Whether the file's last extension is ".html" or ".htm", in any letter case.
bool IsHtmlPath(const std::string& path) {
  const size_t dot = LastExtensionDot(path);
  const std::string ext = dot == std::string::npos ? std::string() : ToLowerAscii(path.substr(dot));
  return ext == ".html" || ext == ".htm";
}

}  // namespace

std::string PdfErrStartFailed(std::string_view browserPath, std::string_view message) {
  std::string s = "Nem sikerült elindítani a böngészőt (";
  s += browserPath;
  s += "): ";
  s += message;
  return s;
}

std::string PdfErrNoOutput(std::string_view pdfPath) {
  std::string s = "A böngésző PDF-konvertálása nem hozott létre kimeneti fájlt (";
  s += pdfPath;
  s += ").";
  return s;
}

std::string FindPdfBrowser(std::string_view configuredBrowser) {
  const std::vector<std::string> preferred{std::string(configuredBrowser), EnvValue(kPdfBrowserEnvVar)};
  return LocateBrowser(preferred, *PlatformAppPathLookup(), PlatformBrowserCandidates());
}

std::string FindPdfBrowser() { return FindPdfBrowser(std::string_view()); }

std::string FileUrlFromPath(std::string_view absolutePath) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  std::string url = "file://";
  url.reserve(url.size() + absolutePath.size() * 3);
  // A Windows path: its backslashes separate folders, a drive keeps its colon
  // ("C:\a b" gives "file:///C:/a%20b") and a share names the host
  // ("\\server\share\x" gives "file://server/share/x"). Absolute POSIX
  // paths start with "/", where a backslash is an ordinary character.
  bool windows = false;
  std::string_view rest = absolutePath;
  if (rest.size() >= 2 && letter(rest[0]) && rest[1] == ':' &&
      (rest.size() == 2 || rest[2] == '\\' || rest[2] == '/')) {
    url += '/';
    url += rest.substr(0, 2);
    rest.remove_prefix(2);
    windows = true;
  } else if (rest.size() > 2 && rest[0] == '\\' && rest[1] == '\\') {
    rest.remove_prefix(2);
    windows = true;
  }
  for (char ch : rest) {
    if (windows && ch == '\\') ch = '/';
    const auto c = static_cast<unsigned char>(ch);
    const bool keep = letter(ch) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (keep) {
      url += ch;
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 0x0F];
    }
  }
  return url;
}

std::vector<std::string> PdfBrowserArguments(const std::string& profileDir, const std::string& pdfPath,
                                             const std::string& pageUrl, bool asRoot) {
  std::vector<std::string> args{"--headless", "--disable-gpu", "--no-margins", "--no-pdf-header-footer",
                                "--user-data-dir=" + profileDir, "--print-to-pdf=" + pdfPath,
                                // A print job needs no updates, sync, metrics or first-run pages;
                                // without these a fresh profile reaches out to the network.
                                "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
                                "--disable-component-update", "--disable-sync", "--disable-default-apps",
                                "--disable-extensions", "--disable-breakpad", "--metrics-recording-only",
                                "--mute-audio",
                                // A tagged PDF (the structure tree for screen readers) took the
                                // browser more time than the pages themselves: about twice the
                                // time of an untagged one for a field book of 1,000 points, and
                                // the share grows with the document. The pages look the same.
                                "--disable-pdf-tagging"};
  if (asRoot) args.emplace_back("--no-sandbox");
  args.push_back(pageUrl);
  return args;
}

std::chrono::milliseconds PdfTimeLimit(uint64_t htmlBytes, const TPdfConvertOptions& options) {
  // In floating point: a share times a size cannot overflow, and a day is
  // more than any document needs.
  constexpr double kMaxMs = 24.0 * 3600 * 1000;
  const double ms = static_cast<double>(options.Timeout.count()) +
                    static_cast<double>(options.TimeoutPerMegabyte.count()) * (static_cast<double>(htmlBytes) / 1e6);
  return std::chrono::milliseconds(static_cast<int64_t>(std::clamp(ms, 0.0, kMaxMs)));
}

namespace {

// The profile folder wanted for the `index`-th of several browsers running at
// once: the options' folder (or the shared one) for the first, that path with
// "_<index + 1>" for the others. The suffix differs from the "-" of the
// throwaway folders, so a wanted folder never takes one of their names.
std::string WantedProfileFolder(const std::string& configured, size_t index) {
  std::string path = configured.empty() ? PathToUtf8(TempBase() / PathFromUtf8(kPdfProfileFolderName)) : configured;
  if (index == 0) return path;
  path = std::string(WithoutTrailingSeparators(path));
  return path + "_" + std::to_string(index + 1);
}

// One browser printing one document: Start runs it, the caller polls
// Running, and Finish (after it ended) or TimeOut (to end it) gives the result.
class TBrowserPrint {
 public:
  explicit TBrowserPrint(TPdfJob& job) : job_(job) {}
  TBrowserPrint(const TBrowserPrint&) = delete;
  TBrowserPrint& operator=(const TBrowserPrint&) = delete;

  // False, with the job's error set, when there is nothing to wait for.
  bool Start(const std::string& browser, const std::string& wantedProfile, const TPdfConvertOptions& options) {
    const std::string& htmlPath = job_.HtmlPath;
    const std::string& pdfPath = job_.PdfPath;
    // A PDF from an earlier export must never pass for this one's result.
    std::error_code ec;
    fs::remove(PathFromUtf8(pdfPath), ec);
    before_ = StampOf(pdfPath);

    // Only a document is printed: given a folder (or an empty path, which means
    // the current folder) the browser would print its file listing as the PDF.
    if (!FileExists(PathFromUtf8(htmlPath))) return Fail(PdfErrNoOutput(pdfPath));

    std::error_code sizeError;
    uint64_t htmlBytes = fs::file_size(PathFromUtf8(htmlPath), sizeError);
    if (sizeError) htmlBytes = 0;
    limit_ = PdfTimeLimit(htmlBytes, options);

    profile_ = std::make_unique<TProfileFolder>(wantedProfile);
    const std::string pageUrl = FileUrlFromPath(AbsolutePath(htmlPath));
    std::string startError;
    if (!process_.Start(browser, PdfBrowserArguments(profile_->Path(), pdfPath, pageUrl, RunningAsRoot()), startError))
      return Fail(PdfErrStartFailed(browser, startError));
    return true;
  }

  bool Running() { return process_.Running(); }
  std::chrono::milliseconds Limit() const { return limit_; }

  void TimeOut() {
    process_.Kill();
    // Whatever the killed browser left there is not a finished document.
    const TFileStamp after = StampOf(job_.PdfPath);
    std::error_code ec;
    if (after.Exists && !SameStamp(before_, after)) fs::remove(PathFromUtf8(job_.PdfPath), ec);
    Fail(std::string(kPdfErrTimeout));
  }

  void Finish() {
    const TFileStamp after = StampOf(job_.PdfPath);
    if (after.Exists && !SameStamp(before_, after)) {
      job_.Ok = true;
      job_.Error.clear();
      return;
    }
    Fail(PdfErrNoOutput(job_.PdfPath));
  }

 private:
  bool Fail(std::string error) {
    job_.Ok = false;
    job_.Error = std::move(error);
    return false;
  }

  TPdfJob& job_;
  TFileStamp before_;
  std::chrono::milliseconds limit_{0};
  // Declared before the process, so the browser is gone before its profile
  // folder is removed.
  std::unique_ptr<TProfileFolder> profile_;
  TChildProcess process_;
};

}  // namespace

void ConvertHtmlToPdfs(std::vector<TPdfJob>& jobs, const TPdfConvertOptions& options) {
  for (TPdfJob& job : jobs) {
    job.Ok = false;
    job.Error.clear();
  }
  if (jobs.empty()) return;
  std::string browser = options.BrowserPath;
  if (browser.empty()) browser = options.FindBrowser ? options.FindBrowser() : FindPdfBrowser();
  if (browser.empty()) {
    for (TPdfJob& job : jobs) job.Error = std::string(kPdfErrNoBrowser);
    return;
  }

  std::vector<std::unique_ptr<TBrowserPrint>> prints;
  std::vector<TBrowserPrint*> waiting;
  for (size_t i = 0; i < jobs.size(); ++i) {
    prints.push_back(std::make_unique<TBrowserPrint>(jobs[i]));
    if (prints.back()->Start(browser, WantedProfileFolder(options.ProfileDir, i), options))
      waiting.push_back(prints.back().get());
  }

  // One clock for all: the wait counts its sleeps, so each browser is asked at
  // most limit / PollInterval times, and each is killed at its own limit.
  const auto poll = std::max(options.PollInterval, std::chrono::milliseconds(1));
  std::chrono::milliseconds counted{0};
  while (!waiting.empty()) {
    std::erase_if(waiting, [&](TBrowserPrint* print) {
      if (print->Running()) {
        if (counted < print->Limit()) return false;
        print->TimeOut();
        return true;
      }
      print->Finish();
      return true;
    });
    if (waiting.empty()) break;
    std::this_thread::sleep_for(poll);
    counted += poll;
  }
}

bool ConvertHtmlToPdf(const std::string& htmlPath, const std::string& pdfPath, std::string& error,
                      const TPdfConvertOptions& options) {
  std::vector<TPdfJob> jobs(1);
  jobs[0].HtmlPath = htmlPath;
  jobs[0].PdfPath = pdfPath;
  ConvertHtmlToPdfs(jobs, options);
  error = jobs[0].Error;
  return jobs[0].Ok;
}

bool ConvertHtmlToPdf(const std::string& htmlPath, const std::string& pdfPath, std::string& error) {
  return ConvertHtmlToPdf(htmlPath, pdfPath, error, TPdfConvertOptions{});
}

std::string PdfPathFor(const std::string& savedPath) {
  const size_t dot = LastExtensionDot(savedPath);
  return (dot == std::string::npos ? savedPath : savedPath.substr(0, dot)) + ".pdf";
}

std::string MakePdfIfRequested(const std::string& savedPath, bool pdfRequested, const TPdfConvertOptions& options) {
  if (!pdfRequested) return {};
  if (!IsHtmlPath(savedPath)) return std::string(kPdfErrNotHtml);
  std::string error;
  ConvertHtmlToPdf(savedPath, PdfPathFor(savedPath), error, options);
  return error;
}

std::vector<std::string> MakePdfsIfRequested(const std::vector<std::string>& savedPaths,
                                             const TPdfConvertOptions& options) {
  std::vector<std::string> errors(savedPaths.size());
  std::vector<TPdfJob> jobs;
  std::vector<size_t> jobOf;
  for (size_t i = 0; i < savedPaths.size(); ++i) {
    if (!IsHtmlPath(savedPaths[i])) {
      errors[i] = std::string(kPdfErrNotHtml);
      continue;
    }
    jobs.push_back(TPdfJob{savedPaths[i], PdfPathFor(savedPaths[i]), false, {}});
    jobOf.push_back(i);
  }
  ConvertHtmlToPdfs(jobs, options);
  for (size_t j = 0; j < jobs.size(); ++j) errors[jobOf[j]] = jobs[j].Error;
  return errors;
}

std::string MakePdfIfRequested(const std::string& savedPath, bool pdfRequested) {
  return MakePdfIfRequested(savedPath, pdfRequested, TPdfConvertOptions{});
}

}  // namespace velmaro
