// Standard output, buffered as the run-time the program was written for
// buffers it: on a terminal, a line end and every flush send out what the
// buffer holds; otherwise it goes out in blocks of 128 bytes and at the close.
// The backends only write bytes and tell whether the output is a terminal.
//
// A terminal gets the control bytes of names in a form that does not act on
// it (controlbytes.h); other output gets them as they are.
//
// When the process is told to end from outside while its output is not a
// terminal (a Ctrl-C, a signal to end, a hang-up), the block not yet written
// would be lost with it, and with it the lines of the work already done: the
// backend's handler of that end writes the block out first. The handler may
// run on any thread, or on the program's own in the middle of a write, so
// the block is only ever in one pair of hands: the program's thread takes it
// for each change, the handler for the end. A handler that finds it taken
// leaves the end to the program's thread, which writes the block out and
// ends the process as soon as its change is done.

#include "platform/backend.h"
#include "platform/controlbytes.h"
#include "platform/platform.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace plat {

namespace {

constexpr std::size_t BlockSize = 128;

// Who has the block.
enum TBlockPhase : int {
  bpFree,    // nobody
  bpWriting, // the program's thread changes it
  bpEndDue,  // the program's thread changes it, and an end has been told
  bpEnding,  // an end writes it out, and the process ends after
};

// The block is touched only by whoever has it. Nothing here is ever
// destroyed: an end may come while the process ends.
struct TConsole {
  std::string Buffer; // on a terminal, the program's thread only
  char Block[BlockSize] = {};
  std::size_t Filled = 0;
  std::atomic<int> Phase{bpFree};
  std::atomic<int> Told{0}; // the end told while the program's thread had the block
  int IsTerminal = -1;      // not yet known
};

static_assert(std::atomic<int>::is_always_lock_free, "an end's handler reads it");

TConsole& Console() {
  static auto* Instance = new TConsole;
  return *Instance;
}

bool Drain(TConsole& C) {
  const bool Ok = C.Buffer.empty() || backend::WriteStdout(C.Buffer);
  C.Buffer.clear();
  return Ok;
}

bool DrainBlock(TConsole& C) {
  const bool Ok = C.Filled == 0 || backend::WriteStdout(std::string_view(C.Block, C.Filled));
  C.Filled = 0;
  return Ok;
}

bool Terminal(TConsole& C) {
  if (C.IsTerminal < 0) {
    C.IsTerminal = backend::StdoutIsTerminal() ? 1 : 0;
    if (C.IsTerminal == 0) {
      backend::CatchEnds();
    }
  }
  return C.IsTerminal == 1;
}

// The program's thread takes the block; when an end has it, it only waits
// for the end, which ends the process.
void TakeBlock(TConsole& C) {
  int Expected = bpFree;
  while (!C.Phase.compare_exchange_strong(Expected, bpWriting)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Expected = bpFree;
  }
}

// The program's thread lets the block go; when an end was told meanwhile,
// it writes the block out and ends the process as that end would have.
void LetBlockGo(TConsole& C) {
  int Expected = bpWriting;
  if (C.Phase.compare_exchange_strong(Expected, bpFree)) {
    return;
  }
  C.Phase.store(bpEnding);
  backend::WriteStdoutAtEnd(std::string_view(C.Block, C.Filled));
  backend::EndAsTold(C.Told.load());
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
  TakeBlock(C);
  bool Ok = true;
  while (Ok && !Text.empty()) {
    const std::size_t Room = BlockSize - C.Filled;
    const std::size_t Take = Text.size() < Room ? Text.size() : Room;
    Text.copy(C.Block + C.Filled, Take);
    C.Filled += Take;
    Text.remove_prefix(Take);
    if (C.Filled == BlockSize) {
      Ok = DrainBlock(C);
    }
  }
  LetBlockGo(C);
  return Ok;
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
  if (C.IsTerminal == 0) {
    TakeBlock(C);
    DrainBlock(C);
    LetBlockGo(C);
  }
  backend::CloseStdout();
}

namespace backend {

void WriteOutAtEnd(int Why) noexcept {
  TConsole& C = Console();
  for (;;) {
    int Expected = bpFree;
    if (C.Phase.compare_exchange_strong(Expected, bpEnding)) {
      WriteStdoutAtEnd(std::string_view(C.Block, C.Filled));
      EndAsTold(Why);
    }
    if (Expected != bpWriting) {
      return; // another end is under way
    }
    C.Told.store(Why);
    if (C.Phase.compare_exchange_strong(Expected, bpEndDue)) {
      return;
    }
    // The program's thread let the block go, or took it again, meanwhile.
  }
}

bool EndTold() noexcept {
  return Console().Phase.load() == bpEndDue;
}

} // namespace backend

} // namespace plat
