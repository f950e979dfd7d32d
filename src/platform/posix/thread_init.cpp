#include "platform/thread_init.hpp"

namespace velmaro {

// GIO objects may be used from any thread; nothing to set up.
TThreadComInit::TThreadComInit() = default;
TThreadComInit::~TThreadComInit() = default;

}  // namespace velmaro
