#include "platform/posix/copy.h"

#include "platform/posix/offers.h"

#include <cerrno>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace plat::posix {

namespace {

// A clone shares the blocks where the file system can (copy on write).
// Where it cannot, it will not for the rest of the run either: both trees
// stay on the file systems they are on.
TOffer Clones;

bool NotOffered(int Error) {
  return Error == EOPNOTSUPP || Error == ENOTSUP || Error == EXDEV || Error == EINVAL ||
         Error == ENOSYS || Error == ENOTTY || Error == EBADF || Error == EPERM;
}

int CopyByReadWrite(int From, int To) {
  static std::vector<char> Buffer(1 << 20);
  for (;;) {
    const ssize_t Got = read(From, Buffer.data(), Buffer.size());
    if (Got == 0) {
      return 0;
    }
    if (Got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    std::size_t Done = 0;
    while (Done < static_cast<std::size_t>(Got)) {
      const ssize_t Put = write(To, Buffer.data() + Done, static_cast<std::size_t>(Got) - Done);
      if (Put < 0) {
        if (errno == EINTR) {
          continue;
        }
        return errno;
      }
      Done += static_cast<std::size_t>(Put);
    }
  }
}

} // namespace

int CopyContents(int From, int To, off_t Size) {
  if (Clones.Offered()) {
    if (ioctl(To, FICLONE, From) == 0) {
      return 0;
    }
    if (!NotOffered(errno)) {
      return errno;
    }
    Clones.Learn(false);
  }
  // In-kernel copy; it falls back to a plain one where it is not offered.
  // It stops at the size the file had; a file that has grown since is noticed
  // by the caller, which compares the file's state before and after.
  bool Started = false;
  off_t Done = 0;
  while (Done < Size) {
    const ssize_t Copied = copy_file_range(From, nullptr, To, nullptr, 1 << 30, 0);
    if (Copied == 0) {
      return 0;
    }
    if (Copied > 0) {
      Started = true;
      Done += Copied;
      continue;
    }
    if (errno == EINTR) {
      continue;
    }
    if (Started || !NotOffered(errno)) {
      return errno;
    }
    return CopyByReadWrite(From, To);
  }
  return 0;
}

} // namespace plat::posix
