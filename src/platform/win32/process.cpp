// The process: its command line as the system hands it over (in UTF-8, as
// every text of the program), its own file and its end.

#include "platform/platform.h"
#include "platform/win32/widetext.h"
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
  // Every character of the line is one of UTF-8, which the tokenizer's
  // classes of ASCII characters leave alone.
  const wchar_t* Line = GetCommandLineW();
  CommandLineText = Line != nullptr ? win32::Utf8Of(Line) : std::string();
}

const std::string& RawCommandLine() {
  return CommandLineText;
}

int UnwrittenArgument(std::string& /*Arg*/) {
  // The line is the system's own: it holds every argument as it was given.
  return 0;
}

bool ModulePath(std::string& Path) {
  std::vector<wchar_t> Buffer(MAX_PATH);
  for (;;) {
    const DWORD Length =
        GetModuleFileNameW(nullptr, Buffer.data(), static_cast<DWORD>(Buffer.size()));
    if (Length == 0) {
      return win32::Fail();
    }
    // A name that fills the buffer may have been cut short: ask again with
    // more room.
    if (Length < Buffer.size()) {
      return win32::ToUtf8(std::wstring_view(Buffer.data(), Length), Path);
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
