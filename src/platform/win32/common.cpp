// Helpers the Win32 backend's calls share.

#include "platform/platform.h"
#include "platform/win32/syspath.h"
#include "platform/win32/win32.h"

#include <windows.h>

namespace plat::win32 {

// Call it straight after the failing call, before another replaces the thread's last error.
bool Fail() {
  return plat::Fail(static_cast<int>(GetLastError()));
}

bool EntryAttributes(const std::string& Path, std::uint32_t& Attr) {
  std::wstring System;
  if (!SystemPath(Path, System)) {
    return false;
  }
  Attr = GetFileAttributesW(System.c_str());
  // On failure here Attr has every bit set, so both tests below would answer true.
  return Attr != INVALID_FILE_ATTRIBUTES || Fail();
}

bool IsDirectoryItself(std::uint32_t Attr) {
  return (Attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A directory junction passes both this and IsDirectoryItself.
bool IsLink(std::uint32_t Attr) {
  return (Attr & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

} // namespace plat::win32
