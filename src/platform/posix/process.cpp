// The process: its command line, its own file and its end.

#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/posix/base/exepath.h"
#include "platform/posix/base/helpers.h"
#include "platform/posix/base/hostpath.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>

namespace plat {

namespace {

std::string CommandLineText;
int UnwrittenIndex = 0;
std::string UnwrittenText;

// A switch ("/MS", "/x", "/?"): a leading slash and no other.
bool IsSwitch(const std::string& Arg) {
  return !Arg.empty() && Arg[0] == '/' && Arg.find('/', 1) == std::string::npos;
}

// One parameter per argument: a switch stands as it is; everything else is
// quoted, with each "/" turned into "\" so that host paths reach the program
// in its own form. A quotation mark can be written neither inside a
// quotation nor outside one without opening one, which would join what
// follows to the argument: an argument that holds one is written quoted
// without it, so that it stays one parameter of its own, and the first such
// is remembered for the program to refuse. The program's own path is never
// refused: its text is no parameter.
std::string BuildCommandLine(int ArgCount, char** Args) {
  std::string Line;
  UnwrittenIndex = 0;
  UnwrittenText.clear();
  for (int I = 0; I < ArgCount; ++I) {
    const std::string Arg = Args[I];
    if (I > 0) {
      Line += ' ';
    }
    const bool Switch = I > 0 && IsSwitch(Arg);
    std::string Text = Switch ? Arg : posix::FromHost(Arg);
    if (Text.find('"') == std::string::npos) {
      Line += Switch ? Text : '"' + Text + '"';
      continue;
    }
    if (I > 0 && UnwrittenIndex == 0) {
      UnwrittenIndex = I;
      UnwrittenText = Text;
    }
    Text.erase(std::remove(Text.begin(), Text.end(), '"'), Text.end());
    Line += '"' + Text + '"';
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

int UnwrittenArgument(std::string& Arg) {
  if (UnwrittenIndex != 0) {
    Arg = UnwrittenText;
  }
  return UnwrittenIndex;
}

bool ModulePath(std::string& Path) {
  std::string Host;
  const int Error = posix::ExecutablePath(Host);
  if (Error != 0) {
    return Fail(Error);
  }
  Path = posix::FromHost(Host);
  return true;
}

void EndProcess(int Code) {
  // No helper may be reading while the process takes its state down.
  posix::StopHelpers();
  std::exit(Code);
}

} // namespace plat
