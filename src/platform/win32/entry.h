// The entry a change is made to, opened in its place (trees.h).
#pragma once

#include "platform/platform.h"
#include "platform/win32/handle.h"
#include "platform/win32/trees.h"

#include <windows.h>

#include <cstdint>
#include <string_view>

namespace plat::win32 {

// Opens the entry of Place itself (a link is not followed) with Access and
// the options of the native call; others may read, write and delete it
// meanwhile. 0 or the system's error.
DWORD OpenEntry(const TPlace& Place, ACCESS_MASK Access, ULONG Options, THandle& Entry);
// The attribute bits of the open entry Entry; false with the error.
bool AttributesOf(HANDLE Entry, std::uint32_t& Attr);
// Whether the file of Place is still in the state Scanned, read through a
// link (as a search delivers it); Entry is the entry itself, open, of the
// attribute bits Attr. False with ErrorChangedAfterScan or the error of
// reading it.
bool StillAsScanned(const TPlace& Place, HANDLE Entry, std::uint32_t Attr,
                    const TFileState& Scanned);
// Whether the open entry Entry, which the file system found for the name
// Asked, bears that name but for ASCII letter case. A file system that folds
// letter case further (NTFS takes É for é) finds entries of other names; a
// file system that cannot tell counts as bearing it.
bool NamedAs(HANDLE Entry, std::wstring_view Asked);

} // namespace plat::win32
