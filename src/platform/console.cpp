// Standard output, buffered as the run-time the program was written for
// buffers it: on a terminal, a line end and every flush send out what the
// buffer holds; otherwise it goes out in blocks of 128 bytes and at the close.
// The backends only write bytes and tell whether the output is a terminal.
//
// A terminal gets the control bytes of names in a form that does not act on
// it (controlbytes.h); other output gets them as they are.

#include "platform/backend.h"
#include "platform/controlbytes.h"
#include "platform/platform.h"

#include <string>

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

bool Drain(TConsole& C) {
  const bool Ok = C.Buffer.empty() || backend::WriteStdout(C.Buffer);
  C.Buffer.clear();
  return Ok;
}

bool Terminal(TConsole& C) {
  if (C.IsTerminal < 0) {
    C.IsTerminal = backend::StdoutIsTerminal() ? 1 : 0;
  }
  return C.IsTerminal == 1;
}

} // namespace

bool ConsoleWrite(std::string_view Text) {
  TConsole& C = Console();
  if (Terminal(C)) {
    AppendForTerminal(C.Buffer, Text);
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
  backend::CloseStdout();
}

} // namespace plat
