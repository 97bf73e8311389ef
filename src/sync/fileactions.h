// The actions on single files: copying one over another or onto a new path,
// deleting an orphan, and writing an attribute word.
#pragma once

#include "base/settings.h"
#include "sync/labels.h"
#include "tree/direntry.h"

#include <cstdint>
#include <string>

// Whether a copy may replace an entry found at the target path.
enum class TOverwrite : std::uint8_t {
  owReplace,      // the target is a file that was there at the scan
  owFailIfExists, // the target path was free at the scan and must still be
};

// Copies Source over Target (its progress line filled with RelativeName and
// the label of Labels for Mode), then writes Source's attributes without the
// archive bit to both. A read-only Target is skipped unless Force. With
// owFailIfExists the copy fails when any entry is found at Target's path;
// with owReplace when the file there is no longer in Target's FileState.
// True only when the copy was made.
bool CopyEntryFile(const TDirEntry& Source, const TDirEntry& Target,
                   const std::string& RelativeName, TSyncMode Mode, bool Force, bool Simulate,
                   const std::string& ProgressText, const TLabelTable& Labels,
                   TOverwrite Overwrite);

// Copies a file that the other tree lacks to TargetRoot + RelativeName.
bool CopyNewFile(const TDirEntry& Source, const std::string& TargetRoot,
                 const std::string& RelativeName, TSyncMode Mode, bool Force, bool Simulate,
                 const TLabelTable& Labels);

// Deletes a file of the slave tree that the master lacks; a read-only one only
// with Force, and none that is no longer in its FileState.
bool DeleteEntryFile(const TDirEntry& Entry, const std::string& RelativeName, TSyncMode Mode,
                     bool Force, bool Simulate, const TLabelTable& Labels);

// Writes Attr to Path; ends the run when that fails.
void SetAttrOrFail(const std::string& Path, std::uint32_t Attr);
