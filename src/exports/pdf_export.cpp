#include "exports/pdf_export.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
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
                                "--mute-audio"};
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

bool ConvertHtmlToPdf(const std::string& htmlPath, const std::string& pdfPath, std::string& error,
                      const TPdfConvertOptions& options) {
  error.clear();
  std::string browser = options.BrowserPath;
  if (browser.empty()) browser = options.FindBrowser ? options.FindBrowser() : FindPdfBrowser();
  if (browser.empty()) {
    error = std::string(kPdfErrNoBrowser);
    return false;
  }

  // A PDF from an earlier export must never pass for this one's result.
  std::error_code ec;
  fs::remove(PathFromUtf8(pdfPath), ec);
  const TFileStamp before = StampOf(pdfPath);

  // Only a document is printed: given a folder (or an empty path, which means
  // the current folder) the browser would print its file listing as the PDF.
  if (!FileExists(PathFromUtf8(htmlPath))) {
    error = PdfErrNoOutput(pdfPath);
    return false;
  }

  std::error_code sizeError;
  uint64_t htmlBytes = fs::file_size(PathFromUtf8(htmlPath), sizeError);
  if (sizeError) htmlBytes = 0;

  TProfileFolder profile(options.ProfileDir);
  const std::string pageUrl = FileUrlFromPath(AbsolutePath(htmlPath));

  TChildProcess process;
  std::string startError;
  if (!process.Start(browser, PdfBrowserArguments(profile.Path(), pdfPath, pageUrl, RunningAsRoot()), startError)) {
    error = PdfErrStartFailed(browser, startError);
    return false;
  }

  const auto poll = std::max(options.PollInterval, std::chrono::milliseconds(1));
  const std::chrono::milliseconds limit = PdfTimeLimit(htmlBytes, options);
  std::chrono::milliseconds counted{0};
  while (process.Running() && counted < limit) {
    std::this_thread::sleep_for(poll);
    counted += poll;
  }
  if (process.Running()) {
    process.Kill();
    // Whatever the killed browser left there is not a finished document.
    const TFileStamp after = StampOf(pdfPath);
    if (after.Exists && !SameStamp(before, after)) fs::remove(PathFromUtf8(pdfPath), ec);
    error = std::string(kPdfErrTimeout);
    return false;
  }

  const TFileStamp after = StampOf(pdfPath);
  if (after.Exists && !SameStamp(before, after)) return true;
  error = PdfErrNoOutput(pdfPath);
  return false;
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
  const size_t dot = LastExtensionDot(savedPath);
  const std::string ext = dot == std::string::npos ? std::string() : ToLowerAscii(savedPath.substr(dot));
  if (ext != ".html" && ext != ".htm") return std::string(kPdfErrNotHtml);
  std::string error;
  ConvertHtmlToPdf(savedPath, PdfPathFor(savedPath), error, options);
  return error;
}

std::string MakePdfIfRequested(const std::string& savedPath, bool pdfRequested) {
  return MakePdfIfRequested(savedPath, pdfRequested, TPdfConvertOptions{});
}

}  // namespace velmaro
