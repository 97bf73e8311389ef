// The mount of an entry on Linux: statx tells the mount's number (from Linux
// 5.8 on; before, the device alone tells), from what the kernel holds and
// without syncing, never by asking the file system. A system without statx
// answers ENOSYS, a sandbox that does not know it may answer EPERM: either
// is learnt at the first try, and the device is read as any status is.

#include "platform/posix/base/offers.h"
#include "platform/posix/change/mounts.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace plat::posix {

namespace {

TOffer StatusCalls;

} // namespace

int MountOf(int Fd, TMount& Mount) {
  if (StatusCalls.Offered()) {
    struct statx St {};
    if (statx(Fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &St) == 0) {
      StatusCalls.Learn(true);
      Mount.Device = makedev(St.stx_dev_major, St.stx_dev_minor);
      Mount.Id = (St.stx_mask & STATX_MNT_ID) != 0 ? St.stx_mnt_id : 0;
      return 0;
    }
    if (StatusCalls.Known() || (errno != ENOSYS && errno != EPERM)) {
      return errno;
    }
    StatusCalls.Learn(false);
  }
  struct stat St {};
  if (fstat(Fd, &St) != 0) {
    return errno;
  }
  Mount.Device = St.st_dev;
  Mount.Id = 0;
  return 0;
}

int IdentityOf(int Fd, dev_t& Device, ino_t& Inode) {
  if (StatusCalls.Offered()) {
    struct statx St {};
    if (statx(Fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_INO, &St) == 0) {
      StatusCalls.Learn(true);
      Device = makedev(St.stx_dev_major, St.stx_dev_minor);
      Inode = St.stx_ino;
      return 0;
    }
    if (StatusCalls.Known() || (errno != ENOSYS && errno != EPERM)) {
      return errno;
    }
    StatusCalls.Learn(false);
  }
  struct stat St {};
  if (fstat(Fd, &St) != 0) {
    return errno;
  }
  Device = St.st_dev;
  Inode = St.st_ino;
  return 0;
}

} // namespace plat::posix
