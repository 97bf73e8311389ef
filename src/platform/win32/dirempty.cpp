// Whether a directory holds anything, read from the system's own listing.

#include "platform/platform.h"
#include "platform/win32/syspath.h"
#include "platform/win32/win32.h"

#include <windows.h>

#include <string_view>

namespace plat {

using win32::Fail;
using win32::IsDirectoryItself;
using win32::IsLink;

// False stands both for a directory that holds something, with ErrorDirNotEmpty, and for a failed
// look; the last error tells them apart.
bool DirIsEmpty(const std::string& Path) {
  std::uint32_t Attr = 0;
  if (!win32::EntryAttributes(Path, Attr)) {
    return false;
  }
  if (!IsDirectoryItself(Attr)) {
    return Fail(ErrorNotADirectory);
  }
  if (IsLink(Attr)) {
    // What a link points to is never looked into.
    return true;
  }
  std::string Pattern = Path;
  // "C:\a" and "C:\a\" both become "C:\a\*"; an empty path becomes "*".
  if (!Pattern.empty() && Pattern.back() != '\\' && Pattern.back() != '/') {
    Pattern += '\\';
  }
  Pattern += '*';
  std::wstring Search;
  if (!win32::SystemSearchPath(Pattern, Search)) {
    return false;
  }
  WIN32_FIND_DATAW Data{};
  HANDLE Find = FindFirstFileW(Search.c_str(), &Data);
  if (Find == INVALID_HANDLE_VALUE) {
    return Fail();
  }
  bool Empty = true;
  DWORD Error = ERROR_NO_MORE_FILES;
  for (;;) {
    const std::wstring_view Name = Data.cFileName;
    if (Name != L"." && Name != L"..") {
      Empty = false;
      break;
    }
    // The error is taken here, before FindClose can change it.
    if (!FindNextFileW(Find, &Data)) {
      Error = GetLastError();
      break;
    }
  }
  ::FindClose(Find);
  if (!Empty) {
    return Fail(ErrorDirNotEmpty);
  }
  // Only a listing read to its end proves the directory empty; one that broke off returns false
  // with its error.
  return Error == ERROR_NO_MORE_FILES || Fail(static_cast<int>(Error));
}

} // namespace plat
