// The cores a process may run on, on Linux: its affinity mask, which a
// restriction such as taskset narrows, rather than every core the machine has.

#include "platform/posix/base/cores.h"

#include <sched.h>
#include <thread>

namespace plat::posix {

unsigned UsableCores() {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  if (sched_getaffinity(0, sizeof Set, &Set) == 0) {
    const int Count = CPU_COUNT(&Set);
    if (Count > 0) {
      return static_cast<unsigned>(Count);
    }
  }
  const unsigned Machine = std::thread::hardware_concurrency();
  return Machine > 0 ? Machine : 1;
}

} // namespace plat::posix
