// Renames, deletions, attribute writes and directories, each made to the
// entry in its place (trees.h): relative to the directory that holds it, on
// the entry itself, opened without following a link.

#include "platform/platform.h"
#include "platform/win32/entry.h"
#include "platform/win32/leftovers.h"
#include "platform/win32/ntfile.h"
#include "platform/win32/trees.h"
#include "platform/win32/win32.h"

#include <windows.h>

#include <utility>
#include <vector>

namespace plat {

namespace {

using win32::Fail;
using win32::IsDirectoryItself;
using win32::IsLink;

constexpr DWORD SettableBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                               FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// Opens the entry of Path in its place; false with the error.
bool OpenInPlace(const std::string& Path, ACCESS_MASK Access, ULONG Options, win32::TPlace& Place,
                 win32::THandle& Entry) {
  if (!win32::OpenPlace(Path, Place)) {
    return false;
  }
  const DWORD Error = win32::OpenEntry(Place, Access, Options, Entry);
  return Error == 0 || Fail(static_cast<int>(Error));
}

} // namespace

namespace {

// Renames From to To: what FileMove does once no root is held at or below
// From.
bool Move(const std::string& From, const std::string& To) {
  win32::TPlace Old;
  win32::THandle Entry;
  win32::TPlace New;
  if (!OpenInPlace(From, DELETE | FILE_READ_ATTRIBUTES, 0, Old, Entry) ||
      !win32::OpenPlace(To, New)) {
    return false;
  }
  // An entry of the new name is refused, the entry being renamed too: the
  // program changes only the letter case of a name through a temporary
  // name.
  win32::THandle Other;
  if (win32::OpenEntry(New, FILE_READ_ATTRIBUTES, 0, Other) == 0) {
    return Fail(ErrorExists);
  }
  const DWORD Error = win32::RenameInto(Entry.Get(), New.Dir, New.Name, false);
  return Error == 0 || Fail(static_cast<int>(Error));
}

// Makes Change, a rename or a removal of Path, with the roots at or below
// Path let go of first, as they leave their trees; held again when the
// change fails.
template <class TChange> bool WithoutRootsAt(const std::string& Path, TChange&& Change) {
  const std::vector<std::string> LetGo = win32::LetGoRoots(Path);
  if (std::forward<TChange>(Change)()) {
    return true;
  }
  const int Error = LastError();
  win32::HoldAgain(LetGo);
  return Fail(Error);
}

} // namespace

bool FileMove(const std::string& From, const std::string& To) {
  return WithoutRootsAt(From, [&] { return Move(From, To); });
}

bool FileDelete(const std::string& Path, const TFileState* Scanned) {
  win32::TPlace Place;
  win32::THandle Entry;
  std::uint32_t Attr = 0;
  if (!OpenInPlace(Path, DELETE | FILE_READ_ATTRIBUTES, 0, Place, Entry) ||
      !win32::AttributesOf(Entry.Get(), Attr)) {
    return false;
  }
  if (IsDirectoryItself(Attr)) {
    return Fail(ErrorIsDirectory);
  }
  if ((Attr & FILE_ATTRIBUTE_READONLY) != 0) {
    return Fail(ErrorAccessDenied);
  }
  if (Scanned != nullptr && !win32::StillAsScanned(Place, Entry.Get(), Attr, *Scanned)) {
    return false;
  }
  const DWORD Error = win32::DeleteOpen(Entry.Get());
  return Error == 0 || Fail(static_cast<int>(Error));
}

bool SetAttributes(const std::string& Path, std::uint32_t Attr) {
  win32::TPlace Place;
  win32::THandle Entry;
  std::uint32_t Now = 0;
  if (!OpenInPlace(Path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, Place, Entry) ||
      !win32::AttributesOf(Entry.Get(), Now)) {
    return false;
  }
  if (IsLink(Now)) {
    // A link keeps what it has: its bits would be taken for those of what
    // it points to.
    return true;
  }
  FILE_BASIC_INFO Basic{};
  // Times of 0 stay as they are; attributes of 0 would too.
  Basic.FileAttributes = Attr & SettableBits;
  if (Basic.FileAttributes == 0) {
    Basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  }
  return SetFileInformationByHandle(Entry.Get(), FileBasicInfo, &Basic, sizeof Basic) || Fail();
}

bool DirCreate(const std::string& Path) {
  win32::TPlace Place;
  if (!win32::OpenPlace(Path, Place)) {
    return false;
  }
  win32::TOpenAs As;
  As.Access = FILE_LIST_DIRECTORY;
  As.Disposition = FILE_CREATE;
  As.Options = FILE_DIRECTORY_FILE;
  win32::THandle Made;
  const DWORD Error = win32::OpenIn(Place.Dir, Place.Name, As, Made);
  return Error == 0 || Fail(static_cast<int>(Error));
}

bool DirRemove(const std::string& Path) {
  return WithoutRootsAt(Path, [&Path] {
    win32::TPlace Place;
    win32::THandle Entry;
    if (!OpenInPlace(Path, DELETE | FILE_READ_ATTRIBUTES, FILE_DIRECTORY_FILE, Place, Entry)) {
      return false;
    }
    const DWORD Error = win32::DeleteOpen(Entry.Get());
    // Where the name goes only with the last handle, it goes now.
    Entry.Close();
    return Error == 0 || Fail(static_cast<int>(Error));
  });
}

} // namespace plat
