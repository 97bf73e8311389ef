/*
 * Builds a descriptor's name under /proc: 5 gives /proc/self/fd/5.
 */
#include "platform/posix/base/fdpath.h"

namespace plat::posix {

std::string FdPath(int Fd) {
  return "/proc/self/fd/" + std::to_string(Fd);
}

} // namespace plat::posix
