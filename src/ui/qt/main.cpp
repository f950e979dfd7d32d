#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/file_io.hpp"
#include "platform/program_folder.hpp"
#include "reference/config.hpp"
#include "ui/qt/instrument_prompt_dialog.hpp"
#include "ui/qt/main_window.hpp"

namespace {

namespace fs = std::filesystem;

void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

bool SavePage(velmaro::TfrmMain& window, QWidget* page, const QString& file) {
  window.pgPreview->setCurrentWidget(page);
  Settle();
  if (!window.grab().save(file)) {
    std::fprintf(stderr, "Nem sikerült menteni: %s\n", file.toLocal8Bit().constData());
    return false;
  }
  std::printf("%s\n", file.toLocal8Bit().constData());
  return true;
}

// Hidden mode for checking the look by eye: opens `folder`, generates its
// newest project that has raw data and saves a picture of every page into
// `outDir`. It works on a private copy of the program folder so that the
// user's settings stay untouched; a settings file beside the workspace folder
// (as in examples/) is used when there is one.
int RunScreenshots(const QString& outDir, const QString& folder) {
  if (folder.isEmpty()) {
    std::fprintf(stderr, "Használat: velmaro-survey-report --screenshots MAPPA MUNKATERÜLET\n");
    return 2;
  }
  QTemporaryDir programDir;
  if (!programDir.isValid() || !QDir().mkpath(outDir)) {
    std::fprintf(stderr, "Nem hozható létre a mappa.\n");
    return 1;
  }
  const fs::path target = fs::path(programDir.path().toStdString());
  const fs::path dataDir = velmaro::DataFolder();
  std::error_code ec;
  fs::copy(dataDir / "Templates", target / "Templates", fs::copy_options::recursive, ec);
  fs::copy_file(dataDir / "PointTypes.txt", target / "PointTypes.txt", ec);
  const QString workspace = QFileInfo(folder).absoluteFilePath();
  const fs::path iniBeside = fs::path(QFileInfo(workspace).absolutePath().toStdString()) / "Velmaro_Survey_Report.ini";
  if (fs::exists(iniBeside)) fs::copy_file(iniBeside, target / "Velmaro_Survey_Report.ini", ec);

  velmaro::TfrmMain window(target.string());
  window.MessageHook = [](const std::string& text) { std::fprintf(stderr, "Üzenet: %s\n", text.c_str()); };
  window.InstrumentPrompter = [](const std::string& guess) {
    return velmaro::TInstrumentAnswer{true, guess.empty() ? std::string("MINTA-001") : guess, "minta"};
  };
  // Opened before the window shows, so that its first activation finds a
  // source and starts no device scan.
  window.OpenFolder(workspace.toStdString());
  window.show();
  Settle();

  // The newest project with raw data, as a user would most likely pick it.
  const int best = window.Logic().NewestProjectWithRawData();
  if (best < 0) {
    std::fprintf(stderr, "Nincs nyers adattal rendelkező projekt: %s\n", workspace.toLocal8Bit().constData());
    return 1;
  }
  for (int i = 0; i < window.lvProjects->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = window.lvProjects->topLevelItem(i);
    if (item->data(0, Qt::UserRole).toInt() == best) window.lvProjects->setCurrentItem(item);
  }
  window.btnGenerate->click();
  Settle();
  if (window.Logic().LastProjectName.empty()) {
    std::fprintf(stderr, "A generálás nem sikerült: %s\n",
                 window.statusBar()->currentMessage().toLocal8Bit().constData());
    return 1;
  }

  const QString dir = QDir(outDir).absolutePath() + QStringLiteral("/");
  bool ok = SavePage(window, window.tsFieldbook, dir + QStringLiteral("1-fieldbook.png"));
  ok = SavePage(window, window.tsPoints, dir + QStringLiteral("2-points.png")) && ok;
  ok = SavePage(window, window.tsSettings, dir + QStringLiteral("3-settings.png")) && ok;

  velmaro::TInstrumentPromptDialog prompt(&window);
  prompt.edtSerial->setText(QStringLiteral("LG72459377"));
  prompt.show();
  Settle();
  const QString promptFile = dir + QStringLiteral("4-prompt.png");
  if (prompt.grab().save(promptFile))
    std::printf("%s\n", promptFile.toLocal8Bit().constData());
  else
    ok = false;
  prompt.close();
  window.close();
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Velmaro Survey Report"));
  QStringList args = QApplication::arguments();
  args.removeFirst();
  if (!args.isEmpty() && args.front() == QStringLiteral("--screenshots"))
    return RunScreenshots(args.value(1, QStringLiteral("screenshots")), args.value(2));

  const velmaro::TProgramFolders& folders = velmaro::ProgramFolders();
  velmaro::PrepareSettingsFolder(folders.Settings, velmaro::ExecutableDir());
  velmaro::TfrmMain window(folders.Data.string(), folders.Settings.string());
  // A workspace folder on the command line is opened at once, so it can be
  // reached even while the "Tallózás..." strip is hidden.
  if (!args.isEmpty()) window.OpenFolder(QFileInfo(args.front()).absoluteFilePath().toStdString());
  window.show();
  return QApplication::exec();
}
