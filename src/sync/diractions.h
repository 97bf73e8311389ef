// The actions on directories: creating one the other tree lacks, removing an
// orphan of the slave tree once it is empty, and matching a directory pair.
#pragma once

#include "base/settings.h"
#include "sync/labels.h"
#include "tree/direntry.h"

#include <string>

// Creates TargetRoot + RelativeName (the last component only).
bool CreateEntryDir(const TDirEntry& Entry, const std::string& TargetRoot,
                    const std::string& RelativeName, TSyncMode Mode, bool Simulate,
                    const TLabelTable& Labels);

// Removes the directory Entry when nothing is left below it; a directory that
// is not empty is skipped, or with Force ends the run, unless HoldsLeftAlone:
// it holds entries that the run leaves where they are on purpose, and is
// skipped then too. A directory that another file system is mounted on is
// always skipped.
bool RemoveEntryDir(const TDirEntry& Entry, const std::string& RelativeName, TSyncMode Mode,
                    bool Force, bool Simulate, const TLabelTable& Labels, bool HoldsLeftAlone);

// Rejects a Counterpart that is a file; otherwise gives Counterpart's name the
// letter case of Entry's.
bool SyncDirPair(const TDirEntry& Entry, const TDirEntry& Counterpart,
                 const std::string& RelativeName, TSyncMode Mode, bool Quiet, bool Simulate,
                 const TLabelTable& Labels);
