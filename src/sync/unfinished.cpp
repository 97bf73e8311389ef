#include "sync/unfinished.h"

#include "console/console.h"
#include "platform/platform.h"
#include "platform/rtl.h"
#include "sync/fileactions.h"
#include "sync/labels.h"
#include "tree/direntry.h"
#include "tree/scancheck.h"

#include <set>
#include <vector>

namespace {

// One tree: its root (ending in a backslash), its entries, its labels.
struct TSide {
  const std::string& Root;
  TDirEntryList& List;
  const TLabelTable& Labels;
};

bool IsDir(const TDirEntry& Entry) {
  return (Entry.Attr & plat::faDirectory) != 0;
}

// The directory part of a relative name: empty, or ending in a backslash.
std::string ParentOf(const std::string& Relative) {
  const std::size_t At = Relative.rfind('\\');
  return At == std::string::npos ? std::string() : Relative.substr(0, At + 1);
}

// The names, folded, of the entries directly in the directory Relative of
// a tree.
std::set<std::string> NamesIn(const TSide& Side, const std::string& Relative) {
  const std::string Prefix = Relative + "\\";
  std::set<std::string> Names;
  for (int I = 0; I < Side.List.Count(); ++I) {
    const std::string Name = RelativeName(Side.List.GetEntry(I).Name, Side.Root.size());
    if (Name.size() > Prefix.size() && rtl::SameTextAscii(Name.substr(0, Prefix.size()), Prefix) &&
        Name.find('\\', Prefix.size()) == std::string::npos) {
      Names.insert(rtl::UpperCaseAscii(Name.substr(Prefix.size())));
    }
  }
  return Names;
}

// What a leftover of a correction was found to be.
struct TFinding {
  enum TKind : std::uint8_t {
    fkOwn,        // an entry like any other
    fkSecondName, // a second name of the file Other of its own tree
    fkPartner,    // the entry to take the name of the entry Other of the other tree
    fkUnsure,     // one of Candidates (in the other tree) may be its partner
  } Kind = fkOwn;
  int Other = -1;
  std::vector<std::string> Candidates;
};

TFinding Find(const TSide& Own, const TSide& Other, const TDirEntry& Left,
              const std::string& Relative) {
  TFinding Found;
  const bool Dir = IsDir(Left);
  if (!Dir && Left.FileState.Id != 0) {
    const std::string Folder = rtl::ExtractFilePath(Left.Name);
    for (int I = 0; I < Own.List.Count(); ++I) {
      const TDirEntry Entry = Own.List.GetEntry(I);
      if (!IsDir(Entry) && Entry.Name != Left.Name && Entry.FileState.Id == Left.FileState.Id &&
          rtl::ExtractFilePath(Entry.Name) == Folder) {
        Found.Kind = TFinding::fkSecondName;
        Found.Other = I;
        return Found;
      }
    }
  }
  const std::string Parent = ParentOf(Relative);
  const std::string Place = Own.Root + Parent;
  const std::set<std::string> Held = Dir ? NamesIn(Own, Relative) : std::set<std::string>();
  int Agreeing = 0;
  for (int I = 0; I < Other.List.Count(); ++I) {
    const TDirEntry Entry = Other.List.GetEntry(I);
    const std::string Name = RelativeName(Entry.Name, Other.Root.size());
    if (IsDir(Entry) != Dir || Name.size() <= Parent.size() ||
        !rtl::SameTextAscii(ParentOf(Name), Parent)) {
      continue;
    }
    const std::string Leaf = Name.substr(Parent.size());
    if (IsNameCorrectionLeftover(Leaf) || Own.List.IndexOfName(Place + Leaf) >= 0) {
      continue;
    }
    Found.Candidates.push_back(Leaf);
    const bool Agrees =
        Dir ? NamesIn(Other, Name) == Held
            : Entry.FileState.Size == Left.FileState.Size && Entry.Time == Left.Time;
    if (Agrees) {
      Found.Other = I;
      ++Agreeing;
    }
  }
  if (Found.Candidates.empty()) {
    return Found;
  }
  Found.Kind = Agreeing == 1 ? TFinding::fkPartner : TFinding::fkUnsure;
  return Found;
}

// Gives the entry Old of List, and every entry below it, the name New in
// its place, keeping their order; the entry itself becomes Renamed.
void RenameInList(TDirEntryList& List, const std::string& Old, const TDirEntry& Renamed) {
  std::vector<TDirEntry> Entries;
  Entries.reserve(static_cast<std::size_t>(List.Count()));
  for (int I = 0; I < List.Count(); ++I) {
    TDirEntry Entry = List.GetEntry(I);
    if (Entry.Name == Old) {
      Entry = Renamed;
    } else if (Entry.Name.size() > Old.size() && Entry.Name.compare(0, Old.size(), Old) == 0 &&
               Entry.Name[Old.size()] == '\\') {
      Entry.Name = Renamed.Name + Entry.Name.substr(Old.size());
    }
    Entries.push_back(std::move(Entry));
  }
  List.Clear();
  for (const TDirEntry& Entry : Entries) {
    List.AddEntry(Entry);
  }
}

// The entry at Path as a search delivers it now, into Entry when found.
void ReadAgain(const std::string& Path, TDirEntry& Entry) {
  plat::TSearchRec Rec;
  if (plat::FindFirst(Path, plat::faAnyFile, Rec) == 0) {
    Entry = {Path, Rec.Attr, Rec.Time, Rec.Size, Rec.Kept, Rec.FileState};
  }
  plat::FindClose(Rec);
}

void RemoveSecondName(TSide& Own, int Index, const TDirEntry& Kept, const std::string& Relative,
                      TSyncMode Mode, bool Simulate) {
  const TDirEntry Left = Own.List.GetEntry(Index);
  WriteProgress(rtl::Format(
      "%s: Removing the second name of a file left by an interrupted name correction in %s... ",
      {Relative, LabelFor(Own.Labels, Mode)}));
  if (!Simulate) {
    // The two names are one file's: its read-only bit is cleared for the
    // one to go, and written back through the other.
    const bool ReadOnly = (Left.Attr & plat::faReadOnly) != 0;
    if (ReadOnly) {
      SetAttrOrFail(Left.Name, Left.Attr & ~plat::faReadOnly);
    }
    if (!plat::FileDelete(Left.Name, &Left.FileState)) {
      WriteLn();
      FatalSysError(rtl::Format("Could not delete file: %s", {Left.Name}));
    }
    if (ReadOnly) {
      SetAttrOrFail(Kept.Name, Kept.Attr);
    }
  }
  WriteLn("done.");
  Own.List.DeleteEntry(Index);
}

void TakePartnersName(TSide& Own, const TDirEntry& Left, const std::string& Relative,
                      const std::string& Wanted, TSyncMode Mode, bool Simulate) {
  const bool Dir = IsDir(Left);
  const std::string NewName = Own.Root + ParentOf(Relative) + Wanted;
  WriteProgress(
      rtl::Format("%s: Renaming %s left by an interrupted name correction to %s in %s... ",
                  {Relative, Dir ? "directory" : "file", Wanted, LabelFor(Own.Labels, Mode)}));
  TDirEntry Renamed = Left;
  Renamed.Name = NewName;
  if (!Simulate) {
    if (!plat::FileMove(Left.Name, NewName)) {
      WriteLn();
      FatalSysError(rtl::Format(
          Dir ? "Could not rename directory: %s" : "Could not rename file: %s", {Left.Name}));
    }
    // What a file system keeps of an entry it renames may not be all that
    // the scan found of it.
    ReadAgain(NewName, Renamed);
  }
  WriteLn("done.");
  RenameInList(Own.List, Left.Name, Renamed);
}

[[noreturn]] void Refuse(const TDirEntry& Left, const std::vector<std::string>& Candidates) {
  std::string Names;
  for (std::size_t I = 0; I < Candidates.size(); ++I) {
    Names += (I == 0 ? "" : " or ") + Candidates[I];
  }
  FatalError(rtl::Format("An interrupted name correction may have left %s in place of %s; give "
                         "it that name back, or another if it is your own, and run again.",
                         {Left.Name, Names}),
             false);
}

// Finishes the first leftover of Own that can be finished; false when there
// is none left.
bool FinishOne(TSide& Own, const TSide& Other, TSyncMode Mode, bool Simulate) {
  for (int I = 0; I < Own.List.Count(); ++I) {
    // Most names are no leftover, which their last part tells.
    if (!IsNameCorrectionLeftover(rtl::ExtractFileName(Own.List.LeafName(I)))) {
      continue;
    }
    const TDirEntry Left = Own.List.GetEntry(I);
    const std::string Relative = RelativeName(Left.Name, Own.Root.size());
    if (Other.List.IndexOfName(Other.Root + Relative) >= 0) {
      continue;
    }
    const TFinding Found = Find(Own, Other, Left, Relative);
    switch (Found.Kind) {
    case TFinding::fkOwn:
      continue;
    case TFinding::fkSecondName:
      RemoveSecondName(Own, I, Own.List.GetEntry(Found.Other), Relative, Mode, Simulate);
      return true;
    case TFinding::fkPartner: {
      const std::string Partner =
          RelativeName(Other.List.GetEntry(Found.Other).Name, Other.Root.size());
      TakePartnersName(Own, Left, Relative, Partner.substr(ParentOf(Relative).size()), Mode,
                       Simulate);
      return true;
    }
    case TFinding::fkUnsure:
      Refuse(Left, Found.Candidates);
    }
  }
  return false;
}

} // namespace

void FinishInterruptedCorrections(const std::string& Dir1, TDirEntryList& List1,
                                  const std::string& Dir2, TDirEntryList& List2, TSyncMode Mode,
                                  bool Simulate) {
  TSide One{Dir1, List1, Dir1Labels};
  TSide Two{Dir2, List2, Dir2Labels};
  while (FinishOne(One, Two, Mode, Simulate) || FinishOne(Two, One, Mode, Simulate)) {
  }
}
