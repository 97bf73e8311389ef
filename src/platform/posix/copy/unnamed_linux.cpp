// Unnamed files on Linux: open with O_TMPFILE makes one in a directory, and
// a link names it: one made from the descriptor itself where the process
// holds the privilege that takes (it asks for none), which spares the
// kernel the walk through /proc; else one made through the descriptor's
// entry in /proc/self/fd.

#include "platform/posix/attributes/filesystems.h"
#include "platform/posix/base/offers.h"
#include "platform/posix/copy/unnamed.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace plat::posix {

namespace {

// Whether /proc/self/fd can be reached; without it an unnamed file could
// never be named.
TOffer ProcFiles;
// Whether a descriptor can be linked as it is (AT_EMPTY_PATH).
TOffer DescriptorLinks;

// The answers of a system or a file system without O_TMPFILE.
bool NotOffered(int Error) {
  return Error == EOPNOTSUPP || Error == EISDIR || Error == EINVAL || Error == ENOENT;
}

} // namespace

int OpenUnnamed(int Dir, dev_t Device, mode_t Mode, TFd& Fd) {
  Fd.Reset();
  if (!ProcFiles.Known()) {
    ProcFiles.Learn(access("/proc/self/fd", X_OK) == 0);
  }
  TFileSystem System;
  if (!ProcFiles.Offered() || (FindFileSystem(Device, System) && !System.UnnamedFiles)) {
    return 0;
  }
  Fd.Reset(openat(Dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, Mode));
  if (Fd.IsOpen()) {
    return 0;
  }
  if (NotOffered(errno)) {
    // A directory removed meanwhile answers ENOENT too, which tells
    // nothing of its file system.
    if (Device != 0 && errno != ENOENT) {
      // The directory lies on Device: its file system is learnt from it.
      FileSystemOf(Device, Dir);
      NoteNoUnnamedFiles(Device);
    }
    return 0;
  }
  return errno;
}

int NameUnnamed(const TFd& Fd, int Dir, const std::string& Name) {
  if (DescriptorLinks.Offered()) {
    if (linkat(Fd.Get(), "", Dir, Name.c_str(), AT_EMPTY_PATH) == 0) {
      DescriptorLinks.Learn(true);
      return 0;
    }
    // Without the privilege the call fails as if the file were not there.
    if (errno != ENOENT || DescriptorLinks.Known()) {
      return errno;
    }
  }
  char Proc[64];
  std::snprintf(Proc, sizeof Proc, "/proc/self/fd/%d", Fd.Get());
  if (linkat(AT_FDCWD, Proc, Dir, Name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    return errno;
  }
  if (!DescriptorLinks.Known()) {
    DescriptorLinks.Learn(false);
  }
  return 0;
}

} // namespace plat::posix
