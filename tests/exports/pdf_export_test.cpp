/*
 * Exercises the HTML-to-PDF export from its name and argument helpers (PdfPathFor,
 * FileUrlFromPath, PdfBrowserArguments) through ConvertHtmlToPdf, which runs scripted browsers
 * written into a temporary folder, to the size-based time limit and the export-level
 * MakePdfIfRequested and MakePdfsIfRequested. The PdfConversion fixture redirects TEMP so the
 * shared browser profile folder lands where the test can inspect its permissions. The scripted
 * browsers leave their arguments in files that the tests read back. POSIX and Windows builds check
 * the same behaviour with platform-specific permission, link and process-tree checks, and a final
 * test uses an installed browser when one is found.
 */
#include "exports/pdf_export.hpp"

#include <gtest/gtest.h>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include "exports/browser_locator.hpp"
#include "exports/pdf_test_support.hpp"
#include "platform/child_process.hpp"
#include "support/temp_dir.hpp"
#ifdef _WIN32
#include "platform/win32/wide_text.hpp"
#endif

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReadLines;
using test::TempDir;

// Linear membership test over an argument list; where argument order matters it is checked
// separately.
bool Contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

#ifndef _WIN32
// Uses lstat so a symbolic link reports its own mode rather than its target's. Returns the
// permission and special bits (07777), or -1 when the path cannot be examined, so a missing folder
// never matches 0700.
int ModeOf(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}
#endif

// ------------------------------------------------------------ names and arguments

TEST(PdfNames, PdfPathReplacesTheLastExtension) {
  // Pins the naming rule: the last extension is replaced whatever its letter case, and a name
  // without one gets .pdf appended. A dot in a folder name is not taken for an extension, and
  // relative paths keep their form.
  const struct {
    const char* saved;
    const char* pdf;
  } cases[] = {
      {"/exp/Tarnok2023.mjk.html", "/exp/Tarnok2023.mjk.pdf"},
      {"/exp/Tarnok2023.pnt.HTM", "/exp/Tarnok2023.pnt.pdf"},
      {"/My Exports/P 1.html", "/My Exports/P 1.pdf"},
      {"/a.b/report", "/a.b/report.pdf"},
      {"/exp/.html", "/exp/.pdf"},
      {"relative.mjk.html", "relative.mjk.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved);
    EXPECT_EQ(PdfPathFor(c.saved), c.pdf);
  }
}

TEST(PdfNames, FileUrlPercentEncodesEverythingButPlainCharacters) {
  const struct {
    const char* path;
    const char* url;
  } cases[] = {
      {"/tmp/My Exports/P 1.html", "file:///tmp/My%20Exports/P%201.html"},
      {"/tmp/Mérés/ő.html", "file:///tmp/M%C3%A9r%C3%A9s/%C5%91.html"},
      {"/a/b#c?d%e&f;g.html", "file:///a/b%23c%3Fd%25e%26f%3Bg.html"},
      {"/x/A-z_0.9~y", "file:///x/A-z_0.9~y"},
      {"/x/back\\slash", "file:///x/back%5Cslash"},
      // Windows paths, on every system alike.
      {"C:\\Users\\Mérés\\P 1.html", "file:///C:/Users/M%C3%A9r%C3%A9s/P%201.html"},
      {"d:/exp/a#b.html", "file:///d:/exp/a%23b.html"},
      {"\\\\server\\share\\Export 1\\p.html", "file://server/share/Export%201/p.html"},
      {"C:\\a:b\\c.html", "file:///C:/a%3Ab/c.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileUrlFromPath(c.path), c.url);
  }
}

TEST(PdfNames, BrowserArgumentsKeepTheirOrderAndAddNoSandboxOnlyForRoot) {
  // Both values of the root flag are run, so --no-sandbox is shown to appear for root and to be
  // absent otherwise.
  for (const bool root : {false, true}) {
    SCOPED_TRACE(root ? "root" : "user");
    const auto args = PdfBrowserArguments("/tmp/prof ile", "/exp/P 1.pdf", "file:///exp/P%201.html", root);
    ASSERT_GE(args.size(), 7u);
    // The first six arguments are compared as a block, so any reordering fails. The page URL must
    // come last, and the quiet options may sit anywhere in between.
    const std::vector<std::string> first(args.begin(), args.begin() + 6);
    EXPECT_EQ(first, (std::vector<std::string>{"--headless", "--disable-gpu", "--no-margins", "--no-pdf-header-footer",
                                               "--user-data-dir=/tmp/prof ile", "--print-to-pdf=/exp/P 1.pdf"}));
    EXPECT_EQ(args.back(), "file:///exp/P%201.html");
    EXPECT_EQ(Contains(args, "--no-sandbox"), root);
    for (const char* quiet : {"--disable-background-networking", "--disable-component-update", "--disable-sync",
                              "--no-first-run", "--disable-pdf-tagging"}) {
      EXPECT_TRUE(Contains(args, quiet)) << quiet;
    }
  }
}

// ------------------------------------------------------------ conversions with stand-in browsers

// Each test gets its own temporary folder (with a blank in its name) as TEMP,
// so the shared profile folder is made where the test can look at it.
class PdfConversion : public ::testing::Test {
 protected:
  // env_ is built after tmp_ because of declaration order, so TEMP can point into the fresh
  // temporary folder. The 'temp dir' folder itself is not created here.
  PdfConversion() : env_("TEMP", PathToUtf8(tmp_.path() / "temp dir")) {
    fs::create_directories(exportDir_);
    // The page is rewritten for each test so that every conversion has an existing document; its
    // exact bytes are compared later to show that conversion leaves it unchanged.
    WriteFileAtomic(PathFromUtf8(html_), "<!DOCTYPE html><html><body>P1</body></html>");
  }

  // Only BrowserPath is set, so every other field, the time limits included, keeps its default.
  TPdfConvertOptions With(const std::string& browser) const {
    TPdfConvertOptions o;
    o.BrowserPath = browser;
    return o;
  }
  // Where the shared profile is expected: the folder kPdfProfileFolderName directly under the
  // redirected TEMP.
  fs::path Profile() const { return tmp_.path() / "temp dir" / std::string(kPdfProfileFolderName); }
  // Reads args.txt in the temporary folder line by line, indexed as the browser received the
  // arguments.
  std::vector<std::string> RecordedArgs() const { return ReadLines(tmp_.path() / "args.txt"); }

  TempDir tmp_;
  test::TScopedEnv env_;
  // The accented letters here, and the blank and '#' in the file names below, make the expected
  // URL exercise percent-encoding (%C3%A9, %20, %23).
  fs::path exportDir_ = tmp_.path() / PathFromUtf8("Mérés export");
  std::string html_ = PathToUtf8(exportDir_ / PathFromUtf8("Tárnok 2023#1.mjk.html"));
  std::string pdf_ = PathToUtf8(exportDir_ / PathFromUtf8("Tárnok 2023#1.mjk.pdf"));
};

#ifndef _WIN32

TEST_F(PdfConversion, BrowserGetsEachArgumentWholeAndThePdfCounts) {
  const std::string browser = test::WriteRecordingBrowser(tmp_.path());
  std::string error = "left over";
  EXPECT_TRUE(ConvertHtmlToPdf(html_, pdf_, error, With(browser)));
  EXPECT_EQ(error, "");
  EXPECT_TRUE(FileExists(pdf_));

  const auto args = RecordedArgs();
  ASSERT_GE(args.size(), 7u);
  // Index 4 holds the profile option and index 5 the output option, in the fixed order
  // PdfBrowserArguments produces.
  EXPECT_EQ(args[4], "--user-data-dir=" + Profile().string());
  EXPECT_EQ(args[5], "--print-to-pdf=" + pdf_);
  // tmp_.path() is inserted unencoded, which assumes the POSIX temporary folder holds only plain
  // characters; only the export folder and the file name below it are expected in encoded form.
  EXPECT_EQ(args.back(),
            "file://" + (tmp_.path() / "M%C3%A9r%C3%A9s%20export").string() + "/T%C3%A1rnok%202023%231.mjk.html");
  // Root is detected at run time, so the expectation holds whether or not the test runs as root.
  EXPECT_EQ(Contains(args, "--no-sandbox"), RunningAsRoot());
  // The shared profile folder is private to this user.
  EXPECT_EQ(ModeOf(Profile()), 0700);
  // The document itself is left as it was.
  EXPECT_EQ(ReadFileBytes(html_), "<!DOCTYPE html><html><body>P1</body></html>");
}

TEST_F(PdfConversion, ProfileFolderIsMadePrivateOrReplacedByAThrowawayOne) {
  const std::string browser = test::WriteRecordingBrowser(tmp_.path());
  const fs::path elsewhere = tmp_.path() / "someone else's";
  fs::create_directories(elsewhere);
  // kind selects what already sits at the shared profile path before the conversion; sharedUsed
  // says whether the browser should still be given that path.
  const struct {
    const char* name;
    int kind;  // 0 existing open folder, 1 symlink, 2 regular file, 3 folder of another user
    bool sharedUsed;
  } cases[] = {
      {"existing folder with open rights is narrowed", 0, true},
      {"a symlink is not followed", 1, false},
      {"a file of that name", 2, false},
      {"a folder of another user", 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // The folder is cleared and recreated for each case so that the previous case's profile does
    // not carry over. The error_code overload keeps a missing folder from throwing.
    fs::remove_all(tmp_.path() / "temp dir", ec);
    fs::create_directories(tmp_.path() / "temp dir");
    switch (c.kind) {
      case 0:
        fs::create_directory(Profile());
        ::chmod(Profile().c_str(), 0777);
        break;
      case 1:
        fs::create_directory_symlink(elsewhere, Profile());
        break;
      case 2:
        WriteFileAtomic(Profile(), "x");
        break;
      case 3:
        fs::create_directory(Profile());
        // Changing the owner needs root. Without root, or if chown fails, continue skips the case
        // and nothing is asserted for it.
        if (!RunningAsRoot() || ::chown(Profile().c_str(), 65534, 65534) != 0) {
          continue;  // only an administrator can hand a folder to another user
        }
        break;
      default:
        break;
    }
    std::string error;
    ASSERT_TRUE(ConvertHtmlToPdf(html_, pdf_, error, With(browser))) << error;
    const auto args = RecordedArgs();
    ASSERT_GE(args.size(), 5u);
    // Stripping the --user-data-dir= prefix from args[4] leaves the profile folder the conversion
    // chose.
    const std::string used = args[4].substr(std::string("--user-data-dir=").size());
    if (c.sharedUsed) {
      EXPECT_EQ(used, Profile().string());
      EXPECT_EQ(ModeOf(Profile()), 0700);
    } else {
      EXPECT_NE(used, Profile().string());
      // rfind at position 0 is a prefix test: a throwaway profile is named after the shared path
      // followed by '-'.
      EXPECT_EQ(used.rfind(Profile().string() + "-", 0), 0u) << used;
      EXPECT_FALSE(fs::exists(used)) << "a throwaway profile is removed afterwards";
    }
    // elsewhere stays empty in every case, so no conversion wrote through the symbolic link into
    // the folder it points to.
    EXPECT_TRUE(fs::is_empty(elsewhere));
  }
}

#else

// Whether only this user (and the system itself, which backs files up) may
// enter `folder`, by an access list of its own rather than one passed on from
// the folder it is in. (Entries passed on are marked as such; wine does not
// report the list's own "protected" mark, so that is not asked for.)
::testing::AssertionResult OnlyThisUserMayEnter(const fs::path& folder) {
  // Deleter so that the descriptor from GetNamedSecurityInfoW is released with LocalFree on every
  // return path.
  struct TLocalFree {
    void operator()(void* p) const { ::LocalFree(p); }
  };
  PSECURITY_DESCRIPTOR rawDescriptor = nullptr;
  PACL dacl = nullptr;
  const DWORD got = ::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                            &dacl, nullptr, &rawDescriptor);
  if (got != ERROR_SUCCESS) return ::testing::AssertionFailure() << "its access list cannot be read: " << got;
  const std::unique_ptr<void, TLocalFree> descriptor(rawDescriptor);
  // A null DACL grants everyone full access. It therefore fails the check rather than passing for
  // lack of entries to inspect.
  if (dacl == nullptr) return ::testing::AssertionFailure() << "it has no access list: open to everyone";

  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
    return ::testing::AssertionFailure() << "no token";
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> userBuffer(size);
  const bool haveUser = size != 0 && ::GetTokenInformation(token, TokenUser, userBuffer.data(), size, &size);
  ::CloseHandle(token);
  if (!haveUser) return ::testing::AssertionFailure() << "the user is not known";
  const PSID user = reinterpret_cast<const TOKEN_USER*>(userBuffer.data())->User.Sid;
  unsigned char systemBuffer[SECURITY_MAX_SID_SIZE] = {};
  DWORD systemSize = sizeof systemBuffer;
  // The local system account is allowed alongside the user, so its well-known SID is built once
  // for the comparisons in the loop.
  if (!::CreateWellKnownSid(WinLocalSystemSid, nullptr, systemBuffer, &systemSize))
    return ::testing::AssertionFailure() << "no SID for the system";

  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(dacl, i, &ace)) return ::testing::AssertionFailure() << "entry " << i << " cannot be read";
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    // Any entry inherited from the parent folder fails the check, because the folder must carry an
    // access list of its own.
    if ((header->AceFlags & INHERITED_ACE) != 0)
      return ::testing::AssertionFailure() << "entry " << i << " comes from the folder it is in";
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;  // denials only narrow
    const PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
    // Allow entries for the current user or the system are accepted. The first other allow entry
    // ends the check with its SID in text form, or '?' when the SID cannot be converted.
    if (::EqualSid(sid, user) || ::EqualSid(sid, systemBuffer)) continue;
    wchar_t* text = nullptr;
    std::string name = "?";
    if (::ConvertSidToStringSidW(sid, &text)) {
      name = Utf8FromWide(text);
      ::LocalFree(text);
    }
    return ::testing::AssertionFailure() << "it is also open to " << name;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(PdfConversion, BrowserGetsEachArgumentWholeAndThePdfCounts) {
  const std::string browser = test::WriteRecordingBrowser(tmp_.path());
  std::string error = "left over";
  EXPECT_TRUE(ConvertHtmlToPdf(html_, pdf_, error, With(browser)));
  EXPECT_EQ(error, "");
  EXPECT_TRUE(FileExists(PathFromUtf8(pdf_)));

  const auto args = RecordedArgs();
  ASSERT_GE(args.size(), 7u);
  EXPECT_EQ(args[4], "--user-data-dir=" + PathToUtf8(Profile()));
  EXPECT_EQ(args[5], "--print-to-pdf=" + pdf_);
  // The page by its address on a drive: "file:///C:/...", forward slashes.
  const std::u8string generic = tmp_.path().generic_u8string();
  const std::string folder(generic.begin(), generic.end());
  // The expected URL embeds the temporary folder unencoded, so the test first asserts that the
  // folder holds only characters the encoder leaves alone.
  ASSERT_EQ(folder.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~/:"),
            std::string::npos)
      << "the address below is written for a temporary folder of plain characters: " << folder;
  EXPECT_EQ(args.back(), "file:///" + folder + "/M%C3%A9r%C3%A9s%20export/T%C3%A1rnok%202023%231.mjk.html");
  // The Windows build expects --no-sandbox never to be passed.
  EXPECT_FALSE(Contains(args, "--no-sandbox"));
  // The shared profile folder is private to this user.
  EXPECT_TRUE(OnlyThisUserMayEnter(Profile()));
  // The export folder, made with ordinary inheritance, must fail the check, which shows that
  // OnlyThisUserMayEnter tells the two kinds of folder apart.
  EXPECT_FALSE(OnlyThisUserMayEnter(exportDir_)) << "a folder made the ordinary way";
  // The document itself is left as it was.
  EXPECT_EQ(ReadFileBytes(PathFromUtf8(html_)), "<!DOCTYPE html><html><body>P1</body></html>");
}

// The profile folder of one conversion as the browser was given it.
std::string ProfileUsed(const std::vector<std::string>& args) {
  const std::string option = "--user-data-dir=";
  // Returns an empty string when the list is too short or the fifth entry is not the profile
  // option, so a wrong layout fails the comparisons instead of throwing.
  return args.size() > 4 && args[4].rfind(option, 0) == 0 ? args[4].substr(option.size()) : std::string();
}

TEST_F(PdfConversion, ProfileFolderIsUsedOnlyWhenItIsAFolder) {
  const std::string browser = test::WriteRecordingBrowser(tmp_.path());
  for (const bool file : {false, true}) {
    SCOPED_TRACE(file ? "a file of that name" : "an existing folder is used");
    std::error_code ec;
    fs::remove_all(tmp_.path() / "temp dir", ec);
    fs::create_directories(tmp_.path() / "temp dir");
    if (file) {
      WriteFileAtomic(Profile(), "x");
    } else {
      fs::create_directory(Profile());
    }
    std::string error;
    ASSERT_TRUE(ConvertHtmlToPdf(html_, pdf_, error, With(browser))) << error;
    const std::string used = ProfileUsed(RecordedArgs());
    const std::string shared = PathToUtf8(Profile());
    if (!file) {
      EXPECT_EQ(used, shared);
    } else {
      EXPECT_EQ(used.rfind(shared + "-", 0), 0u) << used;
      EXPECT_FALSE(fs::exists(PathFromUtf8(used))) << "a throwaway profile is removed afterwards";
      // The file that blocked the shared path keeps its contents, so the conversion neither
      // deleted nor overwrote it.
      EXPECT_EQ(ReadFileBytes(Profile()), "x");
    }
  }
}

TEST_F(PdfConversion, ProfileFolderThatIsALinkIsNotFollowed) {
  const std::string browser = test::WriteRecordingBrowser(tmp_.path());
  const fs::path elsewhere = tmp_.path() / "someone else's";
  fs::create_directories(elsewhere);
  fs::create_directories(tmp_.path() / "temp dir");
  // Made here, not through std::filesystem: its Windows library makes no
  // links. Wine answers success without making one, so it is looked at.
  ::CreateSymbolicLinkW(Profile().c_str(), elsewhere.c_str(),
                        SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  // Whether a link exists is judged from the attributes rather than from the creation call.
  // Without a reparse point at the profile path the test is skipped.
  const DWORD attributes = ::GetFileAttributesW(Profile().c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    GTEST_SKIP() << "no symbolic link can be made here (wine, or Windows without developer mode)";
  std::string error;
  ASSERT_TRUE(ConvertHtmlToPdf(html_, pdf_, error, With(browser))) << error;
  const std::string used = ProfileUsed(RecordedArgs());
  EXPECT_EQ(used.rfind(PathToUtf8(Profile()) + "-", 0), 0u) << used;
  EXPECT_FALSE(fs::exists(PathFromUtf8(used))) << "a throwaway profile is removed afterwards";
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

#endif

TEST_F(PdfConversion, BrowserEndingWithoutOutputFailsEvenWithAnOldPdf) {
  const std::string browser = test::WriteSilentBrowser(tmp_.path());
  for (const bool stale : {false, true}) {
    SCOPED_TRACE(stale ? "old PDF present" : "no old PDF");
    // The second round plants an earlier PDF at the output path. The conversion must still fail,
    // so only a file produced by this browser run counts, and the old file must be gone
    // afterwards.
    if (stale) WriteFileAtomic(PathFromUtf8(pdf_), "%PDF-1.4 from an earlier export");
    std::string error;
    EXPECT_FALSE(ConvertHtmlToPdf(html_, pdf_, error, With(browser)));
    EXPECT_EQ(error, "A böngésző PDF-konvertálása nem hozott létre kimeneti fájlt (" + pdf_ + ").");
    EXPECT_FALSE(fs::exists(PathFromUtf8(pdf_)));
  }
}

TEST_F(PdfConversion, AnOldPdfThatCannotBeDeletedNeverCountsAsSuccess) {
  // A non-empty folder at the PDF path survives the delete; it must not pass
  // for a result, and the browser stand-in cannot write there either.
  fs::create_directories(PathFromUtf8(pdf_) / "inner");
  const std::string browser = test::WriteSilentBrowser(tmp_.path());
  std::string error;
  EXPECT_FALSE(ConvertHtmlToPdf(html_, pdf_, error, With(browser)));
  // The error is the same no-output message, and the folder at the PDF path is still there
  // afterwards.
  EXPECT_EQ(error, PdfErrNoOutput(pdf_));
  EXPECT_TRUE(fs::is_directory(PathFromUtf8(pdf_)));
}

TEST_F(PdfConversion, OnlyAnExistingDocumentIsPrinted) {
  const std::string browser = test::WriteRecordingBrowser(tmp_.path());
  // A missing file, a folder and an empty path are each rejected before a browser starts; args.txt
  // never appearing shows that the script was not run.
  const std::string cases[] = {PathToUtf8(exportDir_ / "missing.html"), PathToUtf8(exportDir_), ""};
  for (const std::string& html : cases) {
    SCOPED_TRACE(html);
    std::string error;
    EXPECT_FALSE(ConvertHtmlToPdf(html, pdf_, error, With(browser)));
    EXPECT_EQ(error, PdfErrNoOutput(pdf_));
    EXPECT_FALSE(fs::exists(tmp_.path() / "args.txt")) << "the browser is not started";
  }
}

TEST_F(PdfConversion, BrowserThatCannotStart) {
  const std::string missing = PathToUtf8(tmp_.path() / "no such browser");
  std::string error;
  EXPECT_FALSE(ConvertHtmlToPdf(html_, pdf_, error, With(missing)));
  // The message carries the browser path and the system text for ENOENT from generic_category, so
  // it matches the platform's own wording.
  EXPECT_EQ(error, "Nem sikerült elindítani a böngészőt (" + missing + "): " + std::generic_category().message(ENOENT));
  EXPECT_FALSE(fs::exists(PathFromUtf8(pdf_)));
}

TEST_F(PdfConversion, NoBrowserFound) {
  TPdfConvertOptions o;
  // BrowserPath stays empty and the search callback finds nothing, which must produce the
  // not-installed message.
  o.FindBrowser = [] { return std::string(); };
  std::string error;
  EXPECT_FALSE(ConvertHtmlToPdf(html_, pdf_, error, o));
  EXPECT_EQ(error,
            "Nem található telepített Microsoft Edge vagy Google Chrome a gépen - a PDF-előállításhoz ezek egyike "
            "szükséges.");
}

#ifndef _WIN32

TEST_F(PdfConversion, HangingBrowserIsKilledWithItsHelpersAndLeavesNoPdf) {
  const std::string browser = test::WriteHangingBrowser(tmp_.path());
  TPdfConvertOptions o = With(browser);
  // Short limits keep the test quick; the 50 ms polling notices the expiry soon after the limit,
  // and the wait must not end before it.
  o.Timeout = 600ms;
  o.PollInterval = 50ms;
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  EXPECT_FALSE(ConvertHtmlToPdf(html_, pdf_, error, o));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(error, "A böngésző nem fejezte be a PDF-előállítást időben (időtúllépés).");
  EXPECT_GE(waited, 600ms);
  // The hanging script leaves its own pid and its child's. Both processes must be gone soon after,
  // which shows the helper is killed along with the browser.
  const auto self = test::ReadPid(tmp_.path() / "self.pid");
  const auto child = test::ReadPid(tmp_.path() / "child.pid");
  ASSERT_TRUE(self && child);
  EXPECT_TRUE(test::ProcessGoneSoon(*self));
  EXPECT_TRUE(test::ProcessGoneSoon(*child));
  EXPECT_FALSE(fs::exists(pdf_)) << "a half-written PDF of a killed browser is removed";
}

#else

// The stand-in browser runs a helper that runs a helper of its own; the
// time-out ends all three, and the half PDF they leave is removed.
TEST_F(PdfConversion, HangingBrowserIsKilledWithItsWholeTreeAndLeavesNoPdf) {
  const std::string browser = test::WriteHangingBrowser(tmp_.path());
  TPdfConvertOptions o = With(browser);
  // Long enough for three processes to start under an emulator.
  o.Timeout = 5s;
  o.PollInterval = 50ms;
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  EXPECT_FALSE(ConvertHtmlToPdf(html_, pdf_, error, o));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(error, std::string(kPdfErrTimeout));
  EXPECT_GE(waited, o.Timeout);
  // "self.pid" is written last, once the tree runs and the half PDF is there.
  const auto self = test::ReadPid(tmp_.path() / "self.pid");
  const auto child = test::ReadPid(tmp_.path() / "child.pid");
  const auto grandchild = test::ReadPid(tmp_.path() / "grandchild.pid");
  // All three pids must exist; otherwise the tree was not fully up before the time limit, and the
  // kill checks below would show nothing.
  ASSERT_TRUE(self && child && grandchild) << "the browser's tree was not up before the time-out";
  EXPECT_TRUE(test::ProcessGoneSoon(*self));
  EXPECT_TRUE(test::ProcessGoneSoon(*child));
  EXPECT_TRUE(test::ProcessGoneSoon(*grandchild));
  EXPECT_FALSE(fs::exists(PathFromUtf8(pdf_))) << "a half-written PDF of a killed browser is removed";
}

#endif

TEST(PdfTimeLimit, GrowsWithTheDocumentFromThirtySeconds) {
  using namespace std::chrono_literals;
  const TPdfConvertOptions defaults;
  struct TCase {
    uint64_t bytes;
    std::chrono::milliseconds limit;
  };
  // The expected values imply a 30 s base plus 75 s per million bytes, rounded down to the
  // millisecond. For example, 1 000 000 bytes gives 30 + 75 = 105 s, 12 000 000 gives 30 + 900 =
  // 930 s, and 45 bytes adds 45 × 75 000 / 1 000 000 = 3.375, rounded down to 3 ms. The largest
  // possible size is capped at 24 hours.
  const TCase cases[] = {
      {0, 30s},
      {45, 30003ms},  // a share of a millisecond per byte, rounded down
      {1'000'000, 105s},
      {12'000'000, 930s},  // the field book of 10,000 points
      {UINT64_MAX, std::chrono::hours(24)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(PdfTimeLimit(c.bytes, defaults), c.limit);
  }
  TPdfConvertOptions fixed;
  // With no per-megabyte share, even 50 000 000 bytes stays at the 30 s base.
  fixed.TimeoutPerMegabyte = 0ms;
  EXPECT_EQ(PdfTimeLimit(50'000'000, fixed), 30s);
}

#ifndef _WIN32

// A big document keeps a working browser beyond the base limit; the same
// browser on a small document is stopped at the base limit.
TEST_F(PdfConversion, BigDocumentGetsMoreTimeThanASmallOne) {
  // The script sleeps one second and then writes a minimal PDF header to the path after
  // --print-to-pdf=. '%%' is used because printf treats a single '%' as the start of a format.
  const std::string browser = test::WriteScript(tmp_.path() / "slow-browser",
                                                "#!/bin/sh\n"
                                                "sleep 1\n"
                                                "for a in \"$@\"; do\n"
                                                "  case \"$a\" in --print-to-pdf=*) printf '%%PDF-1.4\\n' > "
                                                "\"${a#--print-to-pdf=}\";; esac\n"
                                                "done\n");
  TPdfConvertOptions o = With(browser);
  // A base of 300 ms plus 1000 ms per million bytes: the small page gets about 300 ms and is
  // stopped before the one-second sleep ends. The page of over 3 000 000 bytes gets about 3300 ms
  // and finishes.
  o.Timeout = 300ms;
  o.TimeoutPerMegabyte = 1000ms;
  o.PollInterval = 20ms;
  std::string error;
  EXPECT_FALSE(ConvertHtmlToPdf(html_, pdf_, error, o));
  EXPECT_EQ(error, std::string(kPdfErrTimeout));

  WriteFileAtomic(PathFromUtf8(html_), "<!DOCTYPE html><html><body>" + std::string(3'000'000, 'x') + "</body></html>");
  EXPECT_TRUE(ConvertHtmlToPdf(html_, pdf_, error, o)) << error;
  // error still holds the time-out message from the first call, so this shows that a successful
  // conversion clears it.
  EXPECT_TRUE(error.empty());
}

#endif

// The one slow test: the real limit of 30 s with the real polling interval.
TEST_F(PdfConversion, HangingBrowserIsKilledAfterThirtySecondsByDefault) {
  const std::string browser = test::WriteHangingBrowser(tmp_.path());
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  EXPECT_FALSE(ConvertHtmlToPdf(html_, pdf_, error, With(browser)));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(error, std::string(kPdfErrTimeout));
  EXPECT_GE(waited, 30s);
  // The upper bound keeps a default limit far longer than 30 s from passing, while leaving room
  // for polling and a loaded machine.
  EXPECT_LT(waited, 90s);
  const auto self = test::ReadPid(tmp_.path() / "self.pid");
  ASSERT_TRUE(self.has_value());
  EXPECT_TRUE(test::ProcessGoneSoon(*self));
}

// ------------------------------------------------------------ the export's PDF step

TEST_F(PdfConversion, MakePdfOnlyWhenRequestedAndOnlyForHtml) {
  const std::string browser = test::WriteRecordingBrowser(tmp_.path());
  // With the request flag false nothing happens at all: no error and no browser run.
  EXPECT_EQ(MakePdfIfRequested(html_, false, With(browser)), "");
  EXPECT_FALSE(fs::exists(tmp_.path() / "args.txt")) << "no browser runs when no PDF was asked for";

  // Only .html or .htm, in any letter case, counts. '.html.txt', a file inside a folder named
  // export.html, '.pdf' and '.xhtml' are all refused before any browser runs.
  const char* notHtml[] = {"Tarnok2023.mjk.md",      "Tarnok2023.pnt.txt", "Tarnok2023.html.txt", "Tarnok2023",
                           "export.html/Tarnok2023", "Tarnok2023.pdf",     "Tarnok2023.xhtml"};
  for (const char* name : notHtml) {
    SCOPED_TRACE(name);
    const std::string saved = PathToUtf8(exportDir_ / PathFromUtf8(name));
    EXPECT_EQ(MakePdfIfRequested(saved, true, With(browser)),
              "A sablon {{#MAKEPDF}} jelölőt tartalmaz, de a kimenet nem HTML (.html/.htm) - a PDF-előállítás "
              "kimaradt.");
    EXPECT_FALSE(fs::exists(tmp_.path() / "args.txt"));
  }

  const char* html[] = {"T 1.mjk.html", "T 1.pnt.HTM", "T 1.Html"};
  for (const char* name : html) {
    SCOPED_TRACE(name);
    const std::string saved = PathToUtf8(exportDir_ / PathFromUtf8(name));
    WriteFileAtomic(PathFromUtf8(saved), "<p>x</p>");
    EXPECT_EQ(MakePdfIfRequested(saved, true, With(browser)), "");
    EXPECT_TRUE(FileExists(PathFromUtf8(PdfPathFor(saved))));
    // at(5) throws if fewer arguments were recorded, which turns a short list into a test failure
    // rather than an out-of-range read.
    EXPECT_EQ(RecordedArgs().at(5), "--print-to-pdf=" + PdfPathFor(saved));
  }
}

TEST_F(PdfConversion, MakePdfPassesTheConversionErrorOn) {
  const std::string browser = test::WriteSilentBrowser(tmp_.path());
  // The conversion's own error text comes back unchanged from MakePdfIfRequested.
  EXPECT_EQ(MakePdfIfRequested(html_, true, With(browser)), PdfErrNoOutput(pdf_));
}

// ------------------------------------------------------------ several documents at once

// Four documents for MakePdfsIfRequested: one the browser prints, one it
// fails, one it never finishes, and one that is no HTML. The printing browser
// writes its PDF only once the failing and the hanging one have started too,
// so a conversion of one document after the other would not get it; each
// result comes back in its own place, the hanging browser is killed at its
// limit and its half PDF removed, and each browser has a private profile
// folder of its own.
TEST_F(PdfConversion, DocumentsAreConvertedAtTheSameTimeAndEachFailsOnItsOwn) {
  const fs::path browserDir = tmp_.path() / "browser";
  fs::create_directories(browserDir);
  const std::string browser = test::WriteDocumentBrowser(browserDir);
  // plan.txt tells the scripted browser what to do for each output word: printok writes a PDF,
  // printfail exits without one and printhang never ends. notes.printok.txt is not HTML, so it is
  // refused before reaching a browser.
  WriteFileAtomic(browserDir / "plan.txt", "printok pdf\nprintfail fail\nprinthang hang\n");
  std::vector<std::string> saved;
  for (const char* name : {"printok.mjk.html", "notes.printok.txt", "printfail.pnt.html", "printhang.html"}) {
    saved.push_back(PathToUtf8(exportDir_ / PathFromUtf8(name)));
    WriteFileAtomic(PathFromUtf8(saved.back()), "<p>x</p>");
  }
  TPdfConvertOptions o = With(browser);
  // Long enough for three stand-ins to start under an emulator.
#ifdef _WIN32
  o.Timeout = 10s;
#else
  o.Timeout = 4s;
#endif
  // With no per-megabyte share, every limit is exactly Timeout, so the time bounds below can be
  // compared with it.
  o.TimeoutPerMegabyte = 0ms;
  o.PollInterval = 50ms;
  const auto start = std::chrono::steady_clock::now();
  // Results come back in input order, one string per saved file, and an empty string means
  // success.
  const std::vector<std::string> errors = MakePdfsIfRequested(saved, o);
  const auto waited = std::chrono::steady_clock::now() - start;

  ASSERT_EQ(errors.size(), 4u);
  EXPECT_EQ(errors[0], "");
  EXPECT_EQ(errors[1], std::string(kPdfErrNotHtml));
  EXPECT_EQ(errors[2], PdfErrNoOutput(PdfPathFor(saved[2])));
  EXPECT_EQ(errors[3], std::string(kPdfErrTimeout));
  EXPECT_GE(waited, o.Timeout);
  EXPECT_LT(waited, 2 * o.Timeout) << "the hanging browser is the only one waited for to its limit";
  EXPECT_TRUE(FileExists(PathFromUtf8(PdfPathFor(saved[0]))));
  EXPECT_FALSE(fs::exists(PathFromUtf8(PdfPathFor(saved[1]))));
  EXPECT_FALSE(fs::exists(PathFromUtf8(PdfPathFor(saved[2]))));
  EXPECT_FALSE(fs::exists(PathFromUtf8(PdfPathFor(saved[3]))));
  // Only the hanging browser's pid is checked, because the other browsers end on their own.
  const auto hanging = test::ReadPid(browserDir / "printhang.pid");
  ASSERT_TRUE(hanging.has_value());
  EXPECT_TRUE(test::ProcessGoneSoon(*hanging));

  // The first browser has the shared profile folder, the others their own
  // beside it, each private to this user.
  const std::string option = "--user-data-dir=";
  std::vector<fs::path> profiles;
  const struct {
    const char* word;
    size_t document;
  } browsers[] = {{"printok", 0}, {"printfail", 2}, {"printhang", 3}};
  for (const auto& b : browsers) {
    SCOPED_TRACE(b.word);
    const auto args = ReadLines(browserDir / (std::string(b.word) + ".args"));
    ASSERT_GE(args.size(), 6u);
    EXPECT_EQ(args[5], "--print-to-pdf=" + PdfPathFor(saved[b.document]));
    ASSERT_EQ(args[4].rfind(option, 0), 0u) << args[4];
    profiles.push_back(PathFromUtf8(args[4].substr(option.size())));
  }
  const fs::path shared = Profile();
  EXPECT_EQ(profiles[0], shared);
  // The extra browsers get the shared path with _2 and _3 appended, unlike the '-' suffix of a
  // throwaway profile.
  EXPECT_EQ(profiles[1], fs::path(PathToUtf8(shared) + "_2"));
  EXPECT_EQ(profiles[2], fs::path(PathToUtf8(shared) + "_3"));
  for (const fs::path& profile : profiles) {
#ifdef _WIN32
    EXPECT_TRUE(OnlyThisUserMayEnter(profile)) << profile;
#else
    EXPECT_EQ(ModeOf(profile), 0700) << profile;
#endif
  }
}

// ------------------------------------------------------------ a real browser

// Runs a program to its end, at most 60 s.
bool RunToEnd(const std::string& program, const std::vector<std::string>& args) {
  TChildProcess p;
  std::string error;
  if (!p.Start(program, args, error)) return false;
  // Polls every 10 ms up to 6000 times, about 60 s at most. The result says only whether the
  // program ended, not what its exit status was.
  for (int i = 0; i < 6000 && p.Running(); ++i) std::this_thread::sleep_for(10ms);
  return !p.Running();
}

TEST(PdfRealBrowser, CoordinateListInAFolderWithBlanksAndAccents) {
  const std::string browser = FindPdfBrowser();
  // The test is skipped when no browser is found on this machine.
  if (browser.empty()) GTEST_SKIP() << "no Chromium-based browser installed";
  TempDir tmp;
  const fs::path dir = tmp.path() / PathFromUtf8("Mérés export 2023");
  fs::create_directories(dir);
  const std::string saved = PathToUtf8(dir / PathFromUtf8("Tárnok 2023.pnt.html"));
  WriteFileAtomic(PathFromUtf8(saved),
                  "<!DOCTYPE html>\r\n<html lang=\"hu\"><head><meta charset=\"utf-8\">"
                  "<title>Koordináta jegyzék</title><style>@page { size: A4; margin: 15mm; }</style></head>\r\n"
                  "<body><h1>Koordináta jegyzék</h1><p>Projekt: Tárnok 2023</p>\r\n"
                  "<table><thead><tr><th>Pontszám</th><th>Kelet (Y)</th><th>Észak (X)</th></tr></thead>\r\n"
                  "<tbody><tr><td>P1001</td><td>650123.457</td><td>230456.789</td></tr>\r\n"
                  "<tr><td>Ő-2</td><td>650124.000</td><td>230457.000</td></tr></tbody></table></body></html>\r\n");
  TPdfConvertOptions o;
  o.BrowserPath = browser;
  // A profile inside the test's own temporary folder keeps the installed browser away from the
  // shared profile under TEMP.
  o.ProfileDir = PathToUtf8(tmp.path() / "profile");
  ASSERT_EQ(MakePdfIfRequested(saved, true, o), "");
  const std::string pdf = PathToUtf8(dir / PathFromUtf8("Tárnok 2023.pnt.pdf"));
  ASSERT_TRUE(FileExists(PathFromUtf8(pdf)));
  // A real PDF starts with the five bytes '%PDF-'.
  EXPECT_EQ(ReadFileBytes(PathFromUtf8(pdf)).substr(0, 5), "%PDF-");

  const std::string pdftotext = "/usr/bin/pdftotext";
  if (!IsExecutableFile(pdftotext)) GTEST_SKIP() << "pdftotext is not installed";
  const std::string txt = PathToUtf8(tmp.path() / "text.txt");
  // The text is extracted as UTF-8, so the accented project name and point numbers must come back
  // intact from the PDF.
  ASSERT_TRUE(RunToEnd(pdftotext, {"-enc", "UTF-8", pdf, txt}));
  const std::string text = ReadFileBytes(PathFromUtf8(txt));
  EXPECT_NE(text.find("Tárnok 2023"), std::string::npos) << text;
  EXPECT_NE(text.find("P1001"), std::string::npos) << text;
  EXPECT_NE(text.find("Ő-2"), std::string::npos) << text;
}

}  // namespace
}  // namespace velmaro
