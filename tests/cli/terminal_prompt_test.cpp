/*
 * Feeds typed lines through a string stream to PromptInstrumentOnTerminal and checks the returned
 * answer and the text it wrote to the error stream. Each case sets a guessed serial, the typed
 * input and the expected confirmation, serial, VITEL licence and number of repeat messages.
 */
#include "cli/terminal_prompt.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace velmaro {
namespace {

// The heading line plus this text must open the error output in every case, even when the input
// ends at once.
constexpr const char* kPromptInfo =
    "A projektben egy olyan műszer szerepel, aminek a gyári száma még nincs elmentve. Ellenőrizd/javítsd a gyári "
    "számot, és add meg a hozzá tartozó VITEL licencet.";
constexpr const char* kPromptMessage = "Add meg a gyári számhoz tartozó VITEL licencet";

TEST(TerminalPrompt, AsksAgainUntilBothAreGivenOrTheInputEnds) {
  // An input that ends early gives an unconfirmed answer with both fields empty, even if one was
  // typed: "   \nV1\n" ends unconfirmed with "" and "" after one message.
  struct Case {
    const char* name;
    const char* guess;
    const char* typed;
    bool confirmed;
    const char* serial;
    const char* vitel;
    int messages;  // times the dialog's message was shown
  } cases[] = {
      {"both typed", "", "S1\nV1\n", true, "S1", "V1", 0},
      {"Enter keeps the guess", "G1", "\nV1\n", true, "G1", "V1", 0},
      {"trimmed, inner blanks kept", "", "  S 1 \r\n V 1 \n", true, "S 1", "V 1", 0},
      {"empty VITEL asked again", "G1", "\n\n\n V2 \n", true, "G1", "V2", 1},
      {"empty serial asked again, VITEL kept", "", "\nV1\nS1\n\n", true, "S1", "V1", 1},
      {"blanks only count as empty", "", "   \nV1\n", false, "", "", 1},
      {"end of input at once", "G1", "", false, "", "", 0},
      {"end of input after the message", "G1", "\n\n", false, "", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.typed);
    std::ostringstream err;
    const TInstrumentAnswer answer = PromptInstrumentOnTerminal(in, err, c.guess);
    EXPECT_EQ(answer.Confirmed, c.confirmed);
    EXPECT_EQ(answer.Serial, c.serial);
    EXPECT_EQ(answer.Vitel, c.vitel);
    const std::string text = err.str();
    // rfind from position 0 can match only at the very start, so this checks a prefix.
    EXPECT_EQ(text.rfind(std::string("Új műszer - VITEL licenc megadása\n") + kPromptInfo + "\n", 0), 0u) << text;
    int shown = 0;
    // Searching again from at + 1 steps past each match, so every showing of the message counts
    // once.
    for (size_t at = text.find(kPromptMessage); at != std::string::npos; at = text.find(kPromptMessage, at + 1))
      ++shown;
    EXPECT_EQ(shown, c.messages) << text;
  }
}

}  // namespace
}  // namespace velmaro
