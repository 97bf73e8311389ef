// The writing out of one file system on Linux: syncfs, which writes out the
// files of the file system a descriptor is open on and, on the kernel's own
// file systems, commits their journal and flushes the disk; it tells a
// failure to write any of them back since the descriptor was opened.

#include "platform/posix/copy/writeout.h"

#include <cerrno>
#include <unistd.h>

namespace plat::posix {

int WriteOutFileSystem(int Fd) {
  return syncfs(Fd) == 0 ? 0 : errno;
}

} // namespace plat::posix
