// What a scanned tree must not hold for a run to go on with it.
#pragma once

#include "tree/direntrylist.h"

#include <string_view>

// Whether Name has the form of the temporary name that a letter-case
// correction gives an entry between its two renames: "MV", six upper-case
// hexadecimal digits and ".$$$".
bool IsNameCorrectionLeftover(std::string_view Name);

// Ends the run, before anything changes, when the list holds an entry that
// an interrupted name correction left under its temporary name (its data
// would be taken for an entry of its own), or two entries whose names differ
// only in ASCII letter case (no lookup could tell them apart). The open
// progress line is ended first; the first offending entry in list order is
// named.
void CheckScannedNames(const TDirEntryList& List);
