// The kernel's means of copying on Linux: FICLONE, which shares the blocks
// where the file system can (copy on write), and copy_file_range, which
// copies inside the kernel.

#include "platform/posix/copy.h"
#include "platform/posix/offers.h"

#include <algorithm>
#include <cerrno>
#include <linux/fs.h>
#include <sys/ioctl.h>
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

} // namespace plat::posix
