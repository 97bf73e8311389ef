// Letter-case corrections that a run ended half-way (namecase.h): the scan
// finds the entry under the correction's temporary name, and the correction
// is finished before the passes wherever the entry can be known for what
// it is:
// - a second name of a file that another entry of its directory names too
//   (a rename made with a second link, ended before the first name went):
//   the temporary name goes, and the file keeps the other;
// - the entry of the other tree whose name it was to take: among the
//   entries of the same kind in the same directory there that no entry of
//   this tree pairs with, the one that agrees with it (a file in size and
//   last-write time, a directory in the names it holds): the entry takes
//   its name.
// Where entries of the other tree might be that one but none agrees, the
// run ends before anything changes, saying what to do. An entry of that form
// that pairs with one of the other tree, or that nothing could be the
// partner of, is an entry like any other: the user's own.
#pragma once

#include "base/settings.h"
#include "tree/direntrylist.h"

#include <string>

// Finishes what interrupted corrections left in either tree (Dir1 and Dir2
// their roots), writing a line for each that ends in "done." (and changing
// nothing with Simulate), and gives the entries of the lists the names that
// they have then. A failure ends the run.
void FinishInterruptedCorrections(const std::string& Dir1, TDirEntryList& List1,
                                  const std::string& Dir2, TDirEntryList& List2, TSyncMode Mode,
                                  bool Simulate);
