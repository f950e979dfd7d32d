/*
 * Drives the instrument prompt dialog with real mouse clicks through QTest. OK is expected to
 * accept and hide the dialog only when both the serial and the licence hold more than blanks;
 * otherwise a message box appears and the dialog stays open, while Cancel rejects.
 * PromptInstrument is also checked as a whole: test::OnNextModal fills in and answers the dialog
 * once it runs modally, so the call returns either a confirmed, trimmed answer or an empty,
 * unconfirmed one.
 */
#include "ui/qt/instrument_prompt_dialog.hpp"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "qt_fixture.hpp"

namespace velmaro {
namespace {

class InstrumentPromptDialogTest : public ::testing::Test {
 protected:
  // Every test needs the shared application object from test::TestApp before any widget is built.
  void SetUp() override { test::TestApp(); }
};

TEST_F(InstrumentPromptDialogTest, AcceptsWhenBothFieldsAreFilled) {
  TInstrumentPromptDialog prompt;
  prompt.edtSerial->setText(QStringLiteral("LG1"));
  prompt.edtLicense->setText(QStringLiteral("2024-1"));
  prompt.show();
  QTest::mouseClick(prompt.btnOK, Qt::LeftButton);
  EXPECT_EQ(prompt.result(), QDialog::Accepted);
  EXPECT_FALSE(prompt.isVisible());
}

TEST_F(InstrumentPromptDialogTest, RefusesEmptyFieldsWithAMessageAndStaysOpen) {
  const struct {
    const char* serial;
    const char* license;
  } cases[] = {{"", "2024-1"}, {"LG1", ""}, {"  ", " \t"}, {"LG1", "   "}};
  // Blank-only text, such as two spaces or a space and a tab, must be refused just like a truly
  // empty field.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.serial << "\" / \"" << c.license << '"');
    TInstrumentPromptDialog prompt;
    prompt.edtSerial->setText(QString::fromUtf8(c.serial));
    prompt.edtLicense->setText(QString::fromUtf8(c.license));
    prompt.show();
    QString shown;
    // The refusal box is modal, so the hook is registered before the click; it records the box's
    // text and closes it, which lets mouseClick return.
    test::OnNextModal([&](QWidget* modal) {
      if (auto* box = qobject_cast<QMessageBox*>(modal)) shown = box->text();
      modal->close();
    });
    QTest::mouseClick(prompt.btnOK, Qt::LeftButton);
    EXPECT_EQ(shown, QStringLiteral("Add meg a gyári számhoz tartozó VITEL licencet"));
    EXPECT_TRUE(prompt.isVisible());
    EXPECT_NE(prompt.result(), QDialog::Accepted);
  }
}

TEST_F(InstrumentPromptDialogTest, CancelRejects) {
  TInstrumentPromptDialog prompt;
  prompt.edtSerial->setText(QStringLiteral("LG1"));
  prompt.edtLicense->setText(QStringLiteral("2024-1"));
  prompt.show();
  QTest::mouseClick(prompt.btnCancel, Qt::LeftButton);
  EXPECT_EQ(prompt.result(), QDialog::Rejected);
  EXPECT_FALSE(prompt.isVisible());
}

TEST_F(InstrumentPromptDialogTest, ModalPromptReturnsTrimmedAnswerOrNothing) {
  const struct {
    const char* name;
    bool pressOk;
    const char* license;
    TInstrumentAnswer expected;
  } cases[] = {
      {"saved", true, "  2024-7 ", {true, "LG9", "2024-7"}},
      {"cancelled", false, "2024-7", {false, "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QString prefilled;
    // PromptInstrument runs the dialog modally and blocks, so this hook does the user's part: it
    // notes the prefilled serial, appends two blanks that the answer must drop, types the licence
    // and presses a button.
    test::OnNextModal([&](QWidget* modal) {
      auto* prompt = qobject_cast<TInstrumentPromptDialog*>(modal);
      if (!prompt) {
        ADD_FAILURE() << "another modal window opened";
        modal->close();
        return;
      }
      prefilled = prompt->edtSerial->text();
      prompt->edtSerial->setText(prompt->edtSerial->text() + QStringLiteral("  "));
      prompt->edtLicense->setText(QString::fromUtf8(c.license));
      QTest::mouseClick(c.pressOk ? prompt->btnOK : prompt->btnCancel, Qt::LeftButton);
    });
    TInstrumentAnswer answer = PromptInstrument("LG9");
    EXPECT_EQ(prefilled, QStringLiteral("LG9"));
    EXPECT_EQ(answer.Confirmed, c.expected.Confirmed);
    EXPECT_EQ(answer.Serial, c.expected.Serial);
    EXPECT_EQ(answer.Vitel, c.expected.Vitel);
  }
}

}  // namespace
}  // namespace velmaro
