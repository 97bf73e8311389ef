// What a scanned tree must not hold for a run to go on with it.
#pragma once

#include "tree/direntrylist.h"
#include "tree/namegroups.h"

#include <cstddef>
#include <string>
#include <string_view>

// Whether Name has the form of the temporary name that a letter-case
// correction gives an entry between its two renames: "MV", six upper-case
// hexadecimal digits and ".$$$".
bool IsNameCorrectionLeftover(std::string_view Name);

// What a scan has found so far among the names of a tree: an entry that an
// interrupted name correction left under its temporary name, which a run
// could not go on with (its data would be taken for an entry of its own; only
// the first such entry in list order counts), and the names that differ only
// in ASCII letter case from one before them, which the run leaves alone.
struct TNameCheck {
  std::string Refusal;        // the message; empty while nothing was found
  std::size_t RootLength = 0; // of the root the names are below
  TNameGroups Groups;
};

// Checks the entry of full path Name (whose own name is Leaf), about to be
// appended to List as its last entry.
void CheckNewEntry(const TDirEntryList& List, const std::string& Name, std::string_view Leaf,
                   TNameCheck& Check);

// Ends the run, before anything changes, when the check found an entry; the
// open progress line is ended first.
void EndIfRefused(const TNameCheck& Check);
