// For tests: an out-of-memory met by a helper thread. The test program's
// own operator new fails the first allocation of a given size that a thread
// other than the one that armed it makes, once.
#pragma once

#include <cstddef>

namespace fx {

// Arms the failure: the next allocation of Size bytes on another thread.
void FailAllocationOnAnotherThread(std::size_t Size);
// Whether the armed failure has happened (and is disarmed).
bool AllocationFailed();

} // namespace fx
