// The instrument prompt, driven through its own modal loop: the answers come
// back trimmed, an empty field is refused with a message while the prompt
// stays open, and every way of closing it other than "Mentés" cancels.
#include "ui/win32/instrument_prompt_dialog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "win32/modal_driver.hpp"
#include "ui/win32/ui_metrics.hpp"

namespace velmaro::win32 {
namespace {

using testing::ChildTexts;
using testing::PostClick;
using testing::TextOf;
using testing::ThreadDialogs;
using testing::TModalDriver;

// The prompt among the thread's dialogs (it is the one with the serial box).
HWND FindPrompt() {
  // Returns the first thread dialog that has a child with id kIdPromptSerial; a message box shown
  // over the prompt has no such child, and that difference is all that tells the two apart.
  for (HWND dialog : ThreadDialogs()) {
    if (::GetDlgItem(dialog, kIdPromptSerial) != nullptr) return dialog;
  }
  return nullptr;
}

// A message box over the prompt.
HWND FindMessageBox() {
  for (HWND dialog : ThreadDialogs()) {
    // The reverse test of FindPrompt. While the prompt runs, any dialog of the thread without the
    // serial box is taken as the message box, so a third dialog would be picked up here too.
    if (::GetDlgItem(dialog, kIdPromptSerial) == nullptr) return dialog;
  }
  return nullptr;
}

// Fills the two boxes of the open prompt; false while it is not open yet.
TModalDriver::TStep Fill(const std::wstring& serial, const std::wstring& license) {
  // The strings are captured by value because the step runs later, from inside PromptInstrument's
  // modal loop, after Fill itself has returned.
  return [=] {
    HWND prompt = FindPrompt();
    // Without a prompt the step does nothing and reports false.
    if (prompt == nullptr) return false;
    ::SetDlgItemTextW(prompt, kIdPromptSerial, serial.c_str());
    ::SetDlgItemTextW(prompt, kIdPromptLicense, license.c_str());
    return true;
  };
}

// Like Fill, waits for the prompt, then clicks buttonId on it through PostClick; IDOK is "Mentés"
// and IDCANCEL is "Mégse".
TModalDriver::TStep Click(int buttonId) {
  return [=] {
    HWND prompt = FindPrompt();
    if (prompt == nullptr) return false;
    PostClick(prompt, buttonId);
    return true;
  };
}

// Reads everything the open prompt shows in one step, then cancels it so that PromptInstrument
// returns and the values can be compared outside the loop.
TEST(InstrumentPrompt, ShowsItsTextsWithTheGuessedSerialInTheDesignedSize) {
  std::wstring caption, serial, license;
  std::vector<std::wstring> texts;
  RECT client{};
  UINT dpi = 0;
  // The first step only reads. The second closes the prompt; without it PromptInstrument would not
  // return until the driver timed out.
  TModalDriver driver({[&] {
                         HWND prompt = FindPrompt();
                         if (prompt == nullptr) return false;
                         caption = TextOf(prompt);
                         serial = TextOf(::GetDlgItem(prompt, kIdPromptSerial));
                         license = TextOf(::GetDlgItem(prompt, kIdPromptLicense));
                         texts = ChildTexts(prompt);
                         ::GetClientRect(prompt, &client);
                         dpi = WindowDpi(prompt);
                         return true;
                       },
                       Click(IDCANCEL)});
  // The narrow guess contains "Ő", and the serial box must show the same text as wide characters.
  PromptInstrument(nullptr, "LG-Ő 1234");
  // Finished without TimedOut means every step ran and the prompt was closed by the steps.
  ASSERT_TRUE(driver.Finished());
  ASSERT_FALSE(driver.TimedOut());

  EXPECT_EQ(caption, L"Új műszer - VITEL licenc megadása");
  EXPECT_EQ(serial, L"LG-Ő 1234");
  EXPECT_EQ(license, L"");
  const std::vector<std::wstring> expected = {
      L"A projektben egy olyan műszer szerepel, aminek a gyári száma még nincs elmentve. "
      L"Ellenőrizd/javítsd a gyári számot, és add meg a hozzá tartozó VITEL licencet.",
      L"Gyári szám:",
      L"LG-Ő 1234",
      L"VITEL licenc:",
      L"",
      L"Mentés",
      L"Mégse"};
  // The children come in this order: the instruction, the serial label and box, the licence label
  // and box, then the two buttons. A reordered dialog fails here even if each text is right.
  EXPECT_EQ(texts, expected);
  // The client size is 440 x 224 design units passed through ScaleForDpi with the prompt's own
  // DPI, so the check holds at any display scaling.
  EXPECT_EQ(client.right, ScaleForDpi(440, dpi));
  EXPECT_EQ(client.bottom, ScaleForDpi(224, dpi));
}

TEST(InstrumentPrompt, SavedAnswersComeBackTrimmed) {
  struct TCase {
    const char* name;
    std::wstring serial, license;
    std::string expectedSerial, expectedLicense;
  };
  // "surrounding blanks" traces the trimming: "  LG 77 \t" loses its leading spaces and trailing
  // space and tab, and becomes "LG 77", while the inner space stays.
  const TCase cases[] = {
      {"plain", L"LG2", L"2024-2", "LG2", "2024-2"},
      {"surrounding blanks", L"  LG 77 \t", L"\t V-Ő 42  ", "LG 77", "V-Ő 42"},
      {"accents kept", L"ÁRVÍZTŰRŐ-1", L"tükörfúrógép", "ÁRVÍZTŰRŐ-1", "tükörfúrógép"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Fills both boxes, then presses "Mentés". The guess passed below is overwritten by Fill, so
    // it never reaches the answer.
    TModalDriver driver({Fill(c.serial, c.license), Click(IDOK)});
    const TInstrumentAnswer answer = PromptInstrument(nullptr, "guess");
    ASSERT_TRUE(driver.Finished());
    ASSERT_FALSE(driver.TimedOut());
    // Serial and Vitel are narrow strings compared with accented literals, so the answer carries
    // the typed text as UTF-8.
    EXPECT_TRUE(answer.Confirmed);
    EXPECT_EQ(answer.Serial, c.expectedSerial);
    EXPECT_EQ(answer.Vitel, c.expectedLicense);
  }
}

// Enter arrives as WM_KEYDOWN on the licence box, the way a key press reaches a focused edit, and
// must confirm exactly as "Mentés" does.
TEST(InstrumentPrompt, EnterPressesMentes) {
  TModalDriver driver({Fill(L"S-1", L"V-1"), [] {
                         HWND prompt = FindPrompt();
                         if (prompt == nullptr) return false;
                         ::PostMessageW(::GetDlgItem(prompt, kIdPromptLicense), WM_KEYDOWN, VK_RETURN, 0);
                         return true;
                       }});
  const TInstrumentAnswer answer = PromptInstrument(nullptr, "");
  ASSERT_TRUE(driver.Finished());
  ASSERT_FALSE(driver.TimedOut());
  EXPECT_TRUE(answer.Confirmed);
  EXPECT_EQ(answer.Serial, "S-1");
  EXPECT_EQ(answer.Vitel, "V-1");
}

// "Mentés" (or Enter) with an empty field: the message, then the prompt is
// still open; the user gives up with "Mégse".
TEST(InstrumentPrompt, AnEmptyFieldIsRefusedWithAMessageAndThePromptStaysOpen) {
  struct TCase {
    const char* name;
    std::wstring serial, license;
    bool enterKey;
  };
  // Blanks and tabs alone count as empty, the same way trimming treats them. The last case submits
  // with Enter instead of a click.
  const TCase cases[] = {
      {"empty licence", L"LG2", L"", false},
      {"empty serial", L"", L"V-1", false},
      {"serial of blanks only", L"   ", L"V-1", false},
      {"licence of blanks only, Enter", L"LG2", L" \t ", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::wstring> messageTexts;
    std::wstring messageCaption;
    bool promptOpenAfterMessage = false;
    // Five steps in order: fill, submit, read and dismiss the message box, check that the prompt
    // survived, then give up with "Mégse".
    TModalDriver driver({Fill(c.serial, c.license),
                         [&] {
                           HWND prompt = FindPrompt();
                           if (prompt == nullptr) return false;
                           if (c.enterKey) {
                             ::PostMessageW(::GetDlgItem(prompt, kIdPromptLicense), WM_KEYDOWN, VK_RETURN, 0);
                           } else {
                             PostClick(prompt, IDOK);
                           }
                           return true;
                         },
                         [&] {
                           // Waits for the second dialog, the message box shown over the
                           // still-open prompt.
                           HWND box = FindMessageBox();
                           if (box == nullptr) return false;
                           messageCaption = TextOf(box);
                           messageTexts = ChildTexts(box);
                           PostClick(box, IDOK);
                           return true;
                         },
                         [&] {
                           // Waits until the message box is gone before looking for the prompt, so
                           // the check sees the state after dismissal.
                           if (FindMessageBox() != nullptr) return false;
                           promptOpenAfterMessage = FindPrompt() != nullptr;
                           return true;
                         },
                         Click(IDCANCEL)});
    const TInstrumentAnswer answer = PromptInstrument(nullptr, "");
    ASSERT_TRUE(driver.Finished());
    ASSERT_FALSE(driver.TimedOut());
    EXPECT_EQ(messageCaption, L"Új műszer - VITEL licenc megadása");
    // One message text covers an empty serial and an empty licence alike; it only has to appear
    // among the box's child texts.
    EXPECT_NE(std::find(messageTexts.begin(), messageTexts.end(), L"Add meg a gyári számhoz tartozó VITEL licencet"),
              messageTexts.end());
    EXPECT_TRUE(promptOpenAfterMessage);
    // Confirmed is false because the prompt finally ended with "Mégse", even though "Mentés" was
    // pressed first.
    EXPECT_FALSE(answer.Confirmed);
  }
}

TEST(InstrumentPrompt, EveryOtherWayOutCancels) {
  struct TCase {
    const char* name;
    TModalDriver::TStep close;
  };
  // The three ways out: the "Mégse" button, Esc sent to the serial box, and SC_CLOSE as the title
  // bar's close button sends it.
  const TCase cases[] = {
      {"Mégse", Click(IDCANCEL)},
      {"Esc",
       [] {
         HWND prompt = FindPrompt();
         if (prompt == nullptr) return false;
         ::PostMessageW(::GetDlgItem(prompt, kIdPromptSerial), WM_KEYDOWN, VK_ESCAPE, 0);
         return true;
       }},
      {"the window's close button",
       [] {
         HWND prompt = FindPrompt();
         if (prompt == nullptr) return false;
         ::PostMessageW(prompt, WM_SYSCOMMAND, SC_CLOSE, 0);
         return true;
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Valid values are filled first, so the test shows that cancelling discards typed answers, not
    // only empty ones.
    TModalDriver driver({Fill(L"LG2", L"V-1"), c.close});
    const TInstrumentAnswer answer = PromptInstrument(nullptr, "LG2");
    ASSERT_TRUE(driver.Finished());
    ASSERT_FALSE(driver.TimedOut());
    EXPECT_FALSE(answer.Confirmed);
    // A cancel returns both strings empty, neither the filled "LG2"/"V-1" nor the guess.
    EXPECT_EQ(answer.Serial, "");
    EXPECT_EQ(answer.Vitel, "");
  }
}

TEST(InstrumentPrompt, OwnedPromptIsCentredOnItsOwnerAndReturnsToIt) {
  // A visible STATIC window at 100,80 with a size of 900 x 600 serves as owner.
  HWND owner = ::CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 900, 600, nullptr,
                                 nullptr, ::GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(owner, nullptr);
  HWND promptOwner = nullptr;
  bool ownerDisabled = false;
  RECT ownerRect{}, promptRect{};
  TModalDriver driver({[&] {
                         HWND prompt = FindPrompt();
                         if (prompt == nullptr) return false;
                         promptOwner = ::GetWindow(prompt, GW_OWNER);
                         // Read while the prompt is open: a modal prompt keeps its owner disabled
                         // for its whole lifetime.
                         ownerDisabled = !::IsWindowEnabled(owner);
                         ::GetWindowRect(owner, &ownerRect);
                         ::GetWindowRect(prompt, &promptRect);
                         return true;
                       },
                       Click(IDCANCEL)});
  PromptInstrument(owner, "");
  ASSERT_TRUE(driver.Finished());
  EXPECT_EQ(promptOwner, owner);
  EXPECT_TRUE(ownerDisabled);
  // After PromptInstrument returns, the owner must be enabled again.
  EXPECT_TRUE(::IsWindowEnabled(owner));
  // Integer halving of odd sizes can shift a centre by one pixel, hence the tolerance of 1.
  const auto centre = [](const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
  EXPECT_NEAR(centre(promptRect).x, centre(ownerRect).x, 1);
  EXPECT_NEAR(centre(promptRect).y, centre(ownerRect).y, 1);
  ::DestroyWindow(owner);
}

}  // namespace
}  // namespace velmaro::win32
