/*
 * Builds the modal dialog that asks for an instrument's serial number and its VITEL licence, then
 * reads the answer back. The constructor lays out the labels, edit boxes and buttons in a
 * fixed-size window. "Mentés" goes through btnOKClick, which closes the dialog only when both
 * boxes hold more than whitespace. "Mégse" rejects it. PromptInstrument prefills the guessed
 * serial, runs the dialog modally and returns the trimmed values.
 */
#include "ui/qt/instrument_prompt_dialog.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/text.hpp"

namespace velmaro {

TInstrumentPromptDialog::TInstrumentPromptDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Új műszer - VITEL licenc megadása"));
  // CustomizeWindowHint drops the default decorations, so the window keeps only its title and
  // close button, without minimise or maximise.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setObjectName(QStringLiteral("dlgInstrumentPrompt"));

  lblInfo =
      new QLabel(QStringLiteral("A projektben egy olyan műszer szerepel, aminek a gyári száma még nincs elmentve. "
                                "Ellenőrizd/javítsd a gyári számot, és add meg a hozzá tartozó VITEL licencet."));
  lblInfo->setWordWrap(true);
  lblInfo->setFixedWidth(400);
  lblInfo->setObjectName(QStringLiteral("lblInfo"));
  lblSerial = new QLabel(QStringLiteral("Gyári szám:"));
  edtSerial = new QLineEdit;
  edtSerial->setFixedWidth(288);
  edtSerial->setObjectName(QStringLiteral("edtSerial"));
  lblLicense = new QLabel(QStringLiteral("VITEL licenc:"));
  edtLicense = new QLineEdit;
  edtLicense->setFixedWidth(288);
  edtLicense->setObjectName(QStringLiteral("edtLicense"));
  btnOK = new QPushButton(QStringLiteral("Mentés"));
  // As the dialog's default button, "Mentés" is pressed by Enter in either edit box, which
  // therefore also passes the check below.
  btnOK->setDefault(true);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnCancel = new QPushButton(QStringLiteral("Mégse"));
  btnCancel->setObjectName(QStringLiteral("btnCancel"));

  auto* grid = new QGridLayout;
  grid->addWidget(lblSerial, 0, 0);
  grid->addWidget(edtSerial, 0, 1);
  grid->addWidget(lblLicense, 1, 0);
  grid->addWidget(edtLicense, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblInfo);
  layout->addLayout(grid);
  layout->addStretch();
  layout->addLayout(buttons);
  setFixedSize(440, 224);

  connect(btnOK, &QPushButton::clicked, this, &TInstrumentPromptDialog::btnOKClick);
  btnOK->setMinimumWidth(90);
  btnCancel->setMinimumWidth(90);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TInstrumentPromptDialog::btnOKClick() {
  // A box holding only spaces counts as empty. The dialog then stays open with a hint, keeping
  // what was typed.
  if (TrimView(edtSerial->text().toStdString()).empty() || TrimView(edtLicense->text().toStdString()).empty()) {
    QMessageBox::information(this, windowTitle(), QStringLiteral("Add meg a gyári számhoz tartozó VITEL licencet"));
    return;
  }
  accept();
}

TInstrumentAnswer PromptInstrument(const std::string& guessedSerial, QWidget* parent) {
  // On cancel or the close button the answer is returned as constructed, with nothing filled in.
  TInstrumentAnswer answer;
  TInstrumentPromptDialog dialog(parent);
  dialog.edtSerial->setText(QString::fromStdString(guessedSerial));
  if (dialog.exec() == QDialog::Accepted) {
    answer.Serial = Trim(dialog.edtSerial->text().toStdString());
    answer.Vitel = Trim(dialog.edtLicense->text().toStdString());
    // Confirmed is derived from the returned strings themselves, not from the accepted result
    // alone.
    answer.Confirmed = !answer.Serial.empty() && !answer.Vitel.empty();
  }
  return answer;
}

}  // namespace velmaro
