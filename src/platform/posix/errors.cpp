// Error codes are errno values; the two outcomes of a directory search that
// are not failures, and the program's own failures, have codes of their own,
// outside the errno range.

#include "platform/platform.h"
#include "platform/posix/base/errortext.h"

#include <cerrno>

namespace plat {

const int ErrorNoMoreFiles = 10018;
const int ErrorFileNotFound = 10002;

const int ErrorNotFound = ENOENT;
const int ErrorPathNotFound = ENOENT;
const int ErrorNotADirectory = ENOTDIR;
const int ErrorExists = EEXIST;
const int ErrorAccessDenied = EACCES;
const int ErrorIsDirectory = EISDIR;
const int ErrorDirNotEmpty = ENOTEMPTY;
const int ErrorLinkInPath = ELOOP;
const int ErrorChangedAfterScan = 10100;

namespace {

thread_local int LastErrorCode = 0;

} // namespace

int LastError() {
  return LastErrorCode;
}

void SetLastError(int Code) {
  LastErrorCode = Code;
}

std::string ErrorText(int Code) {
  if (Code == ErrorNoMoreFiles) {
    return "No more files.";
  }
  if (Code == ErrorFileNotFound) {
    return "No matching file was found.";
  }
  if (Code == ErrorChangedAfterScan) {
    return "The file was changed after the scan.";
  }
  if (Code <= 0) {
    return {};
  }
  return posix::SystemErrorText(Code);
}

} // namespace plat
