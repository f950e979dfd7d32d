#pragma once
// PDF copies of saved HTML documents. The program renders no PDF itself: an
// installed Chromium-based browser (Edge, Chrome or Chromium) is run headless
// with its print-to-PDF switch, waited for with a time limit, and the PDF file
// appearing is the only sign of success. Every failure comes back as a
// Hungarian error text for the export to show; nothing here throws for a
// failed conversion.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmaro {

// Environment variable naming the browser to use before any lookup (a path,
// or a program name looked up on PATH).
inline constexpr const char* kPdfBrowserEnvVar = "VELMARO_PDF_BROWSER";

// Browser profile folder below the user's temporary folder, shared by every
// conversion and kept between them.
inline constexpr std::string_view kPdfProfileFolderName = "Velmaro_Survey_Report_PdfExport";

inline constexpr std::string_view kPdfErrNotHtml =
    "A sablon {{#MAKEPDF}} jelölőt tartalmaz, de a kimenet nem HTML (.html/.htm) - a PDF-előállítás kimaradt.";
inline constexpr std::string_view kPdfErrNoBrowser =
    "Nem található telepített Microsoft Edge vagy Google Chrome a gépen - a PDF-előállításhoz ezek egyike "
    "szükséges.";
inline constexpr std::string_view kPdfErrTimeout = "A böngésző nem fejezte be a PDF-előállítást időben (időtúllépés).";

// "Nem sikerült elindítani a böngészőt (<browser>): <system message>"
std::string PdfErrStartFailed(std::string_view browserPath, std::string_view message);
// "A böngésző PDF-konvertálása nem hozott létre kimeneti fájlt (<pdf path>)."
std::string PdfErrNoOutput(std::string_view pdfPath);

struct TPdfConvertOptions {
  // The browser to run as is. Empty: FindBrowser chooses.
  std::string BrowserPath;
  // The lookup used when BrowserPath is empty. Empty: FindPdfBrowser().
  std::function<std::string()> FindBrowser;
  // How long the browser may run: Timeout, and TimeoutPerMegabyte more for
  // each megabyte (10^6 bytes) of the HTML document, as a long document keeps
  // the browser laying out and printing for minutes (about 25 s per megabyte
  // for the A4 field book on a quiet two-core machine as a tagged PDF, half
  // of that or less untagged; the share leaves room for a computer three
  // times slower, and for the two documents' browsers sharing it). A browser
  // that hangs is still killed when its time is up. How often it is asked
  // whether it has ended: the wait counts its sleeps, so at most
  // limit / PollInterval polls are made.
  std::chrono::milliseconds Timeout{30000};
  std::chrono::milliseconds TimeoutPerMegabyte{75000};
  std::chrono::milliseconds PollInterval{200};
  // Browser profile folder. Empty: kPdfProfileFolderName in the temporary
  // folder (TEMP, else TMP, else the system's). Either way the folder is made
  // private to this user (mode 0700); one that is a symlink or belongs to
  // another user is not used, a throwaway private folder is used instead.
  std::string ProfileDir;
};

// The time the browser gets for an HTML document of `htmlBytes` bytes.
std::chrono::milliseconds PdfTimeLimit(uint64_t htmlBytes, const TPdfConvertOptions& options);

// The browser for PDF copies: `configuredBrowser` when it names one, then the
// environment variable kPdfBrowserEnvVar, then the platform's candidates:
// on Linux the headless shell builds of Chromium, "microsoft-edge",
// "google-chrome", "chromium" and "chromium-browser" on PATH, then the fixed
// install locations; on Windows Edge and Chrome. Empty when there is none.
std::string FindPdfBrowser();
std::string FindPdfBrowser(std::string_view configuredBrowser);

// Prints the HTML file as `pdfPath` through the browser. A file already at
// `pdfPath` is deleted first, and one that cannot be deleted only counts when
// the browser has written it anew. On success returns true with `error`
// empty; otherwise false with the Hungarian reason. An HTML path that names
// no file gives the missing-output error without starting the browser. The
// HTML file is never changed. Blocks the calling thread until the browser ends or the time-out
// kills it.
bool ConvertHtmlToPdf(const std::string& htmlPath, const std::string& pdfPath, std::string& error);
bool ConvertHtmlToPdf(const std::string& htmlPath, const std::string& pdfPath, std::string& error,
                      const TPdfConvertOptions& options);

// One document of ConvertHtmlToPdfs: what to print where, and how it went
// (Ok, or the Hungarian reason in Error, as ConvertHtmlToPdf gives them).
struct TPdfJob {
  std::string HtmlPath;
  std::string PdfPath;
  bool Ok = false;
  std::string Error;
};

// Prints every document at the same time, each by a browser process of its
// own, and returns when all have ended or been killed at their own time
// limits; one browser failing or hanging does not touch the others. Each
// browser has a profile folder of its own (two browsers on one profile would
// hand the second document to the first process): the first job uses the
// options' folder, job n (from 2) the same path with "_n" appended; each is
// made private, or replaced, by the same rules as the shared one.
void ConvertHtmlToPdfs(std::vector<TPdfJob>& jobs, const TPdfConvertOptions& options);

// The export's PDF step for one saved document: nothing when no PDF was
// requested; an error unless the document's extension is ".html" or ".htm"
// (any letter case); else the PDF copy beside it (PdfPathFor). Returns the
// error text, empty on success or when nothing was requested.
std::string MakePdfIfRequested(const std::string& savedPath, bool pdfRequested);
std::string MakePdfIfRequested(const std::string& savedPath, bool pdfRequested, const TPdfConvertOptions& options);
// The same for several saved documents, all requested, converted at the same
// time (ConvertHtmlToPdfs); the error text of each, in their order.
std::vector<std::string> MakePdfsIfRequested(const std::vector<std::string>& savedPaths,
                                             const TPdfConvertOptions& options);

// The saved path with its last extension replaced by ".pdf":
// ".../Tarnok2023.mjk.html" gives ".../Tarnok2023.mjk.pdf".
std::string PdfPathFor(const std::string& savedPath);

// A "file://" address for an absolute path. Every byte other than ASCII
// letters, digits, "-", ".", "_", "~" and "/" is percent-encoded, so blanks,
// accented letters, "#", "?" and "%" in folder or file names still lead the
// browser to the very file. A Windows path ("C:\..." or "\\server\share\...")
// gets forward slashes, its drive letter and colon as they are after
// "file:///", or its server as the host.
std::string FileUrlFromPath(std::string_view absolutePath);

// The browser's arguments (after the program name), each a whole argument:
// "--headless", "--disable-gpu", "--no-margins", "--no-pdf-header-footer",
// "--user-data-dir=" + profile, "--print-to-pdf=" + PDF path, then switches
// that keep the browser off the network and out of first-run work and
// "--disable-pdf-tagging" (an untagged PDF: the same pages, made without the
// accessibility structure that takes longer than the pages themselves), then
// "--no-sandbox" when `asRoot` (the browser refuses to start as root
// otherwise), and the page address last.
std::vector<std::string> PdfBrowserArguments(const std::string& profileDir, const std::string& pdfPath,
                                             const std::string& pageUrl, bool asRoot);

}  // namespace velmaro
