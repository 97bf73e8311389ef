#include "platform/posix/copy/newfile.h"

#include "platform/posix/change/rename.h"
#include "platform/posix/copy/leftovers.h"
#include "platform/posix/copy/unnamed.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace plat::posix {

namespace {

// Tries for a temporary name that is not taken.
constexpr int NameTries = 1000;

} // namespace

TNewFile::~TNewFile() {
  Fd.Reset();
  if (!TempName.empty()) {
    unlinkat(DirFd, TempName.c_str(), 0);
  }
}

int TNewFile::Open() {
  const int Error = posix::OpenUnnamed(DirFd, Fd);
  if (Error != 0 || Fd.IsOpen()) {
    return Error;
  }
  return OpenNamed();
}

int TNewFile::OpenUnnamed() {
  return posix::OpenUnnamed(DirFd, Fd);
}

int TNewFile::PlaceNew(const std::string& Target) {
  if (TempName.empty()) {
    return NameUnnamed(Fd, DirFd, Target);
  }
  const int Error = RenameNoReplace(DirFd, TempName, DirFd, Target, false);
  if (Error == 0) {
    TempName.clear();
  }
  return Error;
}

int TNewFile::PlaceOver(const std::string& Target) {
  if (TempName.empty()) {
    // An unnamed file cannot replace an entry: name it first.
    const int Error = GiveTempName();
    if (Error != 0) {
      return Error;
    }
  }
  if (renameat(DirFd, TempName.c_str(), DirFd, Target.c_str()) != 0) {
    return errno;
  }
  TempName.clear();
  return 0;
}

std::string TNewFile::NextTempName() {
  return CopyTempName(getpid(), Counter++);
}

int TNewFile::OpenNamed() {
  for (int Try = 0; Try < NameTries; ++Try) {
    const std::string Candidate = NextTempName();
    Fd.Reset(openat(DirFd, Candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600));
    if (Fd.IsOpen()) {
      TempName = Candidate;
      return 0;
    }
    if (errno != EEXIST) {
      return errno;
    }
  }
  return EEXIST;
}

int TNewFile::GiveTempName() {
  for (int Try = 0; Try < NameTries; ++Try) {
    const std::string Candidate = NextTempName();
    const int Error = NameUnnamed(Fd, DirFd, Candidate);
    if (Error == 0) {
      TempName = Candidate;
      return 0;
    }
    if (Error != EEXIST) {
      return Error;
    }
  }
  return EEXIST;
}

} // namespace plat::posix
