/*
 * Writes a new file out of sight in DirPath, then gives it its target name in one step. Open comes
 * first, then PlaceNew or PlaceOver. TempPath links them: empty means the file has no temporary
 * name, otherwise the destructor unlinks that name unless a placement cleared it.
 */
#include "platform/posix/newfile.h"

#include "platform/posix/hostpath.h"
#include "platform/posix/leftovers.h"
#include "platform/posix/rename.h"
#include "platform/posix/unnamed.h"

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
  if (!TempPath.empty()) {
    unlink(TempPath.c_str());
  }
}

int TNewFile::Open() {
  const int Error = OpenUnnamed(DirPath, Fd);
  // Zero with Fd still closed is no failure: it leads to the named temporary file instead.
  if (Error != 0 || Fd.IsOpen()) {
    return Error;
  }
  return OpenNamed();
}

int TNewFile::PlaceNew(const std::string& Target) {
  if (TempPath.empty()) {
    return NameUnnamed(Fd, Target);
  }
  const int Error = RenameNoReplace(TempPath, Target, false);
  if (Error == 0) {
    TempPath.clear();
  }
  return Error;
}

int TNewFile::PlaceOver(const std::string& Target) {
  if (TempPath.empty()) {
    // An unnamed file cannot replace an entry: name it first.
    const int Error = GiveTempName();
    if (Error != 0) {
      return Error;
    }
  }
  // On failure TempPath stays set, even if just given above, so the destructor still removes the
  // file.
  if (rename(TempPath.c_str(), Target.c_str()) != 0) {
    return errno;
  }
  TempPath.clear();
  return 0;
}

std::string TNewFile::NextTempPath() {
  // Counter moves on at every call, so a retry after EEXIST tries another name.
  return HostJoin(DirPath, CopyTempName(getpid(), Counter++));
}

int TNewFile::OpenNamed() {
  for (int Try = 0; Try < NameTries; ++Try) {
    const std::string Candidate = NextTempPath();
    // O_EXCL makes a taken name fail with EEXIST rather than open another's file.
    Fd.Reset(open(Candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (Fd.IsOpen()) {
      TempPath = Candidate;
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
    const std::string Candidate = NextTempPath();
    const int Error = NameUnnamed(Fd, Candidate);
    if (Error == 0) {
      TempPath = Candidate;
      return 0;
    }
    if (Error != EEXIST) {
      return Error;
    }
  }
  return EEXIST;
}

} // namespace plat::posix
