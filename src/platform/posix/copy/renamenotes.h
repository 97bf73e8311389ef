// The notes of renames made over an empty file that holds the new name
// (../../renamenote.h) on POSIX: written and held by the rename, read by the
// listings of their directory, and settled by one once their maker has
// ended.
#pragma once

#include "platform/posix/base/fd.h"
#include "platform/renamenote.h"
#include "platform/tempname.h"

#include <string>

namespace plat::posix {

// The note of one rename in the open directory Dir, held while the object
// lives and removed when it goes.
class TNoteHeld {
public:
  explicit TNoteHeld(int Dir) : DirFd(Dir) {}
  ~TNoteHeld();
  TNoteHeld(const TNoteHeld&) = delete;
  TNoteHeld& operator=(const TNoteHeld&) = delete;

  // Writes Note under a temporary name of its own. Returns 0 or an errno
  // value (nothing is left then).
  int Write(const TRenameNote& Note);

private:
  int DirFd;
  std::string Name; // empty until it is written
  TFd Fd;
};

// The name that the note NoteName of the open directory Dir says no listing
// is to show (the empty file that holds the new name of a rename not yet
// made), or empty.
std::string NameHeldBy(int Dir, const std::string& NoteName);

// Where removal is allowed and the maker of the note NoteName (whose name
// tells Parsed) has ended: removes the empty file that it left holding a
// name, or gives the renamed file its own time back, and then the note.
// Returns the name of the file whose time it put back, else empty.
std::string SettleNote(int Dir, const std::string& NoteName, const TTempName& Parsed);

} // namespace plat::posix
