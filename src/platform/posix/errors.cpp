// Error codes are errno values; the two outcomes of a directory search that
// are not failures, and the program's own failures, have codes of their own,
// outside the errno range. The last error and the program's own texts are
// common (../errors.cpp).

#include "platform/backend.h"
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

namespace backend {

// The two outcomes of a search stand where Windows has codes and texts of
// the system's; every other code is an errno value.
std::string SystemErrorText(int Code) {
  if (Code == ErrorNoMoreFiles) {
    return "No more files.";
  }
  if (Code == ErrorFileNotFound) {
    return "No matching file was found.";
  }
  if (Code <= 0) {
    return {};
  }
  return posix::SystemErrorText(Code);
}

} // namespace backend

} // namespace plat
