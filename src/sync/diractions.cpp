#include "sync/diractions.h"

#include "console/console.h"
#include "platform/platform.h"
#include "platform/rtl.h"
#include "sync/namecase.h"
#include "tree/direntrylist.h"
#include "tree/scanner.h"

namespace {

// Anything below the directory, at any depth, or a directory that cannot be
// searched, counts as not empty. Anything at a deeper level implies an entry
// at the first, so listing the first level alone gives the same answer
// without reading a whole subtree for every directory on the way up.
bool IsEmptyDir(const std::string& Path) {
  TDirEntryList Found;
  return FindEntries(Found, Path + "\\*.*", false, skEverything) == 0;
}

} // namespace

bool CreateEntryDir(const TDirEntry& /*Entry*/, const std::string& TargetRoot,
                    const std::string& RelativeName, TSyncMode Mode, bool Simulate,
                    const TLabelTable& Labels) {
  WriteProgress(
      rtl::Format("%s: Creating directory in %s... ", {RelativeName, LabelFor(Labels, Mode)}));
  if (Simulate) {
    WriteLn("done.");
    return false;
  }
  const std::string Path = TargetRoot + RelativeName;
  if (!plat::DirCreate(Path)) {
    WriteLn();
    FatalSysError(rtl::Format("Could not create directory: %s", {Path}));
  }
  WriteLn("done.");
  return true;
}

bool RemoveEntryDir(const TDirEntry& Entry, const std::string& RelativeName, TSyncMode Mode,
                    bool Force, bool Simulate, const TLabelTable& Labels) {
  WriteProgress(
      rtl::Format("%s: Removing directory in %s... ", {RelativeName, LabelFor(Labels, Mode)}));
  if (!IsEmptyDir(Entry.Name)) {
    if (!Force || Simulate) {
      WriteLn("skipped.");
      return false;
    }
    WriteLn();
    FatalError(rtl::Format("Directory not empty: %s", {Entry.Name}), false);
  }
  if (Simulate) {
    WriteLn("done.");
    return false;
  }
  if (!plat::DirRemove(Entry.Name)) {
    WriteLn();
    FatalSysError(rtl::Format("Could not remove directory: %s", {Entry.Name}));
  }
  WriteLn("done.");
  return true;
}

bool SyncDirPair(const TDirEntry& Entry, const TDirEntry& Counterpart,
                 const std::string& RelativeName, TSyncMode Mode, bool Quiet, bool Simulate,
                 const TLabelTable& Labels) {
  if ((Counterpart.Attr & plat::faDirectory) == 0) {
    FatalError(rtl::Format("Cannot synchronise a directory and a file: %s", {RelativeName}), false);
  }
  return FixNameCase(Counterpart.Name, Entry.Name, RelativeName, Mode, Quiet, Simulate,
                     "%s: Renaming directory in %s... ", "Could not rename directory: %s", Labels);
}
