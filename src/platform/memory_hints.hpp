#pragma once
// Hints to the system about big buffers that are about to be written from
// start to end. Touching fresh memory costs a page fault per page, which for
// buffers of tens or hundreds of megabytes can outweigh the work done in them
// (more so in a virtual machine, where every fault is a trip to the host).
// Both are hints: where the system cannot take them they do nothing.
#include <cstddef>

namespace velmaro {

// Asks for huge pages; only the 2 MiB-aligned middle of the range can take them.
void AdviseHugePages(const void* data, size_t bytes);

// Maps the whole pages of the range at once, ready for writing.
void PrefaultPages(const void* data, size_t bytes);

}  // namespace velmaro
