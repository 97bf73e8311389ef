// The kernel's means of copying on Linux: FICLONE, which shares the blocks
// where the file system can (copy on write), copy_file_range, which copies
// inside the kernel, and fallocate, which sets a copy's room aside before it
// is written.

#include "platform/posix/base/offers.h"
#include "platform/posix/copy/contents.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace plat::posix {

namespace {

// Where a clone cannot be made it will not be for the rest of the run either:
// both trees stay on the file systems they are on.
TOffer Clones;

// The answers of a kernel or a file system that cannot copy these files so.
bool NotOffered(int Error) {
  return Error == EOPNOTSUPP || Error == ENOTSUP || Error == EXDEV || Error == EINVAL ||
         Error == ENOSYS || Error == ENOTTY || Error == EBADF || Error == EPERM;
}

// ext4 finds the room for data written without it block by block, with a
// reservation, a quota charge and a record of each delayed block; room set
// aside in one call ahead spares all of that, and the copy of a large file
// takes about a fifth less time. For a smaller file the call costs more
// than it spares. Other file systems gain nothing or lose: tmpfs fills
// the room set aside with zeros, which the copy then writes over.
constexpr unsigned long Ext4Magic = 0xEF53;
constexpr off_t MinReserved = off_t{4} << 20;

} // namespace

int CloneInKernel(int From, int To, bool& Cloned) {
  Cloned = false;
  if (!Clones.Offered()) {
    return 0;
  }
  if (ioctl(To, FICLONE, From) == 0) {
    Cloned = true;
    return 0;
  }
  if (!NotOffered(errno)) {
    return errno;
  }
  Clones.Learn(false);
  return 0;
}

int CopyRangeInKernel(int From, int To, off_t Offset, off_t Length, bool& Copied) {
  Copied = true;
  // It stops at the end of the range or of the file, whichever comes first;
  // a file that has changed meanwhile is noticed by the caller, which
  // compares the file's state before and after.
  bool Started = false;
  off_t In = Offset;
  off_t Out = Offset;
  const off_t End = Offset + Length;
  while (In < End) {
    const auto Want = static_cast<std::size_t>(std::min<off_t>(End - In, off_t{1} << 30));
    const ssize_t Got = copy_file_range(From, &In, To, &Out, Want, 0);
    if (Got == 0) {
      return 0;
    }
    if (Got > 0) {
      Started = true;
      continue;
    }
    if (errno == EINTR) {
      continue;
    }
    if (Started || !NotOffered(errno)) {
      return errno;
    }
    Copied = false;
    return 0;
  }
  return 0;
}

void ReserveInKernel(int To, off_t Size) {
  struct statfs System {};
  if (Size < MinReserved || fstatfs(To, &System) != 0 ||
      static_cast<unsigned long>(System.f_type) != Ext4Magic) {
    return;
  }
  // The size stays as it is and grows as the copy is written, as without
  // the room set aside. A refusal, even for want of room, changes nothing:
  // the copy's own writes say whether there is room for them.
  (void)fallocate(To, FALLOC_FL_KEEP_SIZE, 0, Size);
}

} // namespace plat::posix
