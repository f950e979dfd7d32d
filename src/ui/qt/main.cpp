#include <QApplication>

#include "common/file_io.hpp"
#include "ui/qt/main_window.hpp"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Velmaro Survey Report"));
  velmaro::TfrmMain window(velmaro::ExecutableDir().string());
  window.show();
  return QApplication::exec();
}
