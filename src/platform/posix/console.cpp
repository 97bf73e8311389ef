// Standard output and standard error as bytes on the process's descriptors.
// A terminal whose locale reads UTF-8 gets the console's bytes as text that
// shows what a console in code page 437 shows (terminaltext.h), and another
// terminal the bytes as written, in either case with no control of the
// second set left to act; any other output gets the bytes exactly as
// written. The signals that tell the process to end are caught to write out
// what standard output holds first.

#include "platform/backend.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/posix/copy/placedahead.h"
#include "platform/posix/text/terminaltext.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <langinfo.h>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace plat {

namespace {

// Writes all of Data to Fd; the errno value of a failed write, else 0. A
// write that an end interrupted is not made again.
int WriteAll(int Fd, std::string_view Data) {
  while (!Data.empty()) {
    const ssize_t N = write(Fd, Data.data(), Data.size());
    if (N < 0 && errno == EINTR) {
      if (backend::EndTold()) {
        return EINTR;
      }
      continue;
    }
    if (N <= 0) {
      return N < 0 ? errno : EIO;
    }
    Data.remove_prefix(static_cast<std::size_t>(N));
  }
  return 0;
}

// Whether the character set of the user's locale is UTF-8. The program's
// own locale is left as it was: only the answer is kept.
bool LocaleReadsUtf8() {
  const char* Current = std::setlocale(LC_CTYPE, nullptr);
  const std::string Saved = Current != nullptr ? Current : "C";
  bool Utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* Codeset = nl_langinfo(CODESET);
    Utf8 = Codeset != nullptr &&
           (strcasecmp(Codeset, "UTF-8") == 0 || strcasecmp(Codeset, "UTF8") == 0);
  }
  std::setlocale(LC_CTYPE, Saved.c_str());
  return Utf8;
}

// What standard output is, for what goes there.
enum TOutKind : int {
  okUnknown,      // not yet known
  okBytes,        // not a terminal: the bytes as written
  okUtf8Terminal, // a terminal whose locale reads UTF-8
  okTerminal,     // another terminal
};

struct TStdout {
  TOutKind Kind = okUnknown;
  posix::TTerminalText Text;
};

TStdout& Stdout() {
  static TStdout Instance;
  return Instance;
}

// Decided at the first write.
TOutKind KindOf(TStdout& Out) {
  if (Out.Kind == okUnknown) {
    Out.Kind = isatty(STDOUT_FILENO) != 1 ? okBytes
               : LocaleReadsUtf8()        ? okUtf8Terminal
                                          : okTerminal;
  }
  return Out.Kind;
}

// An end told from outside: what standard output holds goes out first.
void OnEnd(int Signal) {
  const int Saved = errno;
  backend::WriteOutAtEnd(Signal);
  errno = Saved;
}

constexpr int EndSignals[] = {SIGINT, SIGTERM, SIGHUP};

} // namespace

namespace backend {

bool WriteStdout(std::string_view Data) {
  TStdout& Out = Stdout();
  int Error = 0;
  switch (KindOf(Out)) {
  case okUtf8Terminal:
    Error = WriteAll(STDOUT_FILENO, posix::TerminalText(Out.Text, Data));
    break;
  case okTerminal:
    Error = WriteAll(STDOUT_FILENO, posix::EightBitTerminalText(Data));
    break;
  default:
    Error = WriteAll(STDOUT_FILENO, Data);
    break;
  }
  if (Error != 0) {
    return Fail(Error);
  }
  return true;
}

bool StdoutIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

void CloseStdout() {
  TStdout& Out = Stdout();
  if (KindOf(Out) == okUtf8Terminal) {
    WriteAll(STDOUT_FILENO, posix::FinishTerminalText(Out.Text));
  }
  close(STDOUT_FILENO);
}

void CatchEnds() {
  for (const int Signal : EndSignals) {
    struct sigaction Before {};
    // An end the process was started to ignore (nohup) stays ignored.
    if (sigaction(Signal, nullptr, &Before) != 0 || Before.sa_handler == SIG_IGN) {
      continue;
    }
    // The other ends wait while one is handled; its own signal does not, so
    // that the handler can end the process by raising it again (EndAsTold
    // puts the default action back first).
    struct sigaction Catch {};
    Catch.sa_handler = OnEnd;
    sigemptyset(&Catch.sa_mask);
    for (const int Other : EndSignals) {
      if (Other != Signal) {
        sigaddset(&Catch.sa_mask, Other);
      }
    }
    Catch.sa_flags = SA_NODEFER;
    sigaction(Signal, &Catch, nullptr);
  }
}

void WriteStdoutAtEnd(std::string_view Data) noexcept {
  while (!Data.empty()) {
    const ssize_t N = write(STDOUT_FILENO, Data.data(), Data.size());
    if (N < 0 && errno == EINTR) {
      continue;
    }
    if (N <= 0) {
      return;
    }
    Data.remove_prefix(static_cast<std::size_t>(N));
  }
}

void EndAsTold(int Why) noexcept {
  // The trees are left as the changes made them in their order, up to the
  // one under way: what was put in place ahead of its turn goes.
  posix::WithdrawAllPlaced();
  signal(Why, SIG_DFL);
  sigset_t Own;
  sigemptyset(&Own);
  sigaddset(&Own, Why);
  pthread_sigmask(SIG_UNBLOCK, &Own, nullptr);
  raise(Why);
  _exit(128 + Why); // not reached: the signal ends the process
}

} // namespace backend

void ErrorWrite(std::string_view Text) {
  WriteAll(STDERR_FILENO, Text);
}

} // namespace plat
