// Standard output and standard error as bytes on the process's descriptors.

#include "platform/backend.h"
#include "platform/platform.h"

#include <cerrno>
#include <unistd.h>

namespace plat {

namespace {

// Writes all of Data to Fd; the errno value of a failed write, else 0.
int WriteAll(int Fd, std::string_view Data) {
  while (!Data.empty()) {
    const ssize_t N = write(Fd, Data.data(), Data.size());
    if (N < 0 && errno == EINTR) {
      continue;
    }
    if (N <= 0) {
      return N < 0 ? errno : EIO;
    }
    Data.remove_prefix(static_cast<std::size_t>(N));
  }
  return 0;
}

} // namespace

namespace backend {

bool WriteStdout(std::string_view Data) {
  const int Error = WriteAll(STDOUT_FILENO, Data);
  if (Error != 0) {
    SetLastError(Error);
    return false;
  }
  return true;
}

bool StdoutIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

void CloseStdout() {
  close(STDOUT_FILENO);
}

} // namespace backend

void ErrorWrite(std::string_view Text) {
  WriteAll(STDERR_FILENO, Text);
}

} // namespace plat
