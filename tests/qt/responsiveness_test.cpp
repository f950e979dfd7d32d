// Measures how long the window goes without processing events while it lists,
// generates and exports a large project. Runs only when VELMARO_BIG_WORKSPACE
// names a workspace root (e.g. one written by
// `velmaro-sample /tmp/big --projects 1 --points 100000`); it prints the
// figures and checks nothing about time.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "qt_fixture.hpp"
#include "sources/file_source.hpp"
#include "ui/qt/main_window.hpp"

namespace velmaro {
namespace {

using Clock = std::chrono::steady_clock;

// Notes every moment at which the event loop gets a chance to run.
class TTimedWindow : public TfrmMain {
 public:
  using TfrmMain::TfrmMain;

  // Starts one timed phase: `start_` and `last_` share the same instant, and the "(kezdet)" label
  // names the step until the first status text arrives.
  void Begin(const char* what) {
    what_ = what;
    last_ = Clock::now();
    longest_ = 0;
    longestAfter_ = "(kezdet)";
    lastText_ = "(kezdet)";
    start_ = last_;
  }
  void End() {
    // Counts the gap between the last event-loop turn and the end of the phase as well.
    Mark();
    std::printf("%-10s összesen %8.1f ms, leghosszabb blokkoló lépés %8.1f ms (utána: %s)\n", what_,
                Ms(Clock::now() - start_), longest_, longestAfter_.c_str());
  }

  void ProcessPendingEvents() override {
    // Closes the gap since the previous turn. `last_` is reset only after the base processing
    // returns, so time spent handling events is not counted as blocking.
    Mark();
    TfrmMain::ProcessPendingEvents();
    last_ = Clock::now();
  }
  void SetPreviews(const std::string& fieldbook, const std::string& pointsList) override {
    const Clock::time_point before = Clock::now();
    std::printf("  előnézet kérése: %8.1f ms a kezdet után\n", Ms(before - start_));
    TfrmMain::SetPreviews(fieldbook, pointsList);
    std::printf("  előnézet kitöltése (%zu + %zu bájt): %8.1f ms\n", fieldbook.size(), pointsList.size(),
                Ms(Clock::now() - before));
  }
  // Remembers the latest status text, so the longest gap is credited to the step announced just
  // before it.
  void ShowStatus(const std::string& text) override {
    TfrmMain::ShowStatus(text);
    lastText_ = text;
  }

 private:
  static double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
  // For example, if `last_` was 12 ms ago and `longest_` is 8, then `longest_` becomes 12 and
  // `longestAfter_` takes the current status text.
  void Mark() {
    const double ms = Ms(Clock::now() - last_);
    if (ms > longest_) {
      longest_ = ms;
      longestAfter_ = lastText_;
    }
  }

  // Points at the string literal passed to `Begin`, so it is never copied.
  const char* what_ = "";
  Clock::time_point start_, last_;
  double longest_ = 0;
  std::string longestAfter_, lastText_;
};

class ResponsivenessTest : public test::QtWindowTest {};

TEST_F(ResponsivenessTest, LongestBlockingStepsOfABigProject) {
  const char* root = std::getenv("VELMARO_BIG_WORKSPACE");
  if (!root) GTEST_SKIP() << "VELMARO_BIG_WORKSPACE is not set";
  TTimedWindow w(programDir.string());
  std::vector<std::string> messages;
  w.MessageHook = [&](const std::string& text) { messages.push_back(text); };
  // Answers the instrument question at once, so no prompt stops the timed run.
  w.InstrumentPrompter = [](const std::string& guess) { return TInstrumentAnswer{true, guess + "X", "V-1"}; };
  const std::filesystem::path out = dir.path() / "out";
  std::filesystem::create_directories(out);
  w.ExportFolderChooser = [&] { return std::optional<std::string>(out.string()); };
  w.show();

  w.Begin("listázás");
  w.Logic().LoadProjects(MakeLocalSource(root));
  w.End();
  ASSERT_GT(w.lvProjects->topLevelItemCount(), 0);
  // Selecting the first listed project is what lets the next assertion expect generation to be
  // enabled.
  w.lvProjects->setCurrentItem(w.lvProjects->topLevelItem(0));
  ASSERT_TRUE(w.btnGenerate->isEnabled());

  w.Begin("generálás");
  w.btnGenerate->click();
  w.End();
  // On failure, prints the first recorded message to explain why export stayed disabled.
  ASSERT_TRUE(w.btnExport->isEnabled()) << (messages.empty() ? "" : messages.front());

  // Both options are switched on, so the export phase also zips the project and writes the points
  // to DXF.
  w.chkZipProject->setChecked(true);
  w.chkSavePointsToDXF->setChecked(true);
  w.Begin("export");
  w.btnExport->click();
  w.End();
  EXPECT_TRUE(messages.empty()) << messages.front();
}

}  // namespace
}  // namespace velmaro
