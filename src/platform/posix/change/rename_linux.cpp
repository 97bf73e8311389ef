// The rename that refuses to replace on Linux: renameat2 with
// RENAME_NOREPLACE, which some file systems do not support.

#include "platform/posix/change/rename.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace plat::posix {

int RenameExclusive(int FromDir, const std::string& From, int ToDir, const std::string& To,
                    bool& Offered) {
  Offered = true;
  if (renameat2(FromDir, From.c_str(), ToDir, To.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
    Offered = false;
    return 0;
  }
  return errno;
}

} // namespace plat::posix
