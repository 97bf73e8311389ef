// The mount of an entry on Linux: statx tells the mount's number (from Linux
// 5.8 on; before, the device alone tells), from what the kernel holds and
// without syncing, never by asking the file system. A system without statx
// answers ENOSYS, a sandbox that does not know it may answer EPERM: either
// is learnt at the first try, and the device is read as any status is.

#include "platform/posix/base/offers.h"
#include "platform/posix/change/mounts.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace plat::posix {

namespace {

TOffer StatusCalls;

// What the kernel holds of the entry open on Fd: its device, its number
// and the number of its mount (0 where not told).
struct TKernelStatus {
  dev_t Device = 0;
  ino_t Inode = 0;
  std::uint64_t MountId = 0;
};

// Of the entry Name in the directory open on Fd (the entry itself, not what
// a link names), or with Name empty of the entry open on Fd.
int KernelStatus(int Fd, const char* Name, TKernelStatus& Out) {
  const int Flags = *Name == '\0' ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW;
  if (StatusCalls.Offered()) {
    struct statx St {};
    if (statx(Fd, Name, Flags | AT_STATX_DONT_SYNC, STATX_INO | STATX_MNT_ID, &St) == 0) {
      StatusCalls.Learn(true);
      Out.Device = makedev(St.stx_dev_major, St.stx_dev_minor);
      Out.Inode = St.stx_ino;
      Out.MountId = (St.stx_mask & STATX_MNT_ID) != 0 ? St.stx_mnt_id : 0;
      return 0;
    }
    if (StatusCalls.Known() || (errno != ENOSYS && errno != EPERM)) {
      return errno;
    }
    StatusCalls.Learn(false);
  }
  struct stat St {};
  if (fstatat(Fd, Name, &St, Flags) != 0) {
    return errno;
  }
  Out.Device = St.st_dev;
  Out.Inode = St.st_ino;
  Out.MountId = 0;
  return 0;
}

} // namespace

int MountOf(int Fd, TMount& Mount) {
  TKernelStatus Status;
  const int Error = KernelStatus(Fd, "", Status);
  if (Error == 0) {
    Mount.Device = Status.Device;
    Mount.Id = Status.MountId;
  }
  return Error;
}

int IdentityOf(int Fd, dev_t& Device, ino_t& Inode) {
  TKernelStatus Status;
  const int Error = KernelStatus(Fd, "", Status);
  if (Error == 0) {
    Device = Status.Device;
    Inode = Status.Inode;
  }
  return Error;
}

int IdentityAt(int Dir, const char* Name, dev_t& Device, ino_t& Inode) {
  TKernelStatus Status;
  const int Error = KernelStatus(Dir, Name, Status);
  if (Error == 0) {
    Device = Status.Device;
    Inode = Status.Inode;
  }
  return Error;
}

} // namespace plat::posix
