// The rename that refuses to replace on Linux: renameat2 with
// RENAME_NOREPLACE, which some file systems do not support.

#include "platform/posix/rename.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace plat::posix {

int RenameExclusive(const std::string& From, const std::string& To, bool& Offered) {
  Offered = true;
  if (renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
    Offered = false;
    return 0;
  }
  return errno;
}

} // namespace plat::posix
