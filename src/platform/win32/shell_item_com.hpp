#pragma once
// The Shell items of the program (TShellItem) for Shell objects that Windows
// code outside the platform layer holds: the folder dialog's choice, and what
// a device scan thread hands over.
#include <windows.h>
// After windows.h, which it builds on.
#include <shobjidl.h>

#include <chrono>
#include <functional>
#include <vector>

#include "platform/shell_item.hpp"

namespace velmaro::win32 {

// The item for a Shell item of the calling thread; nullptr for none.
TShellItemRef ShellItemOfComItem(IShellItem* item);

// What another thread handed over: the item marshalled into `marshalled`
// (used up here; may be null) and its absolute ID list (may be empty). The
// item rebuilt on this thread from the ID list when that still answers; else
// the handed-over item itself, which some devices' items need (they do not
// rebuild from an ID list); nullptr when neither answers.
TShellItemRef RedeemHandedOverItem(IStream* marshalled, const std::vector<BYTE>& idList);

// Runs `question` on a thread of its own (in a COM apartment of its own) and
// waits at most `limit` for the answer: a device that does not answer must
// not hang the window. False when no answer came in time; the thread is then
// left to finish alone, so `question` must own whatever it uses.
bool AnswerWithin(std::function<bool()> question, std::chrono::milliseconds limit);

// How long the window waits for a device item to validate.
inline constexpr std::chrono::milliseconds kDeviceAnswerLimit{5000};

}  // namespace velmaro::win32
