#include "sync/filepair.h"

#include "console/console.h"
#include "platform/platform.h"
#include "platform/rtl.h"
#include "sync/fileactions.h"
#include "sync/namecase.h"

namespace {

constexpr const char* RenameText = "%s: Renaming file in %s... ";
constexpr const char* RenameError = "Could not rename file: %s";

// Gives Source's attribute word without the archive bit to both files.
bool CopyAttributes(const TDirEntry& Source, const TDirEntry& Target,
                    const std::string& RelativeName, TSyncMode Mode, bool Quiet, bool Simulate,
                    const TLabelTable& TargetLabels) {
  if (!Quiet) {
    WriteProgress(rtl::Format("%s: Copying file attributes to %s... ",
                              {RelativeName, LabelFor(TargetLabels, Mode)}));
  }
  bool Written = false;
  if (!Simulate) {
    const std::uint32_t Attr = Source.Attr & ~plat::faArchive;
    SetAttrOrFail(Source.Name, Attr);
    SetAttrOrFail(Target.Name, Attr);
    Written = true;
  }
  if (!Quiet) {
    WriteLn("done.");
  }
  return Written;
}

// Whether the attribute words differ in a bit that counts: one that both
// files can hold, or one outside those the attribute step writes (the
// directory bit among them). A bit that one side cannot hold would differ
// again after every step, and the pair would never settle.
bool AttributesDiffer(const TDirEntry& Source, const TDirEntry& Target) {
  const std::uint32_t Counted = ~plat::faSettable | (Source.Kept & Target.Kept);
  return ((Source.Attr ^ Target.Attr) & Counted) != 0;
}

} // namespace

std::int32_t CompareFileDates(std::uint32_t A, std::uint32_t B) {
  if (A == B) {
    // One conversion tells whether the date is valid; equal, they compare
    // equal.
    rtl::FileDateToDateTime(A);
    return 0;
  }
  const double First = rtl::FileDateToDateTime(A);
  const double Second = rtl::FileDateToDateTime(B);
  if (First == Second) {
    return 0;
  }
  return First < Second ? -1 : 1;
}

TCopyWay CopyWayOf(const TDirEntry& Source, const TDirEntry& Target, TSyncMode Mode) {
  const std::int32_t Dates = CompareFileDates(Source.Time, Target.Time);
  // Sizes compare whole: two files that differ by a multiple of 4 GiB are
  // not the same file.
  const bool SameSize = Source.FileState.Size == Target.FileState.Size;
  if (Dates > 0 || (Dates == 0 && !SameSize)) {
    return TCopyWay::cwForward;
  }
  if (Dates < 0) {
    return Mode == smAbsoluteMasterSlave ? TCopyWay::cwOlderForward : TCopyWay::cwBack;
  }
  return TCopyWay::cwNone;
}

bool SyncFilePair(const TDirEntry& Source, const TDirEntry& Target, const std::string& RelativeName,
                  TSyncMode Mode, bool Force, bool Quiet, bool Simulate,
                  const TLabelTable& SourceLabels, const TLabelTable& TargetLabels) {
  if ((Target.Attr & plat::faDirectory) != 0) {
    FatalError(rtl::Format("Cannot synchronise a directory and a file: %s", {RelativeName}), false);
  }
  const TCopyWay Way = CopyWayOf(Source, Target, Mode);
  bool Changed = false;
  // Whose name is looked at when the step changes nothing: the file that
  // would have been overwritten.
  bool RenameSource = false;
  if (Way == TCopyWay::cwForward) {
    Changed = CopyEntryFile(Source, Target, RelativeName, Mode, Force, Simulate,
                            "%s: Copying file to %s... ", TargetLabels, TOverwrite::owReplace);
  } else if (Way == TCopyWay::cwOlderForward) {
    Changed =
        CopyEntryFile(Source, Target, RelativeName, Mode, Force, Simulate,
                      "%s: Copying older file to %s... ", TargetLabels, TOverwrite::owReplace);
  } else if (Way == TCopyWay::cwBack) {
    Changed = CopyEntryFile(Target, Source, RelativeName, Mode, Force, Simulate,
                            "%s: Copying file back to %s... ", SourceLabels, TOverwrite::owReplace);
    RenameSource = true;
  } else if (AttributesDiffer(Source, Target)) {
    Changed = CopyAttributes(Source, Target, RelativeName, Mode, Quiet, Simulate, TargetLabels);
  }
  if (Changed) {
    return true;
  }
  if (RenameSource) {
    return FixNameCase(Source.Name, Target.Name, RelativeName, Mode, Quiet, Simulate, RenameText,
                       RenameError, SourceLabels);
  }
  return FixNameCase(Target.Name, Source.Name, RelativeName, Mode, Quiet, Simulate, RenameText,
                     RenameError, TargetLabels);
}
