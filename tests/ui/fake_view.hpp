#pragma once
// A view that records what the window logic shows and answers its questions
// from preset values.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "reference/config.hpp"
#include "ui/main_view.hpp"

namespace velmaro::test {

class FakeView : public IMainView {
 public:
  std::vector<std::string> statuses;
  std::vector<std::string> messages;
  std::vector<std::string> prompts;  // guessed serials the prompt was shown with
  TInstrumentAnswer promptAnswer;
  std::optional<std::string> exportFolder;
  std::vector<TProjectRow> rows;
  bool generateEnabled = false, exportEnabled = false;
  std::string fieldbookPreview, pointsPreview;
  int fieldbookPageShown = 0;
  int busy = 0;
  std::string fieldbookTemplate, pointsTemplate;
  TSettingsValues settings;
  TExportChoices choices;
  int fillSettingsCalls = 0;

  void ShowStatus(const std::string& text) override { statuses.push_back(text); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void SetBusy(bool on) override { busy += on ? 1 : -1; }
  // What the window's event processing runs in the middle of a job (a timer, a
  // posted message); also run while the export folder chooser is open.
  std::function<void()> pendingEvents;
  void ProcessPendingEvents() override {
    if (pendingEvents) pendingEvents();
  }
  TInstrumentAnswer PromptInstrument(const std::string& guessedSerial) override {
    prompts.push_back(guessedSerial);
    return promptAnswer;
  }
  std::optional<std::string> ChooseExportFolder() override {
    if (pendingEvents) pendingEvents();
    return exportFolder;
  }
  void SetSourceText(const std::string&) override {}
  void SetProjectRows(const std::vector<TProjectRow>& r) override { rows = r; }
  void SetGenerateEnabled(bool on) override { generateEnabled = on; }
  void SetExportEnabled(bool on) override { exportEnabled = on; }
  void SetPreviews(const std::string& f, const std::string& p) override {
    fieldbookPreview = f;
    pointsPreview = p;
  }
  void ShowFieldbookPage() override { ++fieldbookPageShown; }
  void FillSettings(const TReportConfig& config) override {
    ++fillSettingsCalls;
    fieldbookTemplate = config.FieldbookTemplate;
    pointsTemplate = config.PointsListTemplate;
    shownTolerances = ToleranceTexts(config.Tolerances);
  }
  TToleranceTexts shownTolerances;
  TSettingsValues SettingsValues() override { return settings; }
  std::string FieldbookTemplateText() override { return fieldbookTemplate; }
  std::string PointsTemplateText() override { return pointsTemplate; }
  TExportChoices ExportChoices() override { return choices; }

  std::string LastStatus() const { return statuses.empty() ? std::string() : statuses.back(); }
};

}  // namespace velmaro::test
