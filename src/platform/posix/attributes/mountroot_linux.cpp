// Linux tells a mount root among the attributes statx reports (since 5.8),
// bind mounts of the same file system included, so an entry's status is
// read with statx and tells it at no cost; an older kernel is asked for the
// devices of the directory and its parent instead. A system without statx
// answers ENOSYS, a sandbox that does not know it may answer EPERM: either
// is learnt at the first try, and fstatat reads the status instead.

#include "platform/posix/attributes/mountroot.h"

#include "platform/posix/base/offers.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/sysmacros.h>

namespace plat::posix {

namespace {

TOffer EntryStatusCalls;

// The attribute as a status read tells it: 1 a mount root, 0 none, -1 when
// it does not tell.
int MountRootOf(const struct statx& Stx) {
  if ((Stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0) {
    return -1;
  }
  return (Stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0 ? 1 : 0;
}

timespec TimeOf(const struct statx_timestamp& Time) {
  timespec Out{};
  Out.tv_sec = Time.tv_sec;
  Out.tv_nsec = Time.tv_nsec;
  return Out;
}

// The fields of St that fstatat fills, from a statx status.
void StatusOf(const struct statx& Stx, struct stat& St) {
  St = {};
  St.st_dev = makedev(Stx.stx_dev_major, Stx.stx_dev_minor);
  St.st_ino = Stx.stx_ino;
  St.st_mode = Stx.stx_mode;
  St.st_nlink = Stx.stx_nlink;
  St.st_uid = Stx.stx_uid;
  St.st_gid = Stx.stx_gid;
  St.st_rdev = makedev(Stx.stx_rdev_major, Stx.stx_rdev_minor);
  St.st_size = static_cast<off_t>(Stx.stx_size);
  St.st_blksize = static_cast<blksize_t>(Stx.stx_blksize);
  St.st_blocks = static_cast<blkcnt_t>(Stx.stx_blocks);
  St.st_atim = TimeOf(Stx.stx_atime);
  St.st_mtim = TimeOf(Stx.stx_mtime);
  St.st_ctim = TimeOf(Stx.stx_ctime);
}

// What statx tells of the entry Name of Dir (with Flags): 1 a mount root,
// 0 none, -1 when it does not tell.
int MountRootAttribute(int Dir, const char* Name, int Flags) {
  struct statx Stx {};
  if (statx(Dir, Name, Flags | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, 0, &Stx) != 0) {
    return -1;
  }
  return MountRootOf(Stx);
}

} // namespace

int EntryStatus(int Dir, const char* Name, struct stat& St, int& MountRoot) {
  MountRoot = -1;
  if (EntryStatusCalls.Offered()) {
    struct statx Stx {};
    if (statx(Dir, Name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &Stx) == 0) {
      EntryStatusCalls.Learn(true);
      StatusOf(Stx, St);
      MountRoot = MountRootOf(Stx);
      return 0;
    }
    if (EntryStatusCalls.Known() || (errno != ENOSYS && errno != EPERM)) {
      return errno;
    }
    EntryStatusCalls.Learn(false);
  }
  return fstatat(Dir, Name, &St, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

bool IsMountRoot(int Dir, const char* Name, const struct stat& St, int Told) {
  if (Told < 0) {
    Told = MountRootAttribute(Dir, Name, AT_SYMLINK_NOFOLLOW);
  }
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
