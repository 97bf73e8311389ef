/*
 * Asks the kernel for a rename that refuses a taken name, and only where that is unsupported falls
 * back by kind of entry.
 */
#include "platform/posix/changes.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace plat::posix {

int RenameNoReplace(const std::string& From, const std::string& To, bool IsDir) {
  if (renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    return errno;
  }
  // The file system cannot rename that way.
  if (!IsDir) {
    // link itself fails with EEXIST when the new name is taken, so no separate look is needed
    // before it.
    if (link(From.c_str(), To.c_str()) != 0) {
      return errno;
    }
    return unlink(From.c_str()) == 0 ? 0 : errno;
  }
  struct stat St {};
  if (lstat(To.c_str(), &St) == 0) {
    return EEXIST;
  }
  return rename(From.c_str(), To.c_str()) == 0 ? 0 : errno;
}

bool IsReadOnlyFile(const struct stat& St) {
  return S_ISREG(St.st_mode) && (St.st_mode & S_IWUSR) == 0;
}

} // namespace plat::posix
