// Whether a directory is the root of a mount: another file system, or
// another view of one, mounted on it. Entries are read on several threads
// at once (readahead.h).
#pragma once

#include <sys/stat.h>

namespace plat::posix {

// The status of the entry Name of the open directory Dir, a link not
// followed, into St, as fstatat reads it; where the same read tells whether
// the entry is a mount root, MountRoot is 1 or 0, else -1. Returns 0 or an
// errno value.
int EntryStatus(int Dir, const char* Name, struct stat& St, int& MountRoot);
// Whether the directory Name of the open directory Dir, whose status is St,
// is a mount root; Told is what EntryStatus said of it.
bool IsMountRoot(int Dir, const char* Name, const struct stat& St, int Told);
// Whether the open directory Dir is a mount root.
bool IsMountRootDir(int Dir);

} // namespace plat::posix
