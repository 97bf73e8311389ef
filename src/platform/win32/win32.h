// What the files of the Win32 backend share.
#pragma once

#include "platform/errors.h"
#include "platform/platform.h"

#include <cstdint>
#include <string>

namespace plat::win32 {

// Takes the system's last error as the platform's last error; false, so
// that a failing call can end with "return Fail();".
bool Fail();
// Sets Code as the platform's last error; false (../errors.h).
using plat::Fail;

// Whether Path may be handed to the system: a path longer than the system
// takes (259 characters, unless the process may use long paths) fails with
// ERROR_FILENAME_EXCED_RANGE here, rather than being cut short or failing
// later as a path that is not there.
bool PathFits(const std::string& Path);

// The attributes of the entry itself (a link is not followed);
// INVALID_FILE_ATTRIBUTES with the system's last error when it is not there.
std::uint32_t EntryAttributes(const std::string& Path);

// Whether attribute bits Attr are those of a directory (a link to one too).
bool IsDirectoryItself(std::uint32_t Attr);
// Whether attribute bits Attr are those of a link (a reparse point).
bool IsLink(std::uint32_t Attr);

// Whether the file at Path is still in the state Scanned; false with
// ErrorChangedAfterScan (or the error of reading it) when it is not.
bool StillAsScanned(const std::string& Path, const TFileState& Scanned);

// The full path of Path (GetFullPathNameA); false when the system fails.
bool FullPath(const std::string& Path, std::string& Full);

} // namespace plat::win32
