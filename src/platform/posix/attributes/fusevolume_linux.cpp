// A mount source that is a path names the volume. Otherwise the volume is
// one of the files that the server holds open: the process that holds
// /dev/fuse open for the mount's connection, which the kernel names in the
// descriptor's entry under /proc (the connection is the mount's device
// number). Only the user's own processes can be looked into, which is where
// the server of a mount the user made runs.

#include "platform/posix/attributes/fusevolume.h"

#include "platform/posix/base/fd.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace plat::posix {

namespace {

struct TDirCloser {
  void operator()(DIR* Dir) const { closedir(Dir); }
};
using TDirPtr = std::unique_ptr<DIR, TDirCloser>;

bool AllDigits(const char* Name) {
  if (*Name == '\0') {
    return false;
  }
  for (; *Name != '\0'; ++Name) {
    if (*Name < '0' || *Name > '9') {
      return false;
    }
  }
  return true;
}

bool TryFile(const std::string& Path, const std::function<bool(int)>& Try) {
  struct stat St {};
  if (stat(Path.c_str(), &St) != 0 || (!S_ISREG(St.st_mode) && !S_ISBLK(St.st_mode))) {
    return false;
  }
  const TFd Fd(open(Path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  return Fd.IsOpen() && Try(Fd.Get());
}

// Whether the descriptor Fd of the process Pid is /dev/fuse open for the
// connection Connection.
bool ServesConnection(const std::string& Pid, const char* Fd, const std::string& Connection) {
  char Target[64] = {};
  const std::string Link = "/proc/" + Pid + "/fd/" + Fd;
  if (readlink(Link.c_str(), Target, sizeof Target - 1) <= 0 ||
      std::strcmp(Target, "/dev/fuse") != 0) {
    return false;
  }
  const std::string InfoPath = "/proc/" + Pid + "/fdinfo/" + Fd;
  FILE* Info = std::fopen(InfoPath.c_str(), "re");
  if (Info == nullptr) {
    return false;
  }
  bool Serves = false;
  char Line[256];
  while (!Serves && std::fgets(Line, sizeof Line, Info) != nullptr) {
    Serves = std::strcmp(Line, ("fuse_connection:\t" + Connection + "\n").c_str()) == 0;
  }
  std::fclose(Info);
  return Serves;
}

// Calls Try on each file the process Pid holds open, when it serves the
// connection; true once Try has.
bool TryServer(const std::string& Pid, const std::string& Connection,
               const std::function<bool(int)>& Try) {
  const std::string FdDir = "/proc/" + Pid + "/fd";
  TDirPtr Fds(opendir(FdDir.c_str()));
  if (Fds == nullptr) {
    return false;
  }
  bool Serves = false;
  while (!Serves) {
    const dirent* Entry = readdir(Fds.get());
    if (Entry == nullptr) {
      return false;
    }
    Serves = AllDigits(Entry->d_name) && ServesConnection(Pid, Entry->d_name, Connection);
  }
  rewinddir(Fds.get());
  while (const dirent* Entry = readdir(Fds.get())) {
    if (AllDigits(Entry->d_name) && TryFile(FdDir + "/" + Entry->d_name, Try)) {
      return true;
    }
  }
  return false;
}

} // namespace

bool TryFuseVolumes(dev_t Device, const std::string& Source, const std::function<bool(int)>& Try) {
  if (!Source.empty() && Source[0] == '/' && TryFile(Source, Try)) {
    return true;
  }
  if (major(Device) != 0) {
    return false;
  }
  const std::string Connection = std::to_string(minor(Device));
  TDirPtr Processes(opendir("/proc"));
  if (Processes == nullptr) {
    return false;
  }
  while (const dirent* Entry = readdir(Processes.get())) {
    if (AllDigits(Entry->d_name) && TryServer(Entry->d_name, Connection, Try)) {
      return true;
    }
  }
  return false;
}

} // namespace plat::posix
