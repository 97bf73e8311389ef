// Unnamed files on Linux: open with O_TMPFILE makes one in a directory, and
// a link made through its entry in /proc/self/fd names it (linking the
// descriptor itself needs a privilege the program does not ask for).

#include "platform/posix/offers.h"
#include "platform/posix/unnamed.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace plat::posix {

namespace {

// Whether /proc/self/fd can be reached; without it an unnamed file could
// never be named.
TOffer ProcFiles;

// The answers of a system or a file system without O_TMPFILE.
bool NotOffered(int Error) {
  return Error == EOPNOTSUPP || Error == EISDIR || Error == EINVAL || Error == ENOENT;
}

} // namespace

int OpenUnnamed(int Dir, TFd& Fd) {
  Fd.Reset();
  if (!ProcFiles.Known()) {
    ProcFiles.Learn(access("/proc/self/fd", X_OK) == 0);
  }
  if (!ProcFiles.Offered()) {
    return 0;
  }
  Fd.Reset(openat(Dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (Fd.IsOpen() || NotOffered(errno)) {
    return 0;
  }
  return errno;
}

int NameUnnamed(const TFd& Fd, int Dir, const std::string& Name) {
  char Proc[64];
  std::snprintf(Proc, sizeof Proc, "/proc/self/fd/%d", Fd.Get());
  return linkat(AT_FDCWD, Proc, Dir, Name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

} // namespace plat::posix
