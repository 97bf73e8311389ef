// The rename that never replaces an entry of the new name.
#pragma once

#include <string>

namespace plat::posix {

// Renames From to To, failing with EEXIST when an entry of the name To is
// there. Returns 0 or an errno value.
int RenameNoReplace(const std::string& From, const std::string& To, bool IsDir);

// The system's own rename that refuses to replace, which Linux has
// (rename_linux.cpp). Returns 0 or an errno value, as RenameNoReplace; 0 with
// Offered false, and nothing renamed, where the system or the file system
// has no such rename. A port without one provides one that always says so.
int RenameExclusive(const std::string& From, const std::string& To, bool& Offered);

} // namespace plat::posix
