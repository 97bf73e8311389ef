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

// The attributes of the entry Path itself (a link is not followed); false
// with the error when it is not there or the path is none.
bool EntryAttributes(const std::string& Path, std::uint32_t& Attr);

// Whether attribute bits Attr are those of a directory (a link to one too).
bool IsDirectoryItself(std::uint32_t Attr);
// Whether attribute bits Attr are those of a link (a reparse point).
bool IsLink(std::uint32_t Attr);

} // namespace plat::win32
