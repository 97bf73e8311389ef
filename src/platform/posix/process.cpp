// The process: its command line, its own file and its end.

#include "platform/platform.h"
#include "platform/posix/hostpath.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <limits.h>
#include <unistd.h>
#include <vector>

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
    for (const char C : Arg) {
      Line += (C == '/') ? '\\' : C;
    }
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

const std::string& RawCommandLine() { return CommandLineText; }

bool ModulePath(std::string& Path) {
  std::vector<char> Buffer(PATH_MAX);
  for (;;) {
    const ssize_t N = readlink("/proc/self/exe", Buffer.data(), Buffer.size());
    if (N < 0) {
      SetLastError(errno);
      return false;
    }
    if (static_cast<std::size_t>(N) < Buffer.size()) {
      Path = posix::FromHost(std::string(Buffer.data(), static_cast<std::size_t>(N)));
      return true;
    }
    Buffer.resize(Buffer.size() * 2);
  }
}

void EndProcess(int Code) { std::exit(Code); }

} // namespace plat
