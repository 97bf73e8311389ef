// Reading an open directory on Linux: getdents64 hands over many entries in
// one call, without the directory stream's own buffer and descriptor.

#include "platform/posix/listing/dirstream.h"

#include <cerrno>
#include <dirent.h>
#include <unistd.h>

namespace plat::posix {

int ListNamesAt(int DirFd, const std::function<void(std::string_view)>& Each) {
  alignas(dirent64) char Buffer[32768];
  for (;;) {
    const ssize_t Got = getdents64(DirFd, Buffer, sizeof Buffer);
    if (Got == 0) {
      return 0;
    }
    if (Got < 0) {
      return errno;
    }
    for (ssize_t At = 0; At < Got;) {
      const auto* Entry = reinterpret_cast<const dirent64*>(Buffer + At);
      At += Entry->d_reclen;
      Each(Entry->d_name);
    }
  }
}

} // namespace plat::posix
