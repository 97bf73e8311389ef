// The program's own file on Linux: the link /proc/self/exe.

#include "platform/posix/base/exepath.h"

#include <cerrno>
#include <climits>
#include <unistd.h>
#include <vector>

namespace plat::posix {

int ExecutablePath(std::string& HostPath) {
  std::vector<char> Buffer(PATH_MAX);
  for (;;) {
    const ssize_t N = readlink("/proc/self/exe", Buffer.data(), Buffer.size());
    if (N < 0) {
      return errno;
    }
    // A text that fills the buffer may have been cut short.
    if (static_cast<std::size_t>(N) < Buffer.size()) {
      HostPath.assign(Buffer.data(), static_cast<std::size_t>(N));
      return 0;
    }
    Buffer.resize(Buffer.size() * 2);
  }
}

} // namespace plat::posix
