#pragma once
// The Qt main window under test: its message boxes, export folder and
// instrument prompts recorded instead of shown; widgets found by their names.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTableWidget>
#include <QTreeWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qt_fixture.hpp"
#include "sample/sample_workspace.hpp"
#include "ui/qt/main_window.hpp"

namespace velmaro::window_test {

// A widget of the window, found by the name its designers gave it.
template <typename T>
T* Named(const QObject& window, const char* name) {
  T* found = window.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

inline QTableWidget* VitelGrid(const QObject& window) { return Named<QTableWidget>(window, "sgVitel"); }

// The box of LimitFields()[i], named by its key.
inline QLineEdit* ToleranceBox(const QObject& window, size_t i) {
  const std::string key(LimitFields()[i].Key);
  return Named<QLineEdit>(window, key.c_str());
}

class MainWindowTest : public test::QtWindowTest {
 protected:
  // A window whose message boxes are recorded instead of shown.
  std::unique_ptr<TfrmMain> MakeWindow() {
    auto w = std::make_unique<TfrmMain>(programDir.string());
    w->MessageHook = [this](const std::string& text) { messages.push_back(text); };
    w->ExportFolderChooser = [] { return std::optional<std::string>(); };
    w->InstrumentPrompter = [this](const std::string& guess) {
      prompts.push_back(guess);
      return TInstrumentAnswer{};
    };
    return w;
  }

  TSampleWorkspace MakeWorkspace(int points = 25) {
    TSampleOptions options;
    options.OutDir = dir.path() / "ws";
    options.Points = points;
    return GenerateSampleWorkspace(options);
  }

  static QTreeWidgetItem* RowNamed(TfrmMain& w, const std::string& name) {
    for (int i = 0; i < w.lvProjects->topLevelItemCount(); ++i)
      if (w.lvProjects->topLevelItem(i)->text(0) == QString::fromStdString(name)) return w.lvProjects->topLevelItem(i);
    return nullptr;
  }

  static std::vector<std::string> ListedNames(TfrmMain& w) {
    std::vector<std::string> names;
    for (int i = 0; i < w.lvProjects->topLevelItemCount(); ++i)
      names.push_back(w.lvProjects->topLevelItem(i)->text(0).toStdString());
    return names;
  }

  std::vector<std::string> messages;
  std::vector<std::string> prompts;
};

}  // namespace velmaro::window_test
