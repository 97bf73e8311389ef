// The rename that never replaces an entry of the new name, made relative to
// open directories.
#pragma once

#include <string>

namespace plat::posix {

// Renames the entry From of the directory FromDir to To in ToDir, failing
// with EEXIST when an entry of the name To is there. Returns 0 or an errno
// value.
int RenameNoReplace(int FromDir, const std::string& From, int ToDir, const std::string& To,
                    bool IsDir);

// The system's own rename that refuses to replace, which Linux has
// (rename_linux.cpp). Returns 0 or an errno value, as RenameNoReplace; 0 with
// Offered false, and nothing renamed, where the system or the file system
// has no such rename. A port without one provides one that always says so.
int RenameExclusive(int FromDir, const std::string& From, int ToDir, const std::string& To,
                    bool& Offered);

} // namespace plat::posix
