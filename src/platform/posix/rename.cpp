#include "platform/posix/rename.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::posix {

int RenameNoReplace(int FromDir, const std::string& From, int ToDir, const std::string& To,
                    bool IsDir) {
  bool Offered = false;
  const int Error = RenameExclusive(FromDir, From, ToDir, To, Offered);
  if (Error != 0 || Offered) {
    return Error;
  }
  // The file system cannot rename that way. A file takes its new name as a
  // second link, which never replaces an entry.
  if (!IsDir) {
    if (linkat(FromDir, From.c_str(), ToDir, To.c_str(), 0) != 0) {
      return errno;
    }
    return unlinkat(FromDir, From.c_str(), 0) == 0 ? 0 : errno;
  }
  struct stat St {};
  if (fstatat(ToDir, To.c_str(), &St, AT_SYMLINK_NOFOLLOW) == 0) {
    return EEXIST;
  }
  return renameat(FromDir, From.c_str(), ToDir, To.c_str()) == 0 ? 0 : errno;
}

} // namespace plat::posix
