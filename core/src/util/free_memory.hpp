#pragma once
// Hands the allocator's free pages back to the system: after a burst (a big
// message, a busy day written) what was freed would otherwise stay resident.

namespace ostrelin {

// Every arena's, not only the calling thread's. A no-op off glibc.
void hand_back_free_memory();

}  // namespace ostrelin
