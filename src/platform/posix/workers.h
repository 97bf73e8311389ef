// A few threads that read the status of the entries of a listing side by
// side. The program itself stays one straight thread: it waits for the
// work it hands out and sees only the finished results.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

namespace plat::posix {

// Runs Work(0) .. Work(Count - 1), in any order and on any of the threads
// (the caller's included), and returns when every call has returned. When a
// call throws, the items not yet begun are left out, every helper finishes
// the call it is in, and then the first exception thrown is thrown again on
// the caller's thread. Where no helper thread can be started (a limit on
// threads or on memory), all the work is done on the caller's thread.
void ParallelFor(std::size_t Count, const std::function<void(std::size_t)>& Work);

// For tests: the number of helper threads from now on, whatever the number
// of cores (0 for none). The helpers of before are ended first.
void SetHelperCount(unsigned Count);
// The count SetHelperCount forced, if it was called: other helpers of the
// backend keep to it too.
std::optional<unsigned> ForcedHelperCount();
// The number of helper threads that are running (they start at the first
// work large enough for them).
unsigned RunningHelpers();

} // namespace plat::posix
