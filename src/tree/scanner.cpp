#include "tree/scanner.h"

#include "tree/closeddirs.h"
#include "tree/scancheck.h"

#include "base/dirpath.h"
#include "console/console.h"
#include "platform/platform.h"
#include "platform/rtl.h"

#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t PlainFiles = plat::faReadOnly | plat::faArchive;
constexpr std::uint32_t AllFiles = PlainFiles | plat::faHidden | plat::faSysFile;
constexpr std::uint32_t FilesAndDirs = AllFiles | plat::faDirectory;

} // namespace

const std::uint32_t SearchAttrTable[5] = {PlainFiles, AllFiles, FilesAndDirs, FilesAndDirs,
                                          plat::faAnyFile};

bool IsAllDots(const std::string& Name) {
  return !Name.empty() && Name.find_first_not_of('.') == std::string::npos;
}

namespace {

// The search path FindEntries searches for PathSpec; false when it cannot be
// expanded.
bool SearchPathOf(const std::string& PathSpec, std::string& SearchPath) {
  std::string DirPart = rtl::ExtractFilePath(PathSpec);
  const std::string NamePart = rtl::ExtractFileName(PathSpec);
  std::string BaseName;
  std::string Ext;
  if (IsAllDots(NamePart)) {
    // ".", ".." and the like name a directory: search all of it.
    DirPart += NamePart + "\\";
    BaseName = "*";
    Ext = ".*";
  } else {
    Ext = rtl::ExtractFileExt(PathSpec);
    BaseName = NamePart.substr(0, NamePart.size() - Ext.size());
    if (BaseName.empty()) {
      BaseName = "*";
    }
    if (Ext.empty() || Ext == ".") {
      Ext = ".*";
    }
  }
  return plat::ExpandPath(DirPart + BaseName + Ext, SearchPath) && !SearchPath.empty();
}

// Whether the first listing of a directory delivers every subdirectory (all
// names, directories admitted), so that it serves for the descent as well.
bool ListsSubdirectories(std::string_view Pattern, std::uint32_t Mask) {
  return (Pattern == "*.*" || Pattern == "*") && (Mask & plat::faDirectory) != 0;
}

// Has the listings of a recursive search read ahead, where its first
// listings serve for the descent, while the guard returned lives.
plat::TListingAhead ListAhead(const std::string& SearchPath, bool Recursive, std::uint32_t Mask,
                              std::string_view Skipped) {
  if (!Recursive || !ListsSubdirectories(rtl::ExtractFileName(SearchPath), Mask)) {
    return {};
  }
  return plat::ListTreeAhead(SearchPath, Mask, Skipped);
}

} // namespace

int FindEntries(TDirEntryList& List, const std::string& PathSpec, bool Recursive, TSearchKind Kind,
                std::string* FailedDir, const TSkipped& Skipped, TNameCheck* Check,
                TClosedDirs* Closed) {
  std::string SearchPath;
  if (!SearchPathOf(PathSpec, SearchPath)) {
    return -1;
  }
  const std::uint32_t Mask = SearchAttrTable[Kind];
  const plat::TListingAhead Ahead = ListAhead(SearchPath, Recursive, Mask, Skipped.Path);
  return FindEntriesIn(List, SearchPath, Recursive, Kind, Mask, FailedDir, Skipped, Check, Closed);
}

namespace {

bool IsDotEntry(const std::string& Name) {
  return Name == "." || Name == "..";
}

// A listing that ends in anything but its normal end is incomplete, and the
// entries it did not deliver must never be taken for absent.
int ListingFailed(const std::string& DirPart, std::string* FailedDir) {
  if (FailedDir != nullptr) {
    *FailedDir = StripTrailingBackslash(DirPart);
  }
  return -1;
}

// Whether the entry Rec of the directory DirPart is the directory Skipped:
// one of its path, or a directory (not a link to one) of its identity.
bool IsSkipped(const std::string& DirPart, const plat::TSearchRec& Rec, const TSkipped& Skipped) {
  const bool IsDir = (Rec.Attr & plat::faDirectory) != 0 && (Rec.Attr & plat::faReparsePoint) == 0;
  if (IsDir && Skipped.Id != 0 && Rec.FileState.Id == Skipped.Id) {
    return true;
  }
  const std::string_view Path = Skipped.Path;
  return !Path.empty() && DirPart.size() + Rec.Name.size() == Path.size() &&
         rtl::SameTextAscii(DirPart, Path.substr(0, DirPart.size())) &&
         rtl::SameTextAscii(Rec.Name, Path.substr(DirPart.size()));
}

// What FindEntriesIn does, for the directory at the top of the search
// (Below false) or one below it, which alone may go to Closed.
int ListEntriesIn(TDirEntryList& List, const std::string& SearchPath, bool Recursive,
                  TSearchKind Kind, std::uint32_t Mask, std::string* FailedDir,
                  const TSkipped& Skipped, TNameCheck* Check, TClosedDirs* Closed, bool Below) {
  const std::string DirPart = rtl::ExtractFilePath(SearchPath);
  const std::string Pattern = rtl::ExtractFileName(SearchPath);

  // When the first listing already delivers every subdirectory (all names,
  // directories admitted), it serves for the descent as well.
  const bool OneListing = ListsSubdirectories(Pattern, Mask);
  std::vector<std::string> SubDirs;

  int Count = 0;
  plat::TSearchRec Rec;
  // One record for every entry: its name keeps its room from one to the
  // next.
  TDirEntry Entry;
  int Code = plat::FindFirst(SearchPath, Mask, Rec);
  while (Code == 0) {
    if (!IsDotEntry(Rec.Name) && !IsSkipped(DirPart, Rec, Skipped)) {
      const bool IsDir = (Rec.Attr & plat::faDirectory) != 0;
      if (Kind != skDirsOnly || IsDir) {
        Entry.Name.assign(DirPart).append(Rec.Name);
        Entry.Attr = Rec.Attr;
        Entry.Time = Rec.Time;
        Entry.Size = Rec.Size;
        Entry.Kept = Rec.Kept;
        Entry.FileState = Rec.FileState;
        if (Check != nullptr) {
          CheckNewEntry(Entry.Name, List.AddEntryNamedBefore(Entry), *Check);
        } else {
          List.AddEntry(Entry);
        }
        ++Count;
      }
      if (OneListing && IsDir && (Rec.Attr & plat::faReparsePoint) == 0) {
        SubDirs.push_back(Rec.Name);
      }
    }
    Code = plat::FindNext(Rec);
  }
  plat::FindClose(Rec);
  if (Code != plat::ErrorNoMoreFiles && !(Count == 0 && Code == plat::ErrorFileNotFound)) {
    // Nothing of a subdirectory nobody may read was listed: whether its
    // contents matter is for the caller to tell.
    if (Below && Closed != nullptr && Count == 0 && Code == plat::ErrorAccessDenied) {
      Closed->push_back({StripTrailingBackslash(DirPart), Code});
      return 0;
    }
    return ListingFailed(DirPart, FailedDir);
  }
  if (!Recursive) {
    return Count;
  }

  if (!OneListing) {
    Code = plat::FindFirst(DirPart + "*.*", Mask | plat::faDirectory, Rec);
    while (Code == 0) {
      // Links to directories are never descended into.
      if ((Rec.Attr & plat::faDirectory) != 0 && (Rec.Attr & plat::faReparsePoint) == 0 &&
          !IsDotEntry(Rec.Name) && !IsSkipped(DirPart, Rec, Skipped)) {
        SubDirs.push_back(Rec.Name);
      }
      Code = plat::FindNext(Rec);
    }
    plat::FindClose(Rec);
    if (Code != plat::ErrorNoMoreFiles) {
      return ListingFailed(DirPart, FailedDir);
    }
  }
  for (const auto& SubDir : SubDirs) {
    std::string SubSpec = DirPart;
    SubSpec += SubDir;
    SubSpec += '\\';
    SubSpec += Pattern;
    const int Found = ListEntriesIn(List, SubSpec, Recursive, Kind, Mask, FailedDir, Skipped, Check,
                                    Closed, true);
    if (Found < 0) {
      return -1;
    }
    Count += Found;
  }
  return Count;
}

} // namespace

int FindEntriesIn(TDirEntryList& List, const std::string& SearchPath, bool Recursive,
                  TSearchKind Kind, std::uint32_t Mask, std::string* FailedDir,
                  const TSkipped& Skipped, TNameCheck* Check, TClosedDirs* Closed) {
  return ListEntriesIn(List, SearchPath, Recursive, Kind, Mask, FailedDir, Skipped, Check, Closed,
                       false);
}

namespace {

// The other tree's root as a scan of Root leaves it out.
struct TInnerRoot {
  std::string Path; // its full path when OtherRoot is written inside Root
  std::uint64_t Id = 0;
  TSkipped Skipped() const { return {Path, Id}; }
};

// OtherRoot as a scan of Root (both canonical) leaves it out: by its path
// when it is written inside Root, and by its identity wherever the scan
// meets it, whichever way leads there (where the identity cannot be had,
// the path alone tells).
TInnerRoot InnerRoot(const std::string& Root, const std::string& OtherRoot) {
  TInnerRoot Inner;
  if (OtherRoot.empty()) {
    return Inner;
  }
  // Both roots are canonical, so a prefix ends at a backslash.
  const std::string Other = StripTrailingBackslash(OtherRoot);
  if (OtherRoot.size() > Root.size() &&
      rtl::SameTextAscii(OtherRoot.substr(0, Root.size()), Root)) {
    Inner.Path = Other;
  }
  if (!plat::DirIdentity(Other, Inner.Id)) {
    Inner.Id = 0;
  }
  return Inner;
}

// The progress line of a scan, left open, and the listing of the whole tree
// below Root; ends the run where the tree cannot be read completely, but
// for the subdirectories that nobody may read, which go to Closed when it is
// given. Returns how many entries were listed.
int ListTree(const std::string& Root, TDirEntryList& List, const std::string& OtherRoot,
             TNameCheck& Check, TClosedDirs* Closed) {
  const std::string Shown = StripTrailingBackslash(Root);
  WriteProgress(rtl::Format("Searching for files in %s... ", {Shown}));
  const TInnerRoot Inner = InnerRoot(Root, OtherRoot);
  std::string FailedDir;
  const int Found = FindEntries(List, Root + "*.*", true, skEverything, &FailedDir, Inner.Skipped(),
                                &Check, Closed);
  if (Found < 0) {
    WriteLn();
    FatalSysError(rtl::Format("Could not search directory path: %s",
                              {FailedDir.empty() ? Shown : FailedDir}));
  }
  return Found;
}

void EndScanLine(int Found) {
  WriteLn(rtl::IntToStr(Found) + " entries.");
}

} // namespace

void ScanTree(const std::string& Root, TDirEntryList& List, TNameGroups& Groups,
              const std::string& OtherRoot) {
  TNameCheck Check;
  Check.RootLength = Root.size();
  const int Found = ListTree(Root, List, OtherRoot, Check, nullptr);
  Groups = std::move(Check.Groups);
  EndScanLine(Found);
}

TLeftOut ScanTrees(const std::string& Root1, TDirEntryList& List1, TNameGroups& Groups1,
                   const std::string& Root2, TDirEntryList& List2, TNameGroups& Groups2) {
  // Both trees are read from the start; the second is scanned, and its
  // listings taken, once the first is complete.
  plat::TListingAhead Ahead[2];
  const std::string* Roots[2] = {&Root1, &Root2};
  for (int I = 0; I < 2; ++I) {
    std::string SearchPath;
    if (SearchPathOf(*Roots[I] + "*.*", SearchPath)) {
      Ahead[I] = ListAhead(SearchPath, true, SearchAttrTable[skEverything],
                           InnerRoot(*Roots[I], *Roots[1 - I]).Path);
    }
  }
  TClosedDirs Closed1;
  TClosedDirs Closed2;
  TNameCheck Check1;
  Check1.RootLength = Root1.size();
  const int Found1 = ListTree(Root1, List1, Root2, Check1, &Closed1);
  Groups1 = std::move(Check1.Groups);
  EndScanLine(Found1);
  TNameCheck Check2;
  Check2.RootLength = Root2.size();
  const int Found2 = ListTree(Root2, List2, Root1, Check2, &Closed2);
  // Whether the first tree's closed directories matter is known only now.
  EndIfNeeded(Closed1, Root1, List2, Closed2, Root2);
  EndIfNeeded(Closed2, Root2, List1, Closed1, Root1);
  Groups2 = std::move(Check2.Groups);
  EndScanLine(Found2);
  return {LeaveOut(Closed1, List1), LeaveOut(Closed2, List2)};
}
