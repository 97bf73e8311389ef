/*
 * Opens a directory below an open one, refusing links on the way. OpenBeneath tries the kernel's
 * single call first and falls back on WalkBeneath, which goes down one component at a time, each
 * opened relative to the directory before it.
 */
#include "platform/posix/change/beneath.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>

namespace plat::posix {

namespace {

// One component: opened as the entry itself, never as what a link points to,
// then told apart by what it is.
int OpenComponent(int Base, const std::string& Name, TFd& Dir) {
  TFd Next(openat(Base, Name.c_str(), OpenPathOnly | O_NOFOLLOW | O_CLOEXEC));
  if (!Next.IsOpen()) {
    return errno;
  }
  struct stat St {};
  if (fstat(Next.Get(), &St) != 0) {
    return errno;
  }
  if (S_ISLNK(St.st_mode)) {
    return ELOOP;
  }
  if (!S_ISDIR(St.st_mode)) {
    return ENOTDIR;
  }
  Dir = std::move(Next);
  return 0;
}

} // namespace

int WalkBeneath(int Base, const std::string& Path, TFd& Dir) {
  std::string_view Relative = Path;
  // A duplicate, so that closing Dir on the way leaves the caller's Base open; for an empty path
  // it is the result.
  Dir.Reset(fcntl(Base, F_DUPFD_CLOEXEC, 0));
  if (!Dir.IsOpen()) {
    return errno;
  }
  while (!Relative.empty()) {
    const std::size_t Slash = Relative.find('/');
    const std::string Name(Relative.substr(0, Slash));
    Relative = Slash == std::string_view::npos ? std::string_view() : Relative.substr(Slash + 1);
    // Skips what doubled or trailing slashes leave: "a//b/" opens a, then b.
    if (Name.empty() || Name == ".") {
      continue;
    }
    TFd Next;
    const int Error = Name == ".." ? EXDEV : OpenComponent(Dir.Get(), Name, Next);
    if (Error != 0) {
      Dir.Reset();
      return Error;
    }
    Dir = std::move(Next);
  }
  return 0;
}

int OpenBeneath(int Base, const std::string& Relative, TFd& Dir) {
  Dir.Reset();
  if (!Relative.empty()) {
    // Tells a success from a call that is not offered, as both return 0.
    bool Offered = false;
    const int Error = OpenBeneathInKernel(Base, Relative, Dir, Offered);
    if (Offered) {
      return Error;
    }
  }
  return WalkBeneath(Base, Relative, Dir);
}

} // namespace plat::posix
