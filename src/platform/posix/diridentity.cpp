// Which directory a path names: its inode number with its device folded in,
// as a listing delivers it for the directory's own entry, so that every way
// to one directory (links, bind mounts, another letter case) gives one Id.

#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/posix/change/scanned.h"
#include "platform/posix/lookup/names.h"

#include <cerrno>
#include <sys/stat.h>

namespace plat {

bool DirIdentity(const std::string& Path, std::uint64_t& Id) {
  // The directory as a listing of it finds it: through links, and by its
  // other spelling when it is not there as written.
  posix::THostPath Entry;
  int Error = posix::ResolvePath(Path, Entry);
  struct stat St {};
  if (Error == 0 && !Entry.Exists) {
    Error = ENOENT;
  } else if (Error == 0 && stat(Entry.Path.c_str(), &St) != 0) {
    Error = errno;
  } else if (Error == 0 && !S_ISDIR(St.st_mode)) {
    Error = ENOTDIR;
  }
  if (Error != 0) {
    return Fail(Error);
  }
  Id = posix::FileStateOf(St).Id;
  return true;
}

} // namespace plat
