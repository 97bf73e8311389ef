// Whether a directory holds anything: read from its own names, not from a
// listing, which passes over entries that the program cannot handle but
// that still keep the directory from being removed.

#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/posix/base/fd.h"
#include "platform/posix/listing/dirstream.h"
#include "platform/posix/lookup/names.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>

namespace plat {

namespace {

// Whether the directory HostDir, opened without following a link in its last
// component, holds any name but "." and ".."; 0 or an errno value.
int HoldsAnything(const std::string& HostDir, bool& Holds) {
  const posix::TFd Opened(open(HostDir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!Opened.IsOpen()) {
    return errno;
  }
  Holds = false;
  return posix::ListNamesAt(Opened.Get(), [&Holds](std::string_view Entry) {
    if (Entry != "." && Entry != "..") {
      Holds = true;
    }
  });
}

} // namespace

bool DirIsEmpty(const std::string& Path) {
  // The entry is found as a listing finds it; the removal that follows
  // refuses a link on the way to it, as every change does.
  posix::THostPath Entry;
  int Error = posix::ResolvePath(Path, Entry);
  if (Error == 0 && !Entry.Exists) {
    Error = ENOENT;
  }
  bool Holds = false;
  if (Error == 0 && S_ISLNK(Entry.Stat.st_mode)) {
    // A link to a directory is empty; anything else it may be is no directory.
    struct stat Target {};
    if (stat(Entry.Path.c_str(), &Target) != 0 || !S_ISDIR(Target.st_mode)) {
      Error = ENOTDIR;
    }
  } else if (Error == 0 && !S_ISDIR(Entry.Stat.st_mode)) {
    Error = ENOTDIR;
  } else if (Error == 0) {
    Error = HoldsAnything(Entry.Path, Holds);
  }
  if (Error == 0 && Holds) {
    Error = ErrorDirNotEmpty;
  }
  if (Error != 0) {
    return Fail(Error);
  }
  return true;
}

} // namespace plat
