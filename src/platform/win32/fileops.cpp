// Copies, renames, deletions, attribute writes and directories, through the
// system's own calls. Each first makes sure that no link stands on the way
// below the root of a tree (trees.h).

#include "platform/platform.h"
#include "platform/win32/leftovers.h"
#include "platform/win32/trees.h"
#include "platform/win32/win32.h"

#include <windows.h>

#include <atomic>

namespace plat {

namespace {

using win32::Fail;
using win32::FailWith;

constexpr DWORD SettableBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                               FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

bool IsDirectoryItself(DWORD Attr) {
  return (Attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsLink(DWORD Attr) {
  return (Attr & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The directory part of Path, up to and including its last separator.
std::string DirectoryPart(const std::string& Path) {
  const std::size_t Split = Path.find_last_of("\\:/");
  return Split == std::string::npos ? std::string() : Path.substr(0, Split + 1);
}

// A temporary name in the directory of Target that no other copy uses.
std::string TempPathBeside(const std::string& Target) {
  static std::atomic<unsigned> Counter{0};
  return DirectoryPart(Target) + win32::CopyTempName(GetCurrentProcessId(), Counter++);
}

// Whether the file at Path is still in the state Scanned; false with
// ErrorChangedAfterScan (or the error of reading it) when it is not.
bool StillAsScanned(const std::string& Path, const TFileState& Scanned) {
  TFileState Now;
  if (!win32::ReadFileState(Path, Now)) {
    return false;
  }
  return Now == Scanned || FailWith(ErrorChangedAfterScan);
}

} // namespace

// The copy is made under a temporary name beside the target and renamed to
// the target's name only when it is complete, so that the target is never
// seen half written. A rename to a new name never replaces an entry that
// appeared meanwhile; one over the target replaces the directory entry, so
// a target that is a link is replaced, never written through.
bool FileCopy(const std::string& Source, const std::string& Target, bool FailIfExists,
              const TFileState* Scanned) {
  if (!win32::PathFits(Source) || !win32::ChangeAllowed(Target)) {
    return false;
  }
  const DWORD SourceAttr = win32::EntryAttributes(Source);
  if (SourceAttr == INVALID_FILE_ATTRIBUTES) {
    return Fail();
  }
  if (IsDirectoryItself(SourceAttr)) {
    return FailWith(ErrorIsDirectory);
  }
  const DWORD TargetAttr = win32::EntryAttributes(Target);
  const bool TargetThere = TargetAttr != INVALID_FILE_ATTRIBUTES;
  if (!TargetThere && GetLastError() != ERROR_FILE_NOT_FOUND) {
    return Fail();
  }
  if (TargetThere) {
    if (FailIfExists) {
      return FailWith(ErrorExists);
    }
    if (IsDirectoryItself(TargetAttr)) {
      return FailWith(ErrorIsDirectory);
    }
    if ((TargetAttr & FILE_ATTRIBUTE_READONLY) != 0 && !IsLink(TargetAttr)) {
      return FailWith(ErrorAccessDenied);
    }
  }
  const std::string Temp = TempPathBeside(Target);
  if (!win32::PathFits(Temp)) {
    return false;
  }
  if (!CopyFileA(Source.c_str(), Temp.c_str(), TRUE)) {
    Fail();
    win32::RemoveQuietly(Temp);
    return false;
  }
  if (TargetThere && Scanned != nullptr && !StillAsScanned(Target, *Scanned)) {
    win32::RemoveQuietly(Temp);
    return false;
  }
  const BOOL Moved = TargetThere
                         ? MoveFileExA(Temp.c_str(), Target.c_str(), MOVEFILE_REPLACE_EXISTING)
                         : MoveFileA(Temp.c_str(), Target.c_str());
  if (!Moved) {
    Fail();
    win32::RemoveQuietly(Temp);
    return false;
  }
  return true;
}

void PlanCopies(const TNextCopy& /*Next*/) {
  // A hint only: each copy is made in its turn.
}

bool FileMove(const std::string& From, const std::string& To) {
  if (!win32::ChangeAllowed(From) || !win32::ChangeAllowed(To)) {
    return false;
  }
  const DWORD Attr = win32::EntryAttributes(From);
  // The system itself refuses an entry of the new name, except the entry
  // being renamed: a rename that changes only the letter case is refused
  // too, as the program makes those through a temporary name.
  if (Attr != INVALID_FILE_ATTRIBUTES && win32::EntryAttributes(To) != INVALID_FILE_ATTRIBUTES) {
    return FailWith(ErrorExists);
  }
  if (!MoveFileA(From.c_str(), To.c_str())) {
    return Fail();
  }
  if (Attr != INVALID_FILE_ATTRIBUTES && IsDirectoryItself(Attr)) {
    win32::NoteGoneDirectory(From);
  }
  return true;
}

bool FileDelete(const std::string& Path, const TFileState* Scanned) {
  if (!win32::ChangeAllowed(Path)) {
    return false;
  }
  const DWORD Attr = win32::EntryAttributes(Path);
  if (Attr == INVALID_FILE_ATTRIBUTES) {
    return Fail();
  }
  if (IsDirectoryItself(Attr)) {
    return FailWith(ErrorIsDirectory);
  }
  if ((Attr & FILE_ATTRIBUTE_READONLY) != 0) {
    return FailWith(ErrorAccessDenied);
  }
  if (Scanned != nullptr && !StillAsScanned(Path, *Scanned)) {
    return false;
  }
  return DeleteFileA(Path.c_str()) || Fail();
}

bool SetAttributes(const std::string& Path, std::uint32_t Attr) {
  if (!win32::ChangeAllowed(Path)) {
    return false;
  }
  const DWORD Now = win32::EntryAttributes(Path);
  if (Now == INVALID_FILE_ATTRIBUTES) {
    return Fail();
  }
  if (IsLink(Now)) {
    // Writing the bits would reach what the link points to.
    return true;
  }
  DWORD Bits = Attr & SettableBits;
  if (Bits == 0) {
    Bits = FILE_ATTRIBUTE_NORMAL;
  }
  return SetFileAttributesA(Path.c_str(), Bits) || Fail();
}

bool DirCreate(const std::string& Path) {
  if (!win32::ChangeAllowed(Path)) {
    return false;
  }
  return CreateDirectoryA(Path.c_str(), nullptr) || Fail();
}

bool DirRemove(const std::string& Path) {
  if (!win32::ChangeAllowed(Path)) {
    return false;
  }
  if (!RemoveDirectoryA(Path.c_str())) {
    return Fail();
  }
  win32::NoteGoneDirectory(Path);
  return true;
}

bool DirIsEmpty(const std::string& Path) {
  if (!win32::PathFits(Path)) {
    return false;
  }
  const DWORD Attr = win32::EntryAttributes(Path);
  if (Attr == INVALID_FILE_ATTRIBUTES) {
    return Fail();
  }
  if (!IsDirectoryItself(Attr)) {
    return FailWith(ErrorNotADirectory);
  }
  if (IsLink(Attr)) {
    // What a link points to is never looked into.
    return true;
  }
  std::string Pattern = Path;
  if (!Pattern.empty() && Pattern.back() != '\\' && Pattern.back() != '/') {
    Pattern += '\\';
  }
  Pattern += '*';
  WIN32_FIND_DATAA Data{};
  HANDLE Find = FindFirstFileA(Pattern.c_str(), &Data);
  if (Find == INVALID_HANDLE_VALUE) {
    return Fail();
  }
  bool Empty = true;
  DWORD Error = ERROR_NO_MORE_FILES;
  for (;;) {
    const std::string_view Name = Data.cFileName;
    if (Name != "." && Name != "..") {
      Empty = false;
      break;
    }
    if (!FindNextFileA(Find, &Data)) {
      Error = GetLastError();
      break;
    }
  }
  ::FindClose(Find);
  if (!Empty) {
    return FailWith(ErrorDirNotEmpty);
  }
  return Error == ERROR_NO_MORE_FILES || FailWith(static_cast<int>(Error));
}

} // namespace plat
