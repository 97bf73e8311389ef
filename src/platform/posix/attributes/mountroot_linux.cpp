// Linux tells a mount root among the attributes statx reports (since 5.8),
// bind mounts of the same file system included; an older kernel is asked
// for the devices of the directory and its parent instead.

#include "platform/posix/attributes/mountroot.h"

#include <fcntl.h>

namespace plat::posix {

bool IsMountRoot(int Dir, const char* Name, const struct stat& St) {
  struct statx Stx {};
  if (statx(Dir, Name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, 0, &Stx) == 0 &&
      (Stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    return (Stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
  struct stat Parent {};
  return fstat(Dir, &Parent) == 0 && Parent.st_dev != St.st_dev;
}

} // namespace plat::posix
