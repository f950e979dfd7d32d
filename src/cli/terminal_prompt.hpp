#pragma once
// The instrument prompt of the command line, asked on a terminal.
#include <iosfwd>
#include <string>

#include "job/job_types.hpp"

namespace velmaro {

// The instrument prompt on a terminal: the dialog's caption and information
// text, then the serial number (Enter keeps the guess) and the VITEL number,
// asked again with the dialog's message while either is empty. The end of the
// input counts as "Mégse". Values are trimmed.
TInstrumentAnswer PromptInstrumentOnTerminal(std::istream& in, std::ostream& err, const std::string& guessedSerial);

}  // namespace velmaro
