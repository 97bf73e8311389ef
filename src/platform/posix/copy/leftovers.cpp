#include "platform/posix/copy/leftovers.h"

#include "platform/leftovers.h"
#include "platform/platform.h"
#include "platform/tempname.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>

namespace plat::posix {

std::string CopyTempName(pid_t Pid, unsigned Counter) {
  return plat::CopyTempName(static_cast<std::uint32_t>(Pid), Counter);
}

bool IsCopyTempName(std::string_view Name, pid_t& Pid) {
  std::uint32_t Number = 0;
  if (!plat::IsCopyTempName(Name, Number) ||
      Number > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) {
    return false;
  }
  Pid = static_cast<pid_t>(Number);
  return true;
}

bool IsStaleLeftover(int DirFd, const std::string& Name, pid_t Pid) {
  if (!LeftoverRemovalAllowed() || Pid <= 0) {
    return false;
  }
  struct stat St {};
  if (fstatat(DirFd, Name.c_str(), &St, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(St.st_mode)) {
    return false;
  }
  // A process that cannot be signalled for want of permission is running.
  return kill(Pid, 0) != 0 && errno == ESRCH;
}

} // namespace plat::posix
