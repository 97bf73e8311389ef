#include "platform/posix/copy/leftovers.h"

#include "platform/posix/attributes/filesystems.h"
#include "platform/posix/change/mounts.h"
#include "platform/posix/copy/machine.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::posix {

namespace {

// Tries for a temporary name that is not taken.
constexpr int NameTries = 1000;

// The answers of a file system that takes no locks.
bool NoLocks(int Error) {
  return Error == ENOLCK || Error == EINVAL || Error == EOPNOTSUPP || Error == ENOSYS;
}

std::atomic<unsigned> TempCounter{0};

} // namespace

std::string OwnTempName(TTempKind Kind, unsigned Counter) {
  return TempNameText({.Kind = Kind,
                       .Pid = static_cast<std::uint32_t>(getpid()),
                       .Counter = Counter,
                       .Machine = ThisMachine()});
}

unsigned NextTempCounter() {
  return TempCounter.fetch_add(1, std::memory_order_relaxed);
}

int Hold(const TFd& Fd) {
  if (flock(Fd.Get(), LOCK_EX | LOCK_NB) == 0) {
    return 0;
  }
  return NoLocks(errno) ? 0 : errno;
}

int MakeHeldTemp(int Dir, TTempKind Kind, std::string& Name, TFd& Fd, mode_t Mode) {
  for (int Try = 0; Try < NameTries; ++Try) {
    const std::string Candidate = OwnTempName(Kind, NextTempCounter());
    Fd.Reset(
        openat(Dir, Candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, Mode));
    if (!Fd.IsOpen()) {
      if (errno != EEXIST) {
        return errno;
      }
      continue;
    }
    // Between the file's making and its lock, another process may have
    // taken it for left behind, and removed it: then the name is given up.
    // Only which files they are is compared, which a share answers from the
    // name's lookup alone.
    const int Error = Hold(Fd);
    dev_t MadeDevice = 0;
    ino_t MadeInode = 0;
    dev_t ThereDevice = 0;
    ino_t ThereInode = 0;
    if (Error == 0 && IdentityOf(Fd.Get(), MadeDevice, MadeInode) == 0 &&
        IdentityAt(Dir, Candidate.c_str(), ThereDevice, ThereInode) == 0 &&
        MadeDevice == ThereDevice && MadeInode == ThereInode) {
      Name = Candidate;
      return 0;
    }
    if (Error != 0 && Error != EWOULDBLOCK) {
      const int Failed = Error;
      Fd.Reset();
      unlinkat(Dir, Candidate.c_str(), 0);
      return Failed;
    }
    Fd.Reset();
  }
  return EEXIST;
}

bool LeftBehind(int Dir, const std::string& Name, const TTempName& Parsed, TFd& Held) {
  Held.Reset(openat(Dir, Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat St {};
  if (!Held.IsOpen() || fstat(Held.Get(), &St) != 0 || !S_ISREG(St.st_mode)) {
    Held.Reset();
    return false;
  }
  // Where no other machine can have the file system, a free lock means that
  // no process holds the file; else only this machine's own can be told.
  const bool Told = FileSystemOf(St.st_dev, Held.Get()).Local ||
                    (Parsed.Machine != 0 && Parsed.Machine == ThisMachine());
  if (!Told || flock(Held.Get(), LOCK_SH | LOCK_NB) != 0) {
    Held.Reset();
    return false;
  }
  return true;
}

void RemoveLeftBehind(int Dir, const std::string& Name, const TTempName& Parsed) {
  TFd Held;
  if (LeftBehind(Dir, Name, Parsed, Held)) {
    unlinkat(Dir, Name.c_str(), 0);
  }
}

} // namespace plat::posix
