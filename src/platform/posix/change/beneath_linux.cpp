// openat2 with RESOLVE_BENEATH and RESOLVE_NO_SYMLINKS, from Linux 5.6 on.
// A system without it answers ENOSYS; a sandbox that does not know the call
// may answer EPERM. Either is learnt at the first try and not tried again
// until ResetState.

#include "platform/posix/base/offers.h"
#include "platform/posix/change/beneath.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat::posix {

namespace {

TOffer ResolveCalls;

} // namespace

int OpenBeneathInKernel(int Base, const std::string& Relative, TFd& Dir, bool& Offered) {
  Offered = ResolveCalls.Offered();
  if (!Offered) {
    return 0;
  }
  open_how How{};
  How.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  How.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  const long Fd = syscall(SYS_openat2, Base, Relative.c_str(), &How, sizeof How);
  if (Fd >= 0) {
    ResolveCalls.Learn(true);
    Dir.Reset(static_cast<int>(Fd));
    return 0;
  }
  const int Error = errno;
  if (!ResolveCalls.Known() && (Error == ENOSYS || Error == EPERM || Error == E2BIG)) {
    ResolveCalls.Learn(false);
    Offered = false;
    return 0;
  }
  return Error;
}

} // namespace plat::posix
