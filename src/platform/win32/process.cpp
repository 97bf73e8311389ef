// The process: its command line as the system hands it over, its own file
// and its end.

#include "platform/platform.h"
#include "platform/win32/win32.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

namespace plat {

namespace {

std::string CommandLineText;

} // namespace

void Startup(int /*ArgCount*/, char** /*Args*/) {
  // No dialog of the system's own for a missing disc or a failed load: the
  // call fails and the program reports it.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  const char* Line = GetCommandLineA();
  CommandLineText = Line != nullptr ? Line : "";
}

const std::string& RawCommandLine() {
  return CommandLineText;
}

int UnwrittenArgument(std::string& /*Arg*/) {
  // The line is the system's own: it holds every argument as it was given.
  return 0;
}

bool ModulePath(std::string& Path) {
  std::vector<char> Buffer(MAX_PATH);
  for (;;) {
    const DWORD Length =
        GetModuleFileNameA(nullptr, Buffer.data(), static_cast<DWORD>(Buffer.size()));
    if (Length == 0) {
      return win32::Fail();
    }
    // A name that fills the buffer may have been cut short: ask again with
    // more room.
    if (Length < Buffer.size()) {
      Path.assign(Buffer.data(), Length);
      return true;
    }
    if (Buffer.size() >= 32768) {
      return Fail(ERROR_FILENAME_EXCED_RANGE);
    }
    Buffer.resize(Buffer.size() * 2);
  }
}

void EndProcess(int Code) {
  std::exit(Code);
}

} // namespace plat
