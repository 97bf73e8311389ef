// A few threads that read the status of the entries of a listing side by
// side. The program itself stays one straight thread: it waits for the
// work it hands out and sees only the finished results.
#pragma once

#include <cstddef>
#include <functional>

namespace plat::posix {

// Runs Work(0) .. Work(Count - 1), in any order and on any of the threads
// (the caller's included), and returns when every call has returned.
void ParallelFor(std::size_t Count, const std::function<void(std::size_t)>& Work);

} // namespace plat::posix
