// The last error of each thread, and the texts of the program's own error
// codes; the codes' values are each backend's (posix/errors.cpp,
// win32/errors.cpp), and so is the system's text for every other code
// (backend::SystemErrorText).

#include "platform/errors.h"

#include "platform/backend.h"
#include "platform/platform.h"

namespace plat {

namespace {

// Kept apart from the system's own last error, which some system calls
// change even when they succeed.
thread_local int LastErrorCode = 0;

} // namespace

int LastError() {
  return LastErrorCode;
}

void SetLastError(int Code) {
  LastErrorCode = Code;
}

bool Fail(int Code) {
  SetLastError(Code);
  return false;
}

int FailCode(int Code) {
  SetLastError(Code);
  return Code;
}

std::string ErrorText(int Code) {
  if (Code == ErrorChangedAfterScan) {
    return "The file was changed after the scan.";
  }
  return backend::SystemErrorText(Code);
}

} // namespace plat
