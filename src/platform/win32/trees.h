// The trees a change must stay inside, and the place of each change.
//
// The first directory listed that lies in no tree yet is the root of a new
// tree (the rules of the roots: ../roots.h), kept by its full path. It is
// opened before it is listed and held open from then on without leave for
// others to delete it, so that no program can rename, remove or replace it
// while the run goes on (the system refuses them as a sharing violation).
// A change to an entry below a root is made relative to the directory that
// holds the entry, opened from the held root one directory after the other
// with the system's native relative open, each opened as the entry itself
// (a link is not followed): a reparse point on the way (a symbolic link, a
// junction, a volume mounted in a folder), put there at any time, makes the
// change fail with ErrorLinkInPath. A change to an entry in no tree is made
// relative to its directory opened by its path.
#pragma once

#include "platform/win32/handle.h"

#include <string>
#include <vector>

namespace plat::win32 {

// A directory about to be listed, opened to become the root of a new tree
// when no tree holds it yet; Dir stays closed when a tree holds it.
struct TNewRoot {
  std::string Full; // its full path, as the roots are kept
  THandle Dir;
};
// Opens the directory Path for TNewRoot. False with the error when it cannot
// be opened to be held; a listing of it then tells what is wrong with it.
bool OpenNewRoot(const std::string& Path, TNewRoot& Root);
// Holds the directory of Root, whose listing has been read, as the root of
// a new tree.
void HoldRoot(TNewRoot&& Root);

// Lets go of every root at or below the directory Path, which this process
// is about to rename or remove (a held root would refuse it), and returns
// their paths. A root that the process renames or removes leaves its tree.
std::vector<std::string> LetGoRoots(const std::string& Path);
// Holds again, by their paths, the roots LetGoRoots let go of: the rename or
// the removal failed.
void HoldAgain(const std::vector<std::string>& Roots);

// Where a change is made: the directory that holds the entry, open, and the
// entry's name in it.
struct TPlace {
  HANDLE Dir = nullptr; // Opened, or a root's held handle
  THandle Opened;       // the directory, when opened for this change
  std::wstring Name;    // the entry's name, as the program wrote it
};
// Opens the place of the entry Path for a change. The directory is held for
// the change without leave for others to delete it. False with the error:
// ErrorLinkInPath, ErrorPathNotFound (a directory on the way is not there),
// ErrorNotADirectory (one is a file).
bool OpenPlace(const std::string& Path, TPlace& Place);

} // namespace plat::win32
