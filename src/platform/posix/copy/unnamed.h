// Files without a name: made in a directory, written there, and given a name
// only once they are complete, so that no one ever sees one half written and
// none is left behind when the process dies. Where the system offers none,
// the caller uses a hidden temporary name instead.
//
// Linux has them (unnamed_linux.cpp); a port to a system without them
// provides an OpenUnnamed that always leaves Fd closed.
#pragma once

#include "platform/posix/base/fd.h"

#include <string>
#include <sys/types.h>

namespace plat::posix {

// Opens a new unnamed file for writing in the open directory Dir, which lies
// on Device (0 where that is not known), with the permissions Mode. Returns
// 0 with Fd open on it, 0 with Fd closed when neither the system nor that
// directory's file system offers one, or an errno value. A file system that
// has shown it offers none is not asked again.
int OpenUnnamed(int Dir, dev_t Device, mode_t Mode, TFd& Fd);
// Gives the unnamed file open on Fd the name Name in the open directory Dir,
// where nothing may be. Returns 0 or an errno value (EEXIST when an entry
// has that name).
int NameUnnamed(const TFd& Fd, int Dir, const std::string& Name);

} // namespace plat::posix
