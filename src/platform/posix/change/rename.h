// The rename that never replaces an entry of the new name, made relative to
// open directories.
#pragma once

#include <string>
#include <sys/types.h>

namespace plat::posix {

// Renames the entry From of the directory FromDir to To in ToDir, failing
// with EEXIST when an entry of the name To is there. Device is the device
// of the entry (0 where it is not known), on which a file system that has
// shown it cannot rename so is not asked again. Returns 0 or an errno
// value.
int RenameNoReplace(int FromDir, const std::string& From, int ToDir, const std::string& To,
                    bool IsDir, dev_t Device = 0);

// The system's own rename that refuses to replace, which Linux has
// (rename_linux.cpp). Returns 0 or an errno value, as RenameNoReplace; 0 with
// Offered false, and nothing renamed, where the system or the file system
// of Device has no such rename. A port without one provides one that
// always says so.
int RenameExclusive(int FromDir, const std::string& From, int ToDir, const std::string& To,
                    dev_t Device, bool& Offered);

} // namespace plat::posix
