#include "tree/scanner.h"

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
                std::string* FailedDir) {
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
  return FindEntriesIn(List, SearchPath, Recursive, Kind, SearchAttrTable[Kind], FailedDir);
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

} // namespace

int FindEntriesIn(TDirEntryList& List, const std::string& SearchPath, bool Recursive,
                  TSearchKind Kind, std::uint32_t Mask, std::string* FailedDir) {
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
    if (!IsDotEntry(Rec.Name)) {
      const bool IsDir = (Rec.Attr & plat::faDirectory) != 0;
      if (Kind != skDirsOnly || IsDir) {
        List.AddEntry(TDirEntry{DirPart + Rec.Name, Rec.Attr, Rec.Time, Rec.Size, Rec.FileState});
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
          !IsDotEntry(Rec.Name)) {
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
    const int Found = FindEntriesIn(List, SubSpec, Recursive, Kind, Mask, FailedDir);
    if (Found < 0) {
      return -1;
    }
    Count += Found;
  }
  return Count;
}

void ScanTree(const std::string& Root, TDirEntryList& List) {
  const std::string Shown = StripTrailingBackslash(Root);
  WriteProgress(rtl::Format("Searching for files in %s... ", {Shown}));
  std::string FailedDir;
  const int Found = FindEntries(List, Root + "*.*", true, skEverything, &FailedDir);
  if (Found < 0) {
    WriteLn();
    FatalSysError(rtl::Format("Could not search directory path: %s",
                              {FailedDir.empty() ? Shown : FailedDir}));
  }
  WriteLn(rtl::IntToStr(Found) + " entries.");
}
