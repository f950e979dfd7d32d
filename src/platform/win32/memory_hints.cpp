#include "platform/memory_hints.hpp"

namespace velmaro {

// Windows gives large pages only to programs holding a privilege that
// ordinary users lack, and has no call that maps fresh anonymous memory ahead
// of the first touch, so both hints cost nothing and do nothing here.
void AdviseHugePages(const void* /*data*/, size_t /*bytes*/) {}

void PrefaultPages(const void* /*data*/, size_t /*bytes*/) {}

}  // namespace velmaro
