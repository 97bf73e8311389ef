// What a scan notes of the names of a tree as it appends them.
#pragma once

#include "tree/direntrylist.h"
#include "tree/namegroups.h"

#include <cstddef>
#include <string>
#include <string_view>

// Whether Name has the form of the temporary name that a letter-case
// correction gives an entry between its two renames: "MV", six upper-case
// hexadecimal digits and ".$$$". (What a correction that a run ended
// half-way left is looked into once both trees are scanned.)
bool IsNameCorrectionLeftover(std::string_view Name);

// What a scan has found so far among the names of a tree: the names that
// differ only in ASCII letter case from one before them, which the run
// leaves alone.
struct TNameCheck {
  std::size_t RootLength = 0; // of the root the names are below
  TNameGroups Groups;
};

// Checks the entry of full path Name just appended to the tree's list;
// NamedBefore: an entry before it in the list has its name.
void CheckNewEntry(const std::string& Name, bool NamedBefore, TNameCheck& Check);
