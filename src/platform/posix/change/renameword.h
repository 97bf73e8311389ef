// What a rename must leave of an entry but some file systems change: NTFS
// through ntfs-3g sets the archive bit of a file it renames, so a name's
// letter case corrected on one run would show as changed attributes on the
// next. The entry's own attribute word is read before the rename and put
// back after it.
#pragma once

#include "platform/posix/attributes/filesystems.h"

#include <cstdint>
#include <string>

namespace plat::posix {

struct TWordBefore {
  bool Known = false; // the file system keeps a word, and it was read
  std::uint32_t Word = 0;
};

// The word of the entry Name of the open directory Dir (whose host path is
// DirHost), on the file system System.
TWordBefore WordBeforeRename(const TFileSystem& System, int Dir, const std::string& DirHost,
                             const std::string& Name);

// Gives the entry Name of Dir the word Before when it has another. The
// rename is made by then: a word that cannot be put back does not undo it,
// and a later run writes the attributes it finds changed.
void PutWordBack(int Dir, const std::string& Name, const TWordBefore& Before);

} // namespace plat::posix
