/*
 * Carries an entry's NTFS attribute word across a rename: read under the old name first, then
 * compared and written under the name the entry has afterwards.
 */
#include "platform/posix/change/renameword.h"

#include "platform/posix/attributes/attrtarget.h"
#include "platform/posix/attributes/ntfsword.h"
#include "platform/posix/base/fd.h"

#include <sys/stat.h>

namespace plat::posix {

TWordBefore WordBeforeRename(const TFileSystem& System, int Dir, const std::string& DirHost,
                             const std::string& Name) {
  TWordBefore Before;
  if (System.Store == TAttrStore::asNtfsWord) {
    // A failed read leaves Known false, as any other store does, and PutWordBack then returns
    // before opening anything.
    Before.Known = GetNtfsWordAt(Dir, DirHost, Name.c_str(), Before.Word) == 0;
  }
  return Before;
}

void PutWordBack(int Dir, const std::string& Name, const TWordBefore& Before) {
  if (!Before.Known) {
    return;
  }
  TFd Fd;
  TAttrTarget Target;
  bool Linked = false;
  struct stat St {};
  if (OpenAttrTarget(Dir, Name, Fd, Target, Linked, St) != 0 || Linked) {
    return;
  }
  std::uint32_t Word = 0;
  // Only a word the rename really changed is written; an equal one costs no write.
  if (Target.ReadNtfsWord(Word) != 0 || Word == Before.Word) {
    return;
  }
  Target.WriteNtfsWord(Before.Word);
}

} // namespace plat::posix
