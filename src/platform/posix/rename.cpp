#include "platform/posix/rename.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::posix {

int RenameNoReplace(const std::string& From, const std::string& To, bool IsDir) {
  bool Offered = false;
  const int Error = RenameExclusive(From, To, Offered);
  if (Error != 0 || Offered) {
    return Error;
  }
  // The file system cannot rename that way. A file takes its new name as a
  // second link, which never replaces an entry.
  if (!IsDir) {
    if (link(From.c_str(), To.c_str()) != 0) {
      return errno;
    }
    return unlink(From.c_str()) == 0 ? 0 : errno;
  }
  struct stat St {};
  if (lstat(To.c_str(), &St) == 0) {
    return EEXIST;
  }
  return rename(From.c_str(), To.c_str()) == 0 ? 0 : errno;
}

} // namespace plat::posix
