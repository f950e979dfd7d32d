#pragma once
// Shared set-up of the window tests: one QApplication for the program, a fresh
// program folder (templates, point types) per test and helpers for modal
// dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/file_io.hpp"
#include "support/program_folder.hpp"
#include "support/temp_dir.hpp"

namespace velmaro::test {

// The headless platform's one screen is 800 × 600 unless told otherwise,
// smaller than the window, so nothing about placement could be seen on it.
// It gets a laptop-sized screen instead, with the work area equal to it.
inline constexpr int kTestScreenWidth = 1600;
inline constexpr int kTestScreenHeight = 900;

inline QApplication& TestApp() {
  static int argc = 1;
  static char name[] = "test_qt";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    QTemporaryFile screens(QDir::tempPath() + QStringLiteral("/velmaro_test_screens_XXXXXX.json"));
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && screens.open()) {
      screens.write(QStringLiteral(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": %1, "height": %2,)"
                                   R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                        .arg(kTestScreenWidth)
                        .arg(kTestScreenHeight)
                        .toUtf8());
      screens.flush();
      qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
    }
    // The platform reads its configuration while the application starts.
    return new QApplication(argc, argv);
  }();
  return *app;
}

class QtWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    programDir = dir.path() / "program";
    test::MakeProgramFolder(programDir);
  }

  std::filesystem::path IniPath() const { return programDir / "Velmaro_Survey_Report.ini"; }

  TempDir dir;
  std::filesystem::path programDir;
};

// Runs `fn` on the next modal widget as soon as one is open (a message box or a
// dialog started with exec()), from inside its own event loop.
inline void OnNextModal(std::function<void(QWidget*)> fn) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, fn = std::move(fn)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    timer->stop();
    timer->deleteLater();
    fn(modal);
  });
  timer->start();
}

// The "key=value" lines of one section of an ini text, in file order.
inline std::vector<std::string> IniSectionLines(const std::string& text, const std::string& section) {
  std::vector<std::string> lines;
  bool inside = false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[')
      inside = line == "[" + section + "]";
    else if (inside && !line.empty())
      lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace velmaro::test
