// Which mount an open entry lies on: what tells a file system mounted over a
// directory of a tree since it was listed from the tree's own.
#pragma once

#include <cstdint>
#include <sys/types.h>

namespace plat::posix {

// The mount an entry lies on: its device, and the mount's own number where
// the system tells it (0 where not), so that a second mount of a file system
// that is already mounted elsewhere (a bind mount) is another mount too.
struct TMount {
  dev_t Device = 0;
  std::uint64_t Id = 0;
  bool operator==(const TMount&) const = default;
};

// The mount of the entry open on Fd (O_PATH will do). Asks nothing of the
// file system itself, so a network or FUSE mount answers at once. Returns 0
// or an errno value. Linux tells the number (mounts_linux.cpp); a port
// without it provides one that gives the device alone.
int MountOf(int Fd, TMount& Mount);

// Which entry is open on Fd (O_PATH will do): its device and inode number,
// which never change while it lives, read from what the kernel holds, so
// that a network or FUSE mount answers at once too. Returns 0 or an errno
// value.
int IdentityOf(int Fd, dev_t& Device, ino_t& Inode);
// The same of the entry Name in the directory open on Dir (the entry itself,
// not what a link names): the name is looked up as any is, and what it
// names is told from what the kernel then holds, with no second question to
// the file system. Returns 0 or an errno value.
int IdentityAt(int Dir, const char* Name, dev_t& Device, ino_t& Inode);

} // namespace plat::posix
