// The state of a host file as a search delivers it, and the check that a file
// about to be replaced or deleted is still in that state.
#pragma once

#include "platform/platform.h"

#include <sys/stat.h>

namespace plat::posix {

// The state of the file whose status is St (for a link to a file, the file's).
TFileState FileStateOf(const struct stat& St);

// Whether the entry Name of the directory DirFd (AT_FDCWD for a host path) is
// still the file in state Scanned; a link is looked at as a search looks at
// it, through to its file. Returns 0 when it is, ErrorChangedAfterScan when it
// is not, or the errno value of a failure to read it (ENOENT when it is gone).
int CheckAsScanned(int DirFd, const char* Name, const TFileState& Scanned);
// The same for an entry whose own status (not its link's file's) was Seen a
// moment ago: only a link is looked at again, through to its file.
int CheckSeenAsScanned(int DirFd, const char* Name, struct stat Seen, const TFileState& Scanned);

} // namespace plat::posix
