// What a scanned tree must not hold for a run to go on with it.
#pragma once

#include "tree/direntrylist.h"

#include <string>
#include <string_view>

// Whether Name has the form of the temporary name that a letter-case
// correction gives an entry between its two renames: "MV", six upper-case
// hexadecimal digits and ".$$$". (What a correction that a run ended
// half-way left is looked into once both trees are scanned.)
bool IsNameCorrectionLeftover(std::string_view Name);

// What a scan has found so far that a run could not go on with: a second
// entry whose name differs only in ASCII letter case from one before it (no
// lookup could tell them apart). Only the first such entry in list order
// counts.
struct TNameCheck {
  std::string Refusal; // the message; empty while nothing was found
};

// Checks the entry of full path Name (whose own name is Leaf), about to be
// appended to List as its last entry.
void CheckNewEntry(const TDirEntryList& List, const std::string& Name, std::string_view Leaf,
                   TNameCheck& Check);

// Ends the run, before anything changes, when the check found an entry; the
// open progress line is ended first.
void EndIfRefused(const TNameCheck& Check);
