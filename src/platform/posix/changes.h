// What the file changes share: the rename that never replaces and the test
// for a read-only file.
#pragma once

#include <string>
#include <sys/stat.h>

namespace plat::posix {

// Renames without ever replacing an entry of the new name. Returns 0 or an
// errno value.
int RenameNoReplace(const std::string& From, const std::string& To, bool IsDir);

// A regular file without the owner's write permission.
bool IsReadOnlyFile(const struct stat& St);

} // namespace plat::posix
