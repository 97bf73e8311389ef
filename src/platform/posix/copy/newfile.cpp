#include "platform/posix/copy/newfile.h"

#include "platform/posix/change/rename.h"
#include "platform/posix/copy/leftovers.h"
#include "platform/posix/copy/unnamed.h"
#include "platform/posix/copy/writeout.h"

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
    unlinkat(Dir.Fd, TempName.c_str(), 0);
  }
}

int TNewFile::Open(TNewFileKind Kind, mode_t Mode) {
  if (Kind != TNewFileKind::nkNamed) {
    const int Error = OpenUnnamed(Dir.Fd, Dir.Device, Mode, Fd);
    if (Error != 0 || Fd.IsOpen() || Kind == TNewFileKind::nkUnnamedOnly) {
      return Error;
    }
  }
  return MakeHeldTemp(Dir.Fd, TTempKind::tkCopy, TempName, Fd, Mode);
}

int TNewFile::Sync() {
  if ((FilledMark == 0 || WrittenOut(Fd.Get(), Dir.Device, FilledMark) != 0) &&
      fdatasync(Fd.Get()) != 0) {
    return errno;
  }
  DataSynced = true;
  return 0;
}

void TNewFile::MarkFilled() {
  FilledMark = posix::MarkFilled();
}

int TNewFile::PlaceNew(const std::string& Target) {
  if (TempName.empty()) {
    return NameUnnamed(Fd, Dir.Fd, Target);
  }
  const int Error = RenameNoReplace(Dir.Fd, TempName, Dir.Fd, Target, false, Dir.Device);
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
  if (renameat(Dir.Fd, TempName.c_str(), Dir.Fd, Target.c_str()) != 0) {
    return errno;
  }
  TempName.clear();
  return 0;
}

int TNewFile::GiveTempName() {
  // Held before it has a name: no moment passes in which another process
  // could take it for left behind.
  int Error = Hold(Fd);
  for (int Try = 0; Error == 0 && Try < NameTries; ++Try) {
    const std::string Candidate = OwnTempName(TTempKind::tkCopy, NextTempCounter());
    Error = NameUnnamed(Fd, Dir.Fd, Candidate);
    if (Error == 0) {
      TempName = Candidate;
      return 0;
    }
    if (Error == EEXIST) {
      Error = 0;
    }
  }
  return Error != 0 ? Error : EEXIST;
}

} // namespace plat::posix
