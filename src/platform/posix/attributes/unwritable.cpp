// Asked of the system only for a file of another owner, when the process is
// not the superuser: most files are the user's own, and cost nothing.

#include "platform/posix/attributes/unwritable.h"

#include "platform/posix/base/fdpath.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace plat::posix {

namespace {

bool OthersFile(const struct stat& St) {
  // The program never changes its user: asked once.
  static const uid_t Me = geteuid();
  return Me != 0 && St.st_uid != Me && S_ISREG(St.st_mode);
}

bool Refused(int Result) {
  return Result != 0 && (errno == EACCES || errno == EPERM || errno == EROFS);
}

} // namespace

bool MayNotWrite(int Dir, const char* Name, const struct stat& St) {
  return OthersFile(St) && Refused(faccessat(Dir, Name, W_OK, AT_EACCESS));
}

bool MayNotWriteOpen(int Fd, const struct stat& St) {
  return OthersFile(St) && Refused(faccessat(AT_FDCWD, FdPath(Fd).c_str(), W_OK, AT_EACCESS));
}

} // namespace plat::posix
