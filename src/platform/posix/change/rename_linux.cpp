// The rename that refuses to replace on Linux: renameat2 with
// RENAME_NOREPLACE, which some file systems do not support. The answer of
// one that does not is kept for its device (filesystems.h): on a network
// share each refusal would cost a round trip to the server.

#include "platform/posix/attributes/filesystems.h"
#include "platform/posix/change/rename.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace plat::posix {

int RenameExclusive(int FromDir, const std::string& From, int ToDir, const std::string& To,
                    dev_t Device, bool& Offered) {
  TFileSystem System;
  Offered = !FindFileSystem(Device, System) || System.ExclusiveRenames;
  if (!Offered) {
    return 0;
  }
  if (renameat2(FromDir, From.c_str(), ToDir, To.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
    // Kept where the device's file system has been learnt (as it has been
    // for every entry a change has looked at).
    NoteNoExclusiveRenames(Device);
    Offered = false;
    return 0;
  }
  return errno;
}

} // namespace plat::posix
