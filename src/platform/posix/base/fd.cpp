/*
 * Closes a held descriptor on replacement, unless the same number is given again.
 */
#include "platform/posix/base/fd.h"

#include <cerrno>
#include <unistd.h>

namespace plat::posix {

void TFd::Reset(int Descriptor) {
  if (Fd >= 0 && Fd != Descriptor) {
    const int Saved = errno;
    close(Fd);
    errno = Saved;
  }
  Fd = Descriptor;
}

} // namespace plat::posix
