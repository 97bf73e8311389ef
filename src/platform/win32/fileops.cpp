// Renames, deletions, attribute writes and directories, through the
// system's own calls. Each first makes sure that no link stands on the way
// below the root of a tree (trees.h).

#include "platform/platform.h"
#include "platform/win32/leftovers.h"
#include "platform/win32/trees.h"
#include "platform/win32/win32.h"

#include <windows.h>

namespace plat {

namespace {

using win32::Fail;
using win32::IsDirectoryItself;
using win32::IsLink;
using win32::StillAsScanned;

constexpr DWORD SettableBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                               FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

} // namespace

bool FileMove(const std::string& From, const std::string& To) {
  if (!win32::ChangeAllowed(From) || !win32::ChangeAllowed(To)) {
    return false;
  }
  const DWORD Attr = win32::EntryAttributes(From);
  // The system itself refuses an entry of the new name, except the entry
  // being renamed: a rename that changes only the letter case is refused
  // too, as the program makes those through a temporary name.
  if (Attr != INVALID_FILE_ATTRIBUTES && win32::EntryAttributes(To) != INVALID_FILE_ATTRIBUTES) {
    return Fail(ErrorExists);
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
    return Fail(ErrorIsDirectory);
  }
  if ((Attr & FILE_ATTRIBUTE_READONLY) != 0) {
    return Fail(ErrorAccessDenied);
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

} // namespace plat
