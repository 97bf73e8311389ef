// Linux tells a mount root among the attributes statx reports (since 5.8),
// bind mounts of the same file system included; an older kernel is asked
// for the devices of the directory and its parent instead.

#include "platform/posix/attributes/mountroot.h"

#include <fcntl.h>

namespace plat::posix {

namespace {

// What statx tells of the entry Name of Dir (with Flags): 1 a mount root,
// 0 none, -1 when it does not tell.
int MountRootAttribute(int Dir, const char* Name, int Flags) {
  struct statx Stx {};
  if (statx(Dir, Name, Flags | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, 0, &Stx) != 0 ||
      (Stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0) {
    return -1;
  }
  return (Stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0 ? 1 : 0;
}

} // namespace

bool IsMountRoot(int Dir, const char* Name, const struct stat& St) {
  const int Told = MountRootAttribute(Dir, Name, AT_SYMLINK_NOFOLLOW);
  if (Told >= 0) {
    return Told == 1;
  }
  struct stat Parent {};
  return fstat(Dir, &Parent) == 0 && Parent.st_dev != St.st_dev;
}

bool IsMountRootDir(int Dir) {
  const int Told = MountRootAttribute(Dir, "", AT_EMPTY_PATH);
  if (Told >= 0) {
    return Told == 1;
  }
  struct stat Own {};
  struct stat Parent {};
  return fstat(Dir, &Own) == 0 && fstatat(Dir, "..", &Parent, 0) == 0 &&
         (Own.st_dev != Parent.st_dev || Own.st_ino == Parent.st_ino);
}

} // namespace plat::posix
