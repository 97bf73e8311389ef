// Reads a directory tree into an entry list.
#pragma once

#include "tree/closeddirs.h"
#include "tree/direntrylist.h"
#include "tree/namegroups.h"
#include "tree/scancheck.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
// appended (CheckNewEntry). Closed, when given, takes each subdirectory of
// which nothing could be listed, access to it being denied; its own entry
// stays in List and the search goes on without what it holds.
int FindEntries(TDirEntryList& List, const std::string& PathSpec, bool Recursive, TSearchKind Kind,
                std::string* FailedDir = nullptr, const TSkipped& Skipped = {},
                TNameCheck* Check = nullptr, TClosedDirs* Closed = nullptr);
int FindEntriesIn(TDirEntryList& List, const std::string& SearchPath, bool Recursive,
                  TSearchKind Kind, std::uint32_t Mask, std::string* FailedDir,
                  const TSkipped& Skipped = {}, TNameCheck* Check = nullptr,
                  TClosedDirs* Closed = nullptr);

// Scans the whole tree below Root (canonical form) into List, with its
// progress line, and puts the names it holds more than one entry of into
// Groups; ends the run when the tree cannot be read completely. When
// OtherRoot (the other tree's root, canonical form) lies inside Root, the
// other tree is no part of this one: its root and everything below it are
// left out. Inside means reached from Root, told by what the directories
// are, not by how the paths are written: a link or a second mount that
// leads into Root is seen through.
void ScanTree(const std::string& Root, TDirEntryList& List, TNameGroups& Groups,
              const std::string& OtherRoot = {});

// The directories that ScanTrees left out of the lists, full paths in scan
// order: the run leaves them as they are.
struct TLeftOut {
  std::vector<std::string> Tree1;
  std::vector<std::string> Tree2;
};

// Scans the tree below Root1 into List1 and Groups1 and then the one below
// Root2 into List2 and Groups2, as ScanTree does each with the other's root,
// the listings of both trees read from the start. A subdirectory that nobody
// may read is left out of its list, and nothing below it is listed, where
// the other tree holds nothing of its name (closeddirs.h); where it does,
// the run ends as for any tree that cannot be read completely, once the
// second tree is listed.
TLeftOut ScanTrees(const std::string& Root1, TDirEntryList& List1, TNameGroups& Groups1,
                   const std::string& Root2, TDirEntryList& List2, TNameGroups& Groups2);
