/*
 * Holds the thread in the COM apartment, leaving at destruction only if Join succeeded.
 */
#include "platform/thread_init.hpp"

#include "platform/win32/com_apartment.hpp"

namespace velmaro {

TThreadComInit::TThreadComInit() : ready_(TComApartment::Join()) { joined_ = ready_; }

TThreadComInit::~TThreadComInit() {
  if (joined_) TComApartment::Leave();
}

}  // namespace velmaro
