#include "sync/fileactions.h"

#include "console/console.h"
#include "platform/platform.h"
#include "platform/rtl.h"

namespace {

void WriteProgressLine(const std::string& ProgressText, const std::string& RelativeName,
                       TSyncMode Mode, const TLabelTable& Labels) {
  WriteProgress(rtl::Format(ProgressText, {RelativeName, LabelFor(Labels, Mode)}));
}

} // namespace

void SetAttrOrFail(const std::string& Path, std::uint32_t Attr) {
  if (!plat::SetAttributes(Path, Attr)) {
    WriteLn();
    FatalSysError(rtl::Format("Could not change file attributes: %s", {Path}));
  }
}

namespace {

// What a copy over a file and a deletion do before they change it, with its
// progress line open: a simulation ends the line with "done."; a read-only
// file ends it with "skipping read-only." unless Force, which clears the bit
// instead. True when the change is to go ahead.
bool ReadyToChange(const TDirEntry& File, bool Force, bool Simulate) {
  if (Simulate) {
    WriteLn("done.");
    return false;
  }
  if ((File.Attr & plat::faReadOnly) != 0) {
    if (!Force) {
      WriteLn("skipping read-only.");
      return false;
    }
    SetAttrOrFail(File.Name, File.Attr & ~plat::faReadOnly);
  }
  return true;
}

} // namespace

bool CopyEntryFile(const TDirEntry& Source, const TDirEntry& Target,
                   const std::string& RelativeName, TSyncMode Mode, bool Force, bool Simulate,
                   const std::string& ProgressText, const TLabelTable& Labels,
                   TOverwrite Overwrite) {
  WriteProgressLine(ProgressText, RelativeName, Mode, Labels);
  if (!ReadyToChange(Target, Force, Simulate)) {
    return false;
  }
  // A file that was there at the scan is replaced only as the scan found it:
  // what another program has written there since is not ours to overwrite.
  const bool Replaces = Overwrite == TOverwrite::owReplace;
  if (!plat::FileCopy(Source.Name, Target.Name, !Replaces,
                      Replaces ? &Target.FileState : nullptr)) {
    WriteLn();
    FatalSysError(rtl::Format("Could not copy file: %s", {Source.Name}));
  }
  // Both files end up with the source's attributes and without the archive bit.
  const std::uint32_t Attr = Source.Attr & ~plat::faArchive;
  SetAttrOrFail(Source.Name, Attr);
  SetAttrOrFail(Target.Name, Attr);
  WriteLn("done.");
  return true;
}

bool CopyNewFile(const TDirEntry& Source, const std::string& TargetRoot,
                 const std::string& RelativeName, TSyncMode Mode, bool Force, bool Simulate,
                 const TLabelTable& Labels) {
  TDirEntry Target;
  Target.Name = TargetRoot + RelativeName;
  Target.Attr = Source.Attr & ~plat::faReadOnly;
  // Nothing was at this path when the tree was scanned; whatever has appeared
  // there since is not ours to replace.
  return CopyEntryFile(Source, Target, RelativeName, Mode, Force, Simulate,
                       "%s: Copying new file to %s... ", Labels, TOverwrite::owFailIfExists);
}

bool DeleteEntryFile(const TDirEntry& Entry, const std::string& RelativeName, TSyncMode Mode,
                     bool Force, bool Simulate, const TLabelTable& Labels) {
  WriteProgressLine("%s: Deleting file in %s... ", RelativeName, Mode, Labels);
  if (!ReadyToChange(Entry, Force, Simulate)) {
    return false;
  }
  // Nor is an orphan that has changed since the scan ours to delete.
  if (!plat::FileDelete(Entry.Name, &Entry.FileState)) {
    WriteLn();
    FatalSysError(rtl::Format("Could not delete file: %s", {Entry.Name}));
  }
  WriteLn("done.");
  return true;
}
