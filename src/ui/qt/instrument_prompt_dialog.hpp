#pragma once
// The modal prompt for the VITEL number of an instrument that is not known yet.
#include <QDialog>
#include <string>

#include "ui/main_view.hpp"

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmaro {

class TInstrumentPromptDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TInstrumentPromptDialog(QWidget* parent = nullptr);

  QLabel* lblInfo;
  QLabel* lblSerial;
  QLineEdit* edtSerial;
  QLabel* lblLicense;
  QLineEdit* edtLicense;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 private slots:
  void btnOKClick();
};

// Shows the prompt prefilled with the guessed serial; confirmed only when both
// trimmed values are non-empty and the user pressed "Mentés".
TInstrumentAnswer PromptInstrument(const std::string& guessedSerial, QWidget* parent = nullptr);

}  // namespace velmaro
