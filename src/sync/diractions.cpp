/*
 * Creates, removes or renames one directory of a tree, with a progress line that is opened first
 * and completed by the outcome. Creation and removal return true only when the file system was
 * changed, so a simulation prints "done." yet returns false.
 */
#include "sync/diractions.h"

#include "console/console.h"
#include "platform/platform.h"
#include "platform/rtl.h"
#include "sync/namecase.h"

bool CreateEntryDir(const TDirEntry& /*Entry*/, const std::string& TargetRoot,
                    const std::string& RelativeName, TSyncMode Mode, bool Simulate,
                    const TLabelTable& Labels) {
  WriteProgress(
      rtl::Format("%s: Creating directory in %s... ", {RelativeName, LabelFor(Labels, Mode)}));
  if (Simulate) {
    WriteLn("done.");
    return false;
  }
  // The two parts are joined as they stand, so the separator between them must already be in one
  // of them.
  const std::string Path = TargetRoot + RelativeName;
  if (!plat::DirCreate(Path)) {
    // Ends the open progress line, so that the error starts on a line of its own.
    WriteLn();
    FatalSysError(rtl::Format("Could not create directory: %s", {Path}));
  }
  WriteLn("done.");
  return true;
}

bool RemoveEntryDir(const TDirEntry& Entry, const std::string& RelativeName, TSyncMode Mode,
                    bool Force, bool Simulate, const TLabelTable& Labels, bool HoldsLeftAlone) {
  WriteProgress(
      rtl::Format("%s: Removing directory in %s... ", {RelativeName, LabelFor(Labels, Mode)}));
  // Anything at all in the directory keeps it, entries that no listing
  // shows included; so does a directory that cannot be read or has gone. A
  // link to a directory holds nothing and goes as a link.
  if (!plat::DirIsEmpty(Entry.Name)) {
    // A simulation deletes no files, so a directory that a real run would have emptied is still
    // full here; that must not end the run, even with Force.
    if (!Force || Simulate || HoldsLeftAlone) {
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
  // The Counterpart is the one renamed; Entry only supplies the spelling.
  return FixNameCase(Counterpart.Name, Entry.Name, RelativeName, Mode, Quiet, Simulate,
                     "%s: Renaming directory in %s... ", "Could not rename directory: %s", Labels);
}
