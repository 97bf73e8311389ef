// Entries opened, renamed and deleted relative to an open directory, through
// the system's native calls (ntdll): the Win32 calls take paths only, which
// the system resolves afresh each time. Every call returns 0 or the system's
// error code, as the Win32 calls leave it.
#pragma once

#include "platform/win32/handle.h"

#include <windows.h>

#include <winternl.h>

#include <cstdint>
#include <string_view>

namespace plat::win32 {

// How an entry is opened: the access asked, what others may do with it
// meanwhile, what to do when it is there or not (FILE_OPEN, FILE_CREATE) and
// the options of the native call (FILE_DIRECTORY_FILE, ...). Every open waits
// for its I/O to end and, as backup programs open entries, is not refused
// for want of the right to list or to enter a directory on the way.
struct TOpenAs {
  ACCESS_MASK Access = 0;
  ULONG Share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  ULONG Disposition = FILE_OPEN;
  ULONG Options = 0;
};

// Opens the entry Name (one name, no separator) of the directory Dir; the
// name is matched as the file system matches names.
DWORD OpenIn(HANDLE Dir, std::wstring_view Name, const TOpenAs& As, THandle& Entry);
// What the directory Dir lists for its entry Name (one name, no separator,
// matched as the file system matches names): the entry's attribute bits and
// its file id (0 where the file system has none). A link shows there as the
// link, whatever an open of it reaches.
struct TListedAs {
  std::uint32_t Attr = 0;
  std::uint64_t Id = 0;
};
DWORD ListedIn(HANDLE Dir, std::wstring_view Name, TListedAs& Listed);
// Gives the open entry the name Name in the directory Dir; an entry of that
// name there is replaced only with Replace (it must not be a directory).
DWORD RenameInto(HANDLE Entry, HANDLE Dir, std::wstring_view Name, bool Replace);
// Deletes the open entry (a file, a link or an empty directory): its name
// goes at once where the file system can do so, else when the last handle
// to it closes.
DWORD DeleteOpen(HANDLE Entry);

} // namespace plat::win32
