// The kernel's means of copying on Linux: FICLONE, which shares the blocks
// where the file system can (copy on write), and copy_file_range, which
// copies inside the kernel.

#include "platform/posix/copy.h"
#include "platform/posix/offers.h"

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

int CopyInKernel(int From, int To, off_t Size, bool& Copied) {
  Copied = true;
  if (Clones.Offered()) {
    if (ioctl(To, FICLONE, From) == 0) {
      return 0;
    }
    if (!NotOffered(errno)) {
      return errno;
    }
    Clones.Learn(false);
  }
  // It stops at the size the file had; a file that has grown since is
  // noticed by the caller, which compares the file's state before and after.
  bool Started = false;
  off_t Done = 0;
  while (Done < Size) {
    const ssize_t Got = copy_file_range(From, nullptr, To, nullptr, 1 << 30, 0);
    if (Got == 0) {
      return 0;
    }
    if (Got > 0) {
      Started = true;
      Done += Got;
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
