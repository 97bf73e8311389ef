#include "platform/posix/copy.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace plat::posix {

namespace {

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
  // The kernel's own means first; a plain copy where it has none.
  bool Copied = false;
  const int Error = CopyInKernel(From, To, Size, Copied);
  if (Error != 0 || Copied) {
    return Error;
  }
  return CopyByReadWrite(From, To);
}

} // namespace plat::posix
