// Directories of a tree that a scan could not list at all, access to them
// being denied: a volume's lost+found, another user's private directory.
// Where the other tree holds nothing of such a directory's name, nothing of
// the run depends on what it holds: the directory is left out of its list,
// and the run leaves it as it is. Where the other tree holds its counterpart,
// or may hold one inside a directory of its own that could not be listed,
// the run cannot go on without what it holds.
#pragma once

#include "tree/direntrylist.h"

#include <string>
#include <vector>

struct TClosedDir {
  std::string Name; // full path, without a trailing backslash
  int Error = 0;    // what the listing was refused with
};
using TClosedDirs = std::vector<TClosedDir>;

// Ends the run, with the progress line open, at the first of Closed (of the
// tree below Root, canonical form) whose counterpart the other tree (below
// OtherRoot, listed into OtherList, OtherClosed not listed) holds or may
// hold: the error of a tree that cannot be read completely.
void EndIfNeeded(const TClosedDirs& Closed, const std::string& Root, const TDirEntryList& OtherList,
                 const TClosedDirs& OtherClosed, const std::string& OtherRoot);

// Takes each of Closed out of List, which holds it (its parent listed it),
// and returns their full paths, in order.
std::vector<std::string> LeaveOut(const TClosedDirs& Closed, TDirEntryList& List);
