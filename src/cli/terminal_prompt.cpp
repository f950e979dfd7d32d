/*
 * Asks on the terminal for the serial number and licence of an unknown instrument. The question
 * goes to the error stream, so standard output stays free for results. Any end of input gives an
 * empty answer.
 */
#include "cli/terminal_prompt.hpp"

#include <istream>
#include <ostream>
#include <utility>

#include "common/text.hpp"

namespace velmaro {

namespace {

// Reads one answer line; false at the end of the input.
bool AskLine(std::istream& in, std::ostream& err, const std::string& question, std::string& answer) {
  err << question;
  err.flush();
  std::string line;
  // The newline puts whatever is printed next on a line of its own after the unanswered question.
  if (!std::getline(in, line)) {
    err << '\n';
    return false;
  }
  // Drops the CR that a CRLF line leaves behind.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  answer = std::move(line);
  return true;
}

}  // namespace

TInstrumentAnswer PromptInstrumentOnTerminal(std::istream& in, std::ostream& err, const std::string& guessedSerial) {
  TInstrumentAnswer answer;
  err << "Új műszer - VITEL licenc megadása\n"
         "A projektben egy olyan műszer szerepel, aminek a gyári száma még nincs elmentve. Ellenőrizd/javítsd a "
         "gyári számot, és add meg a hozzá tartozó VITEL licencet.\n";
  // Like the dialog, what was typed stays until it is changed; Enter keeps it.
  std::string serial = guessedSerial, vitel;
  while (true) {
    std::string line;
    if (!AskLine(in, err, serial.empty() ? std::string("Gyári szám: ") : "Gyári szám [" + serial + "]: ", line))
      return {};
    // A blank line keeps the earlier value; with the guess "123", pressing Enter leaves serial as
    // "123".
    if (!TrimView(line).empty()) serial = line;
    if (!AskLine(in, err, vitel.empty() ? std::string("VITEL licenc: ") : "VITEL licenc [" + vitel + "]: ", line))
      return {};
    if (!TrimView(line).empty()) vitel = line;
    answer.Serial = Trim(serial);
    answer.Vitel = Trim(vitel);
    // The loop repeats both questions until both trimmed values are non-empty.
    if (!answer.Serial.empty() && !answer.Vitel.empty()) break;
    err << "Add meg a gyári számhoz tartozó VITEL licencet\n";
  }
  answer.Confirmed = true;
  return answer;
}

}  // namespace velmaro
