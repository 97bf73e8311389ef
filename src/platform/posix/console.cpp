// Standard output: buffered, written out at line ends on a terminal and in
// blocks of 128 bytes otherwise.

#include "platform/platform.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace plat {

namespace {

constexpr std::size_t BlockSize = 128;

struct TConsole {
  std::string Buffer;
  int IsTerminal = -1; // not yet known
};

TConsole& Console() {
  static TConsole Instance;
  return Instance;
}

bool WriteOut(std::string_view Data) {
  while (!Data.empty()) {
    const ssize_t N = write(STDOUT_FILENO, Data.data(), Data.size());
    if (N < 0) {
      if (errno == EINTR) {
        continue;
      }
      SetLastError(errno);
      return false;
    }
    Data.remove_prefix(static_cast<std::size_t>(N));
  }
  return true;
}

bool Drain(TConsole& C) {
  const bool Ok = WriteOut(C.Buffer);
  C.Buffer.clear();
  return Ok;
}

bool Terminal(TConsole& C) {
  if (C.IsTerminal < 0) {
    C.IsTerminal = isatty(STDOUT_FILENO) == 1 ? 1 : 0;
  }
  return C.IsTerminal == 1;
}

} // namespace

bool ConsoleWrite(std::string_view Text) {
  TConsole& C = Console();
  if (Terminal(C)) {
    C.Buffer.append(Text);
    if (Text.find('\n') != std::string_view::npos) {
      return Drain(C);
    }
    return true;
  }
  while (!Text.empty()) {
    const std::size_t Room = BlockSize - C.Buffer.size();
    const std::size_t Take = Text.size() < Room ? Text.size() : Room;
    C.Buffer.append(Text.substr(0, Take));
    Text.remove_prefix(Take);
    if (C.Buffer.size() == BlockSize && !Drain(C)) {
      return false;
    }
  }
  return true;
}

bool ConsoleFlush() {
  TConsole& C = Console();
  if (Terminal(C)) {
    return Drain(C);
  }
  return true;
}

void ConsoleClose() {
  TConsole& C = Console();
  Drain(C);
  close(STDOUT_FILENO);
}

void ErrorWrite(std::string_view Text) {
  while (!Text.empty()) {
    const ssize_t N = write(STDERR_FILENO, Text.data(), Text.size());
    if (N <= 0) {
      if (N < 0 && errno == EINTR) {
        continue;
      }
      return;
    }
    Text.remove_prefix(static_cast<std::size_t>(N));
  }
}

} // namespace plat
