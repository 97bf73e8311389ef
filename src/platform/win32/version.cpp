// The version services of the system (version.dll).

#include "platform/platform.h"
#include "platform/win32/win32.h"

#include <windows.h>

namespace plat {

namespace {

// Whether File begins as a program file does ("MZ"): only such a file can
// have no version resource; any other cannot be read for one.
bool IsProgramFile(const std::string& File) {
  HANDLE Handle = CreateFileA(File.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (Handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  char Magic[2] = {};
  DWORD Read = 0;
  const bool Ok = ReadFile(Handle, Magic, sizeof Magic, &Read, nullptr) && Read == 2 &&
                  Magic[0] == 'M' && Magic[1] == 'Z';
  CloseHandle(Handle);
  return Ok;
}

} // namespace

std::uint32_t VersionInfoSize(const std::string& File) {
  if (!win32::PathFits(File)) {
    return 0;
  }
  DWORD Handle = 0;
  const DWORD Size = GetFileVersionInfoSizeA(File.c_str(), &Handle);
  if (Size == 0) {
    const DWORD Error = GetLastError();
    // A program file without a version resource has none; that is no
    // failure.
    const bool NoBlock = Error == ERROR_RESOURCE_DATA_NOT_FOUND ||
                         Error == ERROR_RESOURCE_TYPE_NOT_FOUND ||
                         Error == ERROR_RESOURCE_NAME_NOT_FOUND;
    if (!NoBlock) {
      SetLastError(static_cast<int>(Error));
    } else {
      SetLastError(IsProgramFile(File) ? 0 : ERROR_BAD_FORMAT);
    }
  }
  return Size;
}

bool ReadVersionInfo(const std::string& File, std::uint32_t Size, void* Data) {
  if (!win32::PathFits(File)) {
    return false;
  }
  return GetFileVersionInfoA(File.c_str(), 0, Size, Data) || win32::Fail();
}

bool QueryVersionValue(void* Block, const std::string& SubBlock, void*& Value,
                       std::uint32_t& Length) {
  void* Found = nullptr;
  UINT Size = 0;
  if (!VerQueryValueA(Block, SubBlock.c_str(), &Found, &Size)) {
    return win32::Fail();
  }
  Value = Found;
  Length = Size;
  return true;
}

} // namespace plat
