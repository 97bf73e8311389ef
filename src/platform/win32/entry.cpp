/*
 * Opens an entry relative to its directory, which is already open, and answers questions about it
 * through the handle, so that a check and the change after it concern the same object. A caller
 * gets the handle from OpenEntry, the bits from AttributesOf, and hands both to StillAsScanned.
 * Only that one opens the name again, to reach what a link points to.
 */
#include "platform/win32/entry.h"

#include "platform/win32/leftovers.h"
#include "platform/win32/ntfile.h"
#include "platform/win32/syspath.h"
#include "platform/win32/win32.h"

namespace plat::win32 {

namespace {

wchar_t UpperAscii(wchar_t C) {
  return C >= L'a' && C <= L'z' ? static_cast<wchar_t>(C - L'a' + L'A') : C;
}

} // namespace

DWORD OpenEntry(const TPlace& Place, ACCESS_MASK Access, ULONG Options, THandle& Entry) {
  TOpenAs As;
  As.Access = Access;
  As.Options = Options | FILE_OPEN_REPARSE_POINT;
  return OpenIn(Place.Dir, Place.Name, As, Entry);
}

bool AttributesOf(HANDLE Entry, std::uint32_t& Attr) {
  BY_HANDLE_FILE_INFORMATION Info{};
  if (!GetFileInformationByHandle(Entry, &Info)) {
    return Fail();
  }
  Attr = Info.dwFileAttributes;
  return true;
}

bool StillAsScanned(const TPlace& Place, HANDLE Entry, std::uint32_t Attr,
                    const TFileState& Scanned) {
  TFileState Now;
  if (IsLink(Attr)) {
    TOpenAs Through;
    Through.Access = FILE_READ_ATTRIBUTES;
    THandle Linked;
    const DWORD Error = OpenIn(Place.Dir, Place.Name, Through, Linked);
    if (Error != 0) {
      return Fail(static_cast<int>(Error));
    }
    if (!StateOf(Linked.Get(), Now)) {
      return false;
    }
  } else if (!StateOf(Entry, Now)) {
    return false;
  }
  return Now == Scanned || Fail(ErrorChangedAfterScan);
}

bool NamedAs(HANDLE Entry, std::wstring_view Asked) {
  std::wstring Final;
  // Not being able to tell counts as a match, so the failed call must not leave its error behind.
  const int Before = LastError();
  if (!FinalPath(Entry, Final)) {
    SetLastError(Before);
    return true;
  }
  // Without a backslash find_last_of gives npos, and npos + 1 is 0: the whole text is the name.
  const std::wstring_view Name = std::wstring_view(Final).substr(Final.find_last_of(L'\\') + 1);
  if (Name.size() != Asked.size()) {
    return false;
  }
  for (std::size_t I = 0; I < Name.size(); ++I) {
    if (UpperAscii(Name[I]) != UpperAscii(Asked[I])) {
      return false;
    }
  }
  return true;
}

} // namespace plat::win32
