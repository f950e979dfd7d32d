#pragma once
// The modal prompt for the VITEL licence of an instrument that is not known
// yet, built in code.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "job/job_types.hpp"

namespace velmaro::win32 {

// Control ids of the prompt; the buttons are IDOK "Mentés" and IDCANCEL "Mégse".
inline constexpr int kIdPromptInfo = 1101, kIdPromptSerial = 1102, kIdPromptLicense = 1103;

// Shows the prompt, owned by `owner` (may be nullptr), prefilled with the
// guessed serial; confirmed only when both trimmed values are non-empty and
// the user pressed "Mentés". The answers are trimmed.
TInstrumentAnswer PromptInstrument(HWND owner, const std::string& guessedSerial);

}  // namespace velmaro::win32
