// The new contents of a file, built in the directory where the file is to
// go and given its name only when complete.
#pragma once

#include "platform/posix/base/fd.h"

#include <string>
#include <utility>

namespace plat::posix {

// A file under construction in the open directory Dir, which must stay open
// while the file lives: an unnamed file where the system offers one
// (unnamed.h), else one under a hidden temporary name of the program's own,
// held while it has that name (leftovers.h). It is removed unless it was put
// in place.
class TNewFile {
public:
  explicit TNewFile(int Dir) : DirFd(Dir) {}
  ~TNewFile();
  TNewFile(const TNewFile&) = delete;
  TNewFile& operator=(const TNewFile&) = delete;

  // Makes the file, empty and open for writing. Returns 0 or an errno value.
  int Open();
  // Makes it unnamed only: Descriptor() stays -1 (and 0 is returned) where
  // the system or the directory's file system offers no unnamed file.
  int OpenUnnamed();
  int Descriptor() const { return Fd.Get(); }

  // Gives the finished file the name Target in the directory, where nothing
  // may be: an entry that has appeared there meanwhile is never replaced
  // (EEXIST).
  int PlaceNew(const std::string& Target);
  // Puts the finished file in the place of the existing entry Target, in one
  // step: Target names the old file or the new one at every moment.
  int PlaceOver(const std::string& Target);
  // Once the file is in place: hands over its descriptor, which then is no
  // longer the file's to close.
  TFd TakeDescriptor() { return std::move(Fd); }

private:
  int OpenNamed();
  int GiveTempName();

  int DirFd;
  std::string TempName; // empty while the file is unnamed, and once it is in place
  TFd Fd;
  unsigned Counter = 0;
};

} // namespace plat::posix
