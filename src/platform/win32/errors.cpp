// Error codes are the system's own; the program's one failure of its own
// carries the customer bit, which no system call leaves. The last error and
// the program's own texts are common (../errors.cpp).

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/win32/widetext.h"

#include <windows.h>

namespace plat {

const int ErrorNoMoreFiles = ERROR_NO_MORE_FILES;
const int ErrorFileNotFound = ERROR_FILE_NOT_FOUND;

const int ErrorNotFound = ERROR_FILE_NOT_FOUND;
const int ErrorPathNotFound = ERROR_PATH_NOT_FOUND;
// Windows reports a file on the way to an entry as a missing path.
const int ErrorNotADirectory = ERROR_PATH_NOT_FOUND;
const int ErrorExists = ERROR_ALREADY_EXISTS;
const int ErrorAccessDenied = ERROR_ACCESS_DENIED;
// A file operation on a directory is refused as access denied, as the
// system refuses it.
const int ErrorIsDirectory = ERROR_ACCESS_DENIED;
const int ErrorDirNotEmpty = ERROR_DIR_NOT_EMPTY;
const int ErrorLinkInPath = ERROR_CANT_RESOLVE_FILENAME;
const int ErrorChangedAfterScan = 0x20000000 | 1;

namespace backend {

std::string SystemErrorText(int Code) {
  wchar_t* Text = nullptr;
  const DWORD Length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(Code), 0, reinterpret_cast<wchar_t*>(&Text), 0, nullptr);
  std::string Result;
  if (Length > 0 && Text != nullptr) {
    Result = win32::Utf8Of(std::wstring_view(Text, Length));
  }
  LocalFree(Text);
  return Result;
}

} // namespace backend

} // namespace plat
