// getxattrat exists from Linux 6.13 on, as number 464 on every architecture.
// A system without it answers ENOSYS; a sandbox that does not know the call
// may answer EPERM, and some kernels EINVAL.

#include "platform/posix/attributes/xattrat_linux.h"
#include "platform/posix/base/offers.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat::posix {

namespace {

// The call's argument block, as the kernel defines it.
struct TXattrArgs {
  std::uint64_t Value;
  std::uint32_t Size;
  std::uint32_t Flags;
};

constexpr long GetXattrAtCall = 464;

TOffer GetXattrAtCalls;

} // namespace

ssize_t GetXattrAt(int DirFd, const char* Name, const char* Attribute, char* Buffer,
                   std::size_t Size, bool& Offered) {
  Offered = GetXattrAtCalls.Offered();
  if (!Offered) {
    return -1;
  }
  TXattrArgs Args{reinterpret_cast<std::uintptr_t>(Buffer), static_cast<std::uint32_t>(Size), 0};
  const long N =
      syscall(GetXattrAtCall, DirFd, Name, AT_SYMLINK_NOFOLLOW, Attribute, &Args, sizeof Args);
  if (N >= 0 || (errno != ENOSYS && errno != EINVAL && errno != EPERM)) {
    return static_cast<ssize_t>(N);
  }
  GetXattrAtCalls.Learn(false);
  Offered = false;
  return -1;
}

} // namespace plat::posix
