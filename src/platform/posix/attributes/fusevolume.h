// The image or device from which the server of a file system in user space
// reads its volume, to be read beside it (fatlabel.h). Only looked at, never
// written; a volume that cannot be found is simply not read.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

namespace plat::posix {

// Calls Try with a descriptor open for reading on each file that the server
// of the FUSE mount of Device (whose source the mount table gives as
// Source) may read its volume from, until Try returns true. Returns whether
// it did.
bool TryFuseVolumes(dev_t Device, const std::string& Source, const std::function<bool(int)>& Try);

} // namespace plat::posix
