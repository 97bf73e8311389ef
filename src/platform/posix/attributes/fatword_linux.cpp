// The FAT attribute byte through the driver's own requests. Setting the
// system bit takes the right to change immutable files; the root directory
// has no attributes to set.

#include "platform/posix/attributes/fatword.h"

#include <cerrno>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>

namespace plat::posix {

int GetFatWord(int Fd, std::uint32_t& Word) {
  __u32 Value = 0;
  if (ioctl(Fd, FAT_IOCTL_GET_ATTRIBUTES, &Value) != 0) {
    return errno;
  }
  Word = Value;
  return 0;
}

int SetFatWord(int Fd, std::uint32_t Word) {
  __u32 Value = Word;
  return ioctl(Fd, FAT_IOCTL_SET_ATTRIBUTES, &Value) == 0 ? 0 : errno;
}

} // namespace plat::posix
