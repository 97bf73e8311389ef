// The new contents of a file, built in the directory where the file is to
// go and given its name only when complete.
#pragma once

#include "platform/posix/base/fd.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <utility>

namespace plat::posix {

// The open directory a new file is made in, and the device it lies on (0
// where that is not known): what its file system has shown it lacks is not
// asked of it again (filesystems.h).
struct TNewFileDir {
  int Fd = -1;
  dev_t Device = 0;
};

// How a new file is made.
enum class TNewFileKind {
  nkAny,         // unnamed where the system offers it, else under a temporary name
  nkUnnamedOnly, // unnamed or not at all: nothing may show in the directory
  nkNamed,       // under a temporary name, ready to take another entry's place
};

// A file under construction in the open directory Dir, which must stay open
// while the file lives: an unnamed file where the system offers one
// (unnamed.h), else one under a hidden temporary name of the program's own,
// held while it has that name (leftovers.h). It is removed unless it was put
// in place.
class TNewFile {
public:
  explicit TNewFile(TNewFileDir In) : Dir(In) {}
  ~TNewFile();
  TNewFile(const TNewFile&) = delete;
  TNewFile& operator=(const TNewFile&) = delete;

  // Makes the file, empty and open for writing, as Kind says, with the
  // permissions Mode. Returns 0 or an errno value. With nkUnnamedOnly,
  // Descriptor() stays -1 (and 0 is returned) where the system or the
  // directory's file system offers no unnamed file.
  int Open(TNewFileKind Kind, mode_t Mode);
  int Descriptor() const { return Fd.Get(); }
  const TNewFileDir& Where() const { return Dir; }
  // Whether it has a temporary name (not yet put in place).
  bool Named() const { return !TempName.empty(); }
  // Whether its contents have been written out to the disk (Synced), which
  // a file that takes the place of another must be first.
  bool Synced() const { return DataSynced; }
  // Writes its contents out to the disk: together with the others waiting
  // where its contents were marked complete (MarkFilled) and that way
  // succeeds, else on its own. Returns 0 or an errno value.
  int Sync();
  // Marks its contents complete, to be written out together with others
  // (writeout.h) where the file system writes out whole as safely.
  void MarkFilled();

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
  int GiveTempName();

  TNewFileDir Dir;
  std::string TempName; // empty while the file is unnamed, and once it is in place
  TFd Fd;
  bool DataSynced = false;
  std::uint64_t FilledMark = 0; // 0: not marked
};

} // namespace plat::posix
