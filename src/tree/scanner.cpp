#include "tree/scanner.h"

#include "tree/scancheck.h"

#include "base/dirpath.h"
#include "console/console.h"
#include "platform/platform.h"
#include "platform/rtl.h"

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

int FindEntries(TDirEntryList& List, const std::string& PathSpec, bool Recursive, TSearchKind Kind,
                std::string* FailedDir, std::string_view Skipped) {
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
  std::string SearchPath;
  if (!plat::ExpandPath(DirPart + BaseName + Ext, SearchPath) || SearchPath.empty()) {
    return -1;
  }
  return FindEntriesIn(List, SearchPath, Recursive, Kind, SearchAttrTable[Kind], FailedDir,
                       Skipped);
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

// Whether DirPart followed by Name is the path Skipped.
bool IsSkipped(const std::string& DirPart, const std::string& Name, std::string_view Skipped) {
  return !Skipped.empty() && DirPart.size() + Name.size() == Skipped.size() &&
         rtl::SameTextAscii(DirPart, Skipped.substr(0, DirPart.size())) &&
         rtl::SameTextAscii(Name, Skipped.substr(DirPart.size()));
}

} // namespace

int FindEntriesIn(TDirEntryList& List, const std::string& SearchPath, bool Recursive,
                  TSearchKind Kind, std::uint32_t Mask, std::string* FailedDir,
                  std::string_view Skipped) {
  const std::string DirPart = rtl::ExtractFilePath(SearchPath);
  const std::string Pattern = rtl::ExtractFileName(SearchPath);

  // When the first listing already delivers every subdirectory (all names,
  // directories admitted), it serves for the descent as well.
  const bool OneListing = (Pattern == "*.*" || Pattern == "*") && (Mask & plat::faDirectory) != 0;
  std::vector<std::string> SubDirs;

  int Count = 0;
  plat::TSearchRec Rec;
  int Code = plat::FindFirst(SearchPath, Mask, Rec);
  while (Code == 0) {
    if (!IsDotEntry(Rec.Name) && !IsSkipped(DirPart, Rec.Name, Skipped)) {
      const bool IsDir = (Rec.Attr & plat::faDirectory) != 0;
      if (Kind != skDirsOnly || IsDir) {
        List.AddEntry(
            TDirEntry{DirPart + Rec.Name, Rec.Attr, Rec.Time, Rec.Size, Rec.Kept, Rec.FileState});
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
          !IsDotEntry(Rec.Name) && !IsSkipped(DirPart, Rec.Name, Skipped)) {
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
    const int Found = FindEntriesIn(List, SubSpec, Recursive, Kind, Mask, FailedDir, Skipped);
    if (Found < 0) {
      return -1;
    }
    Count += Found;
  }
  return Count;
}

void ScanTree(const std::string& Root, TDirEntryList& List, const std::string& OtherRoot) {
  const std::string Shown = StripTrailingBackslash(Root);
  WriteProgress(rtl::Format("Searching for files in %s... ", {Shown}));
  // Both roots are canonical, so a prefix ends at a backslash.
  const bool OtherInside =
      OtherRoot.size() > Root.size() && rtl::SameTextAscii(OtherRoot.substr(0, Root.size()), Root);
  const std::string Skipped = OtherInside ? StripTrailingBackslash(OtherRoot) : std::string();
  std::string FailedDir;
  const int Found = FindEntries(List, Root + "*.*", true, skEverything, &FailedDir, Skipped);
  if (Found < 0) {
    WriteLn();
    FatalSysError(rtl::Format("Could not search directory path: %s",
                              {FailedDir.empty() ? Shown : FailedDir}));
  }
  CheckScannedNames(List);
  WriteLn(rtl::IntToStr(Found) + " entries.");
}
