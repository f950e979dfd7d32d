#pragma once
// The window's captions: bold and grey, above or beside what they name.
#include <QFont>
#include <QLabel>

namespace velmaro {

inline QLabel* CaptionLabel(const QString& text) {
  auto* label = new QLabel(text);
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  label->setStyleSheet(QStringLiteral("color: grey;"));
  return label;
}

}  // namespace velmaro
