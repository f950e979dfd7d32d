// The generation reads a project's photos only for a template that prints
// them, once for both documents, and a photo folder that cannot be reached
// leaves the appendix empty with a warning instead of stopping the documents.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "job/gather.hpp"
#include "job/generate.hpp"
#include "sample/sample_workspace.hpp"
#include "sources/file_source.hpp"
#include "support/program_folder.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

// Keeps every status line and message in one list, in the order shown and without telling them
// apart; busy state and event pumping are ignored, so the generation never waits on a window.
class QuietEvents : public IJobEvents {
 public:
  std::vector<std::string> shown;
  void ShowStatus(const std::string& text) override { shown.push_back(text); }
  void ShowMessage(const std::string& text) override { shown.push_back(text); }
  void SetBusy(bool) override {}
  void ProcessPendingEvents() override {}
};

// Answers every prompt as confirmed with serial "S1" and VITEL "V1", and saving leaves the
// templates as they were, so an unknown instrument neither stops a generation nor changes its
// templates.
class KnownInstrument : public IInstrumentPrompt {
 public:
  TInstrumentAnswer PromptInstrument(const std::string&) override { return {true, "S1", "V1"}; }
  void SaveNewInstrument(TReportTemplates&) override {}
};

// Counts non-overlapping occurrences: each search restarts just past the previous match, so "aaaa"
// holds "aa" twice, not three times.
size_t CountOf(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string_view::npos; pos = text.find(what, pos + what.size())) ++n;
  return n;
}

class PhotoGenerationTest : public ::testing::Test {
 protected:
  // Builds the program folder with its templates and one sample project of 20 points and 3 JPEG
  // photos; the sample also holds three PNGs, six photos in all.
  void SetUp() override {
    programDir = dir.path() / "program";
    test::MakeProgramFolder(programDir);
    TSampleOptions options;
    options.OutDir = dir.path() / "ws";
    options.Projects = 1;
    options.Points = 20;
    options.JpegPhotos = 3;
    ws = GenerateSampleWorkspace(options);
    source = MakeLocalSource(ws.Root.string());
  }

  // The project's inputs, its photo listing counted.
  TProjectInputs Gather() {
    const TProjectInfoArray projects = ListProjects(source);
    if (projects.empty()) throw std::runtime_error("no project listed");
    TGatherResult gathered = GatherProjectInputs(source, projects.front(), programDir.string(), events);
    if (!gathered.Inputs) throw std::runtime_error("gather stopped: " + gathered.Stop.Message);
    TProjectInputs inputs = std::move(*gathered.Inputs);
    // The init-capture copies the gathered listing before PhotoFiles is replaced, so the wrapper
    // calls the real listing and not itself; each call bumps the fixture's counter, which shows
    // how often the generation read the photo folder.
    inputs.PhotoFiles = [this, listing = inputs.PhotoFiles] {
      ++listings;
      return listing();
    };
    return inputs;
  }

  // An empty name leaves that template unset, so the generation falls back to its built-in
  // document; only the first character is checked.
  TGenerateOptions Options(const char* fieldbook, const char* pointsList) const {
    TGenerateOptions options;
    options.ProgramDir = programDir.string();
    options.Now = 45000.5;
    if (*fieldbook) options.Templates.Fieldbook = PathToUtf8(programDir / "Templates" / fieldbook);
    if (*pointsList) options.Templates.PointsList = PathToUtf8(programDir / "Templates" / pointsList);
    return options;
  }

  test::TempDir dir;
  fs::path programDir;
  TSampleWorkspace ws;
  TFileSource source;
  QuietEvents events;
  KnownInstrument prompt;
  TReportConfig config;
  int listings = 0;
};

TEST_F(PhotoGenerationTest, PhotosAreReadOnlyForTemplatesThatPrintThem) {
  struct Case {
    const char* fieldbook;
    const char* pointsList;
    int listings;
    size_t thumbnails;  // in the field book
  };
  const Case cases[] = {
      {"", "", 0, 0},                       // the built-in Markdown and text documents
      {"", "points_a4.html.tpl", 0, 0},     // the A4 coordinate list prints no photos
      {"fieldbook_a4.html.tpl", "", 1, 3},  // the JPEGs; the PNGs are listed without
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fieldbook) + " / " + c.pointsList);
    // The fixture outlives the loop, so the previous case's count is cleared first.
    listings = 0;
    // Gather runs anew for each case, so the counted wrapper belongs to this generation only, and
    // one listing must serve both documents.
    const TGenerateResult result = GenerateReport(Gather(), config, prompt, events, Options(c.fieldbook, c.pointsList));
    ASSERT_TRUE(result.Report) << result.Stop.Message;
    EXPECT_EQ(listings, c.listings);
    // One JPEG data URL per readable JPEG: the sample's three JPEGs give 3, and templates that
    // print no photos give 0.
    EXPECT_EQ(CountOf(result.Report->FieldbookText, "data:image/jpeg;base64,"), c.thumbnails);
    if (c.listings > 0) {
      // Three PNGs and three JPEGs (one of them without an EXIF time).
      EXPECT_NE(result.Report->FieldbookText.find("Melléklet: fényképek (6)"), std::string::npos);
      // Each of the three PNGs is listed in the appendix without a thumbnail, with this note.
      EXPECT_EQ(CountOf(result.Report->FieldbookText, "nincs bélyegkép: nem olvasható JPEG"), 3u);
    }
  }
}

TEST_F(PhotoGenerationTest, UnreachablePhotosLeaveTheAppendixEmpty) {
  TProjectInputs inputs = Gather();
  // The listing now throws, as a photo folder that cannot be reached would.
  inputs.PhotoFiles = []() -> std::vector<TPhotoFile> { throw TFileError("a telefon nem válaszol"); };
  const TGenerateResult result =
      GenerateReport(std::move(inputs), config, prompt, events, Options("fieldbook_a4.html.tpl", ""));
  ASSERT_TRUE(result.Report) << result.Stop.Message;
  // The warning carries the thrown message, followed by a period.
  EXPECT_NE(result.Report->Warnings.find("a projekt fényképei nem érhetők el, a fényképmelléklet üres: a telefon nem "
                                         "válaszol."),
            std::string::npos)
      << result.Report->Warnings;
  // No appendix heading is printed at all, not even one with a count of zero.
  EXPECT_EQ(result.Report->FieldbookText.find("Melléklet: fényképek"), std::string::npos);
}

}  // namespace
}  // namespace velmaro
