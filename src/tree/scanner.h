// Reads a directory tree into an entry list.
#pragma once

#include "tree/direntrylist.h"
#include "tree/scancheck.h"

#include <cstdint>
#include <string>
#include <string_view>

enum TSearchKind : std::uint8_t {
  skPlainFiles = 0,
  skAllFiles = 1,
  skFilesAndDirs = 2,
  skDirsOnly = 3,
  skEverything = 4,
};

extern const std::uint32_t SearchAttrTable[5];

bool IsAllDots(const std::string& Name);

// A directory that a search leaves out together with everything below it:
// neither listed nor descended into. It is the one of the full path Path
// (none when empty), and wherever the search meets it, whatever the way
// there, the directory whose identity is Id (plat::DirIdentity; none when
// 0).
struct TSkipped {
  std::string_view Path;
  std::uint64_t Id = 0;
};

// Appends the entries matching PathSpec (and below it, with Recursive) to List and
// returns how many; -1 when the path pattern cannot be expanded or a
// directory cannot be listed completely, with that directory in FailedDir.
// Skipped is left out. Check, when given, checks each entry as it is
// appended (CheckNewEntry).
int FindEntries(TDirEntryList& List, const std::string& PathSpec, bool Recursive, TSearchKind Kind,
                std::string* FailedDir = nullptr, const TSkipped& Skipped = {},
                TNameCheck* Check = nullptr);
int FindEntriesIn(TDirEntryList& List, const std::string& SearchPath, bool Recursive,
                  TSearchKind Kind, std::uint32_t Mask, std::string* FailedDir,
                  const TSkipped& Skipped = {}, TNameCheck* Check = nullptr);

// Scans the whole tree below Root (canonical form) into List, with its
// progress line; ends the run when the tree cannot be read completely, or
// when it holds names that the run could not tell apart or take for data
// (TNameCheck). When OtherRoot (the other tree's root, canonical form)
// lies inside Root, the other tree is no part of this one: its root and
// everything below it are left out. Inside means reached from Root, told
// by what the directories are, not by how the paths are written: a link or
// a second mount that leads into Root is seen through.
void ScanTree(const std::string& Root, TDirEntryList& List, const std::string& OtherRoot = {});

// Scans the tree below Root1 into List1 and then the one below Root2 into
// List2, as ScanTree does each with the other's root, the listings of both
// trees read from the start.
void ScanTrees(const std::string& Root1, TDirEntryList& List1, const std::string& Root2,
               TDirEntryList& List2);
