#include "base/dirpath.h"
#include "console/console.h"
#include "platform/platform.h"
#include "platform/rtl.h"
#include "sync/diractions.h"
#include "sync/fileactions.h"
#include "sync/filepair.h"
#include "sync/sync.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// The horizontal line (code page 437) above each pass and the total.
const std::string Rule(72, '\xC4');

void WritePassHeader(const std::string& Root) {
  Write("\r\n" + Rule + "\r\n" +
        rtl::Format("Processing entries in %s... ", {StripTrailingBackslash(Root)}) + "\r\n\r\n");
}

void WriteSummary(std::int32_t Count, bool Simulate) {
  WriteLn();
  WriteLn(Rule);
  WriteLn("Processed a total of " + rtl::IntToStr(Count) + " entries" +
          (Simulate ? " (Simulation only)" : "") + ".");
}

// Whether a name that the walked tree (SourceGroups) or the other one holds
// more than once takes in the entry of relative name Relative.
bool IsLeftAlone(std::string_view Relative, const TNameGroups& SourceGroups,
                 const TNameGroups& TargetGroups) {
  return InNameGroup(SourceGroups, Relative) || InNameGroup(TargetGroups, Relative);
}

// Leaves alone an entry that such a name takes in: it is neither paired nor
// copied, renamed or deleted, and its counterpart stays in the other list.
// An entry that has that name itself is shown skipped, under the label of
// the tree that holds the name more than once (its own when both do); what
// lies below it goes without a line. True when the entry is left alone.
bool LeaveAlone(const std::string& Relative, TSyncMode Mode, const TLabelTable& SourceLabels,
                const TLabelTable& TargetLabels, const TNameGroups& SourceGroups,
                const TNameGroups& TargetGroups) {
  if (!IsLeftAlone(Relative, SourceGroups, TargetGroups)) {
    return false;
  }
  const bool OwnName = IsNameGroup(SourceGroups, Relative);
  if (OwnName || IsNameGroup(TargetGroups, Relative)) {
    WriteProgress(rtl::Format("%s: Pairing names that differ only in letter case in %s... ",
                              {Relative, LabelFor(OwnName ? SourceLabels : TargetLabels, Mode)}));
    WriteLn("skipped.");
  }
  return true;
}

// The copy the pair of Entry and its counterpart Other (both files) is to
// get, as a hint: false when none, or when the file it would replace is
// read-only and is to be skipped. An invalid date is the pass's to report,
// in its turn: no copy is planned for it.
bool PairCopyHint(const TDirEntry& Entry, const TDirEntry& Other, TSyncMode Mode, bool Force,
                  plat::TCopyHint& Hint) {
  TCopyWay Way = TCopyWay::cwNone;
  try {
    Way = CopyWayOf(Entry, Other, Mode);
  } catch (const rtl::EConvertError&) {
    return false;
  }
  if (Way == TCopyWay::cwNone) {
    return false;
  }
  const bool Back = Way == TCopyWay::cwBack;
  const TDirEntry& Replaced = Back ? Entry : Other;
  if ((Replaced.Attr & plat::faReadOnly) != 0 && !Force) {
    return false;
  }
  Hint = {Back ? Other.Name : Entry.Name, Replaced.Name, true};
  return true;
}

// Tells the platform which files the pass ahead will copy, in its order:
// the files of List that have no counterpart in OtherList and the copies
// over a file of the pairs of files, of entries not left alone, looked for
// as the platform asks for them. It may read them ahead, and put a few new
// files in place ahead, which a run that ends before their turn withdraws;
// nothing else changes on disk before each copy's turn. The plan ends with
// the pass, when the guard goes.
plat::TCopyPlan PlanFileCopies(const std::string& SourceRoot, const TDirEntryList& List,
                               const TNameGroups& Groups, const std::string& TargetRoot,
                               const TDirEntryList& OtherList, const TNameGroups& OtherGroups,
                               TSyncMode Mode, bool Force) {
  // The records and the target's path are filled anew for each entry, in
  // the room they already have.
  return plat::PlanCopies([&SourceRoot, &List, &Groups, &TargetRoot, &OtherList, &OtherGroups, Mode,
                           Force, Next = 0, Entry = TDirEntry(), Other = TDirEntry(),
                           Target = std::string()](plat::TCopyHint& Hint) mutable {
    for (const int Count = List.Count(); Next < Count;) {
      List.GetEntryInto(Next++, Entry);
      if ((Entry.Attr & plat::faDirectory) != 0) {
        continue;
      }
      const std::string_view Relative =
          std::string_view(Entry.Name).substr(std::min(SourceRoot.size(), Entry.Name.size()));
      if (IsLeftAlone(Relative, Groups, OtherGroups)) {
        continue;
      }
      Target.assign(TargetRoot).append(Relative);
      const int Index = OtherList.IndexOfName(Target);
      if (Index < 0) {
        Hint = {Entry.Name, Target};
        return true;
      }
      OtherList.GetEntryInto(Index, Other);
      if ((Other.Attr & plat::faDirectory) == 0 && PairCopyHint(Entry, Other, Mode, Force, Hint)) {
        return true;
      }
    }
    return false;
  });
}

// Whether Path lies below the directory Dir, both full paths.
bool LiesBelow(const std::string& Path, const std::string& Dir) {
  return Path.size() > Dir.size() && Path[Dir.size()] == '\\' &&
         rtl::SameTextAscii(Path.substr(0, Dir.size()), Dir);
}

// Whether the directory of full path Dir holds any of Names (full paths).
bool HoldsAny(const std::string& Dir, const std::vector<std::string>& Names) {
  return std::any_of(Names.begin(), Names.end(),
                     [&Dir](const std::string& Name) { return LiesBelow(Name, Dir); });
}

// Whether Path lies below any of Dirs (full paths).
bool BelowAny(const std::string& Path, const std::vector<std::string>& Dirs) {
  return std::any_of(Dirs.begin(), Dirs.end(),
                     [&Path](const std::string& Dir) { return LiesBelow(Path, Dir); });
}

// The directories of List that other file systems are mounted on.
std::vector<std::string> MountRootsOf(const TDirEntryList& List) {
  std::vector<std::string> Roots;
  for (int I = 0, Count = List.Count(); I < Count; ++I) {
    TDirEntry Entry = List.GetEntry(I);
    if ((Entry.Attr & plat::faMountRoot) != 0) {
      Roots.push_back(std::move(Entry.Name));
    }
  }
  return Roots;
}

} // namespace

bool SyncEntry(const std::string& SourceRoot, const TDirEntry& Entry, const std::string& TargetRoot,
               TDirEntryList& OtherList, TSyncMode Mode, bool DeleteOrphans, bool Force, bool Quiet,
               bool Simulate, const TLabelTable& SourceLabels, const TLabelTable& TargetLabels,
               const TNameGroups& SourceGroups, const TNameGroups& TargetGroups,
               bool HoldsLeftAlone) {
  const std::string Relative = RelativeName(Entry.Name, SourceRoot.size());
  if (LeaveAlone(Relative, Mode, SourceLabels, TargetLabels, SourceGroups, TargetGroups)) {
    return false;
  }
  const bool IsDir = (Entry.Attr & plat::faDirectory) != 0;
  const int Index = OtherList.IndexOfName(TargetRoot + Relative);
  if (Index >= 0) {
    const TDirEntry Counterpart = OtherList.GetEntry(Index);
    const bool Changed =
        IsDir ? SyncDirPair(Entry, Counterpart, Relative, Mode, Quiet, Simulate, TargetLabels)
              : SyncFilePair(Entry, Counterpart, Relative, Mode, Force, Quiet, Simulate,
                             SourceLabels, TargetLabels);
    OtherList.DeleteEntry(Index);
    return Changed;
  }
  if (DeleteOrphans && Mode != smPeerPeer) {
    // A directory that holds entries left alone is never emptied.
    return IsDir ? RemoveEntryDir(Entry, Relative, Mode, Force, Simulate, SourceLabels,
                                  HoldsLeftAlone || HoldsNameGroup(SourceGroups, Relative))
                 : DeleteEntryFile(Entry, Relative, Mode, Force, Simulate, SourceLabels);
  }
  return IsDir ? CreateEntryDir(Entry, TargetRoot, Relative, Mode, Simulate, TargetLabels)
               : CopyNewFile(Entry, TargetRoot, Relative, Mode, Force, Simulate, TargetLabels);
}

void SyncTrees(const std::string& Dir1, TDirEntryList& List1, const TNameGroups& Groups1,
               const std::string& Dir2, TDirEntryList& List2, const TNameGroups& Groups2,
               TSyncMode Mode, bool Force, bool Quiet, bool FirstPhaseOnly, bool Simulate,
               const std::vector<std::string>& LeftOut2) {
  std::int32_t Count = 0;
  // Each entry in turn is copied into this one record.
  TDirEntry Entry;
  WritePassHeader(Dir1);
  {
    const plat::TCopyPlan Plan =
        Simulate ? plat::TCopyPlan()
                 : PlanFileCopies(Dir1, List1, Groups1, Dir2, List2, Groups2, Mode, Force);
    const int Count1 = List1.Count();
    for (int I = 0; I < Count1; ++I) {
      List1.GetEntryInto(I, Entry);
      if (SyncEntry(Dir1, Entry, Dir2, List2, Mode, false, Force, Quiet, Simulate, Dir1Labels,
                    Dir2Labels, Groups1, Groups2)) {
        ++Count;
      }
    }
  }
  if (!FirstPhaseOnly) {
    WritePassHeader(Dir2);
    const int Count2 = List2.Count();
    if (Mode == smPeerPeer) {
      const plat::TCopyPlan Plan =
          Simulate ? plat::TCopyPlan()
                   : PlanFileCopies(Dir2, List2, Groups2, Dir1, List1, Groups1, Mode, Force);
      for (int I = 0; I < Count2; ++I) {
        List2.GetEntryInto(I, Entry);
        if (SyncEntry(Dir2, Entry, Dir1, List1, Mode, false, Force, Quiet, Simulate, Dir2Labels,
                      Dir1Labels, Groups2, Groups1)) {
          ++Count;
        }
      }
    } else {
      // What is left of List2 has no counterpart in the master. A file
      // system mounted in the slave is never emptied from the tree above
      // it; its root stays, as do the directories the scan left out.
      const std::vector<std::string> MountRoots = MountRootsOf(List2);
      std::vector<std::string> LeftAlone = LeftOut2;
      LeftAlone.insert(LeftAlone.end(), MountRoots.begin(), MountRoots.end());
      // Backwards: a directory's contents go before the directory itself.
      for (int I = Count2 - 1; I >= 0; --I) {
        List2.GetEntryInto(I, Entry);
        if (BelowAny(Entry.Name, MountRoots)) {
          continue;
        }
        const bool HoldsLeftAlone =
            (Entry.Attr & plat::faDirectory) != 0 && HoldsAny(Entry.Name, LeftAlone);
        if (SyncEntry(Dir2, Entry, Dir1, List1, Mode, true, Force, Quiet, Simulate, Dir2Labels,
                      Dir1Labels, Groups2, Groups1, HoldsLeftAlone)) {
          ++Count;
        }
      }
    }
  }
  WriteSummary(Count, Simulate);
}
