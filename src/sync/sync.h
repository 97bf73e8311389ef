// Bringing two scanned trees into agreement.
#pragma once

#include "base/settings.h"
#include "sync/labels.h"
#include "tree/direntry.h"
#include "tree/direntrylist.h"
#include "tree/namegroups.h"

#include <string>
#include <vector>

// Two passes: every entry of List1 against Dir2, then (unless FirstPhaseOnly)
// what is left of List2: copied into Dir1 in Peer-peer mode, deleted from Dir2
// in the master-slave modes. Writes the pass headers and the total of entries
// whose handling changed the disk. The lists shrink as pairs are found. What
// Groups1 or Groups2 names (the names a tree holds more than one entry of) is
// left alone in both trees. The deleting pass leaves where they are the
// directories of Dir2 that the scan left out of List2 (LeftOut2, from
// ScanTrees), and each directory that another file system is mounted on,
// with everything below it.
void SyncTrees(const std::string& Dir1, TDirEntryList& List1, const TNameGroups& Groups1,
               const std::string& Dir2, TDirEntryList& List2, const TNameGroups& Groups2,
               TSyncMode Mode, bool Force, bool Quiet, bool FirstPhaseOnly, bool Simulate,
               const std::vector<std::string>& LeftOut2 = {});

// Hands one entry of the walked tree to the decision or action its kind and
// its counterpart in OtherList call for, and removes that counterpart from
// OtherList. An entry that a name of SourceGroups or TargetGroups takes in
// (the walked tree's and the other's) is left alone, with a line of its own
// when it has that name itself. HoldsLeftAlone: the entry is a directory
// that holds something the run leaves where it is. True when the file
// system was changed.
bool SyncEntry(const std::string& SourceRoot, const TDirEntry& Entry, const std::string& TargetRoot,
               TDirEntryList& OtherList, TSyncMode Mode, bool DeleteOrphans, bool Force, bool Quiet,
               bool Simulate, const TLabelTable& SourceLabels, const TLabelTable& TargetLabels,
               const TNameGroups& SourceGroups, const TNameGroups& TargetGroups,
               bool HoldsLeftAlone = false);
