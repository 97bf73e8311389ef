// Which directory a path names: its file index with the volume's serial
// number folded in, read through a handle as a listing reads it for the
// directory's own entry.

#include "platform/platform.h"
#include "platform/win32/leftovers.h"
#include "platform/win32/syspath.h"
#include "platform/win32/win32.h"

#include <windows.h>

namespace plat {

using win32::Fail;

bool DirIdentity(const std::string& Path, std::uint64_t& Id) {
  std::wstring System;
  if (!win32::SystemPath(Path, System)) {
    return false;
  }
  // A link to a directory stands for the directory it reaches.
  const DWORD Attr = GetFileAttributesW(System.c_str());
  if (Attr == INVALID_FILE_ATTRIBUTES) {
    return Fail();
  }
  if ((Attr & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return Fail(ErrorNotADirectory);
  }
  TFileState State;
  if (!win32::ReadFileState(System, State)) {
    return false;
  }
  Id = State.Id;
  return true;
}

} // namespace plat
