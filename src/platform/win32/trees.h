// The trees a change must stay inside.
//
// The first directory listed that lies in no tree yet is the root of a new
// tree (the rules of the roots: ../roots.h), kept by its full path. Before a
// change to an entry below a root, every directory on the way from the root
// to the entry is looked at: one that is a link (a symbolic link or a
// junction, which the system marks as a reparse point) makes the change fail
// with ErrorLinkInPath instead of reaching outside the tree.
#pragma once

#include <string>

namespace plat::win32 {

// A directory that was listed: the root of a new tree unless it lies in one
// already.
void NoteListed(const std::string& Dir);
// A directory this process removed or renamed: a root at or below it goes.
void NoteGoneDirectory(const std::string& Path);
// Whether a change to the entry Path may go ahead: true, or false with
// ErrorLinkInPath (or the error of a path too long for the system) set.
bool ChangeAllowed(const std::string& Path);

} // namespace plat::win32
