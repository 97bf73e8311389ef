// Whether a directory is the root of a mount: another file system, or
// another view of one, mounted on it. Entries are read on several threads
// at once (readahead.h).
#pragma once

#include <sys/stat.h>

namespace plat::posix {

// Whether the directory Name of the open directory Dir, whose status is St,
// is a mount root.
bool IsMountRoot(int Dir, const char* Name, const struct stat& St);
// Whether the open directory Dir is a mount root.
bool IsMountRootDir(int Dir);

} // namespace plat::posix
