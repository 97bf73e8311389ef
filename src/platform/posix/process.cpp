// The process: its command line, its own file and its end.

#include "platform/platform.h"
#include "platform/posix/exepath.h"
#include "platform/posix/hostpath.h"

#include <csignal>
#include <cstdlib>

namespace plat {

namespace {

std::string CommandLineText;

// One token per argument: a switch ("/MS", "/x", "/?": a leading slash and
// no other) stands as it is; everything else is quoted, with each "/" turned
// into "\" so that host paths reach the program in its own form.
std::string BuildCommandLine(int ArgCount, char** Args) {
  std::string Line;
  for (int I = 0; I < ArgCount; ++I) {
    const std::string Arg = Args[I];
    if (I > 0) {
      Line += ' ';
    }
    if (I > 0 && !Arg.empty() && Arg[0] == '/' && Arg.find('/', 1) == std::string::npos) {
      Line += Arg;
      continue;
    }
    Line += '"';
    Line += posix::FromHost(Arg);
    Line += '"';
  }
  return Line;
}

} // namespace

void Startup(int ArgCount, char** Args) {
  // A closed pipe must make the write fail instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);
  CommandLineText = BuildCommandLine(ArgCount, Args);
}

const std::string& RawCommandLine() {
  return CommandLineText;
}

bool ModulePath(std::string& Path) {
  std::string Host;
  const int Error = posix::ExecutablePath(Host);
  if (Error != 0) {
    SetLastError(Error);
    return false;
  }
  Path = posix::FromHost(Host);
  return true;
}

void EndProcess(int Code) {
  std::exit(Code);
}

} // namespace plat
