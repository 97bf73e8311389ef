// Helpers the Win32 backend's calls share.

#include "platform/platform.h"
#include "platform/win32/leftovers.h"
#include "platform/win32/win32.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace plat::win32 {

namespace {

// The length of the longest path the system takes, the terminating zero
// not counted.
constexpr std::size_t ShortPathLimit = MAX_PATH - 1;

// Whether the system lets this process use paths longer than MAX_PATH: the
// program's manifest asks for it, and the system must allow it too.
bool LongPathsEnabled() {
  static const bool Enabled = [] {
    using TQuery = BOOLEAN(WINAPI*)();
    HMODULE Ntdll = GetModuleHandleA("ntdll.dll");
    if (Ntdll == nullptr) {
      return false;
    }
    FARPROC Proc = GetProcAddress(Ntdll, "RtlAreLongPathsEnabled");
    if (Proc == nullptr) {
      return false;
    }
    TQuery Query = nullptr;
    static_assert(sizeof(Query) == sizeof(Proc));
    std::memcpy(&Query, &Proc, sizeof(Query));
    return Query() != FALSE;
  }();
  return Enabled;
}

} // namespace

bool Fail() {
  return plat::Fail(static_cast<int>(GetLastError()));
}

bool PathFits(const std::string& Path) {
  if (Path.size() > ShortPathLimit && !LongPathsEnabled()) {
    return Fail(ERROR_FILENAME_EXCED_RANGE);
  }
  return true;
}

std::uint32_t EntryAttributes(const std::string& Path) {
  return GetFileAttributesA(Path.c_str());
}

bool FullPath(const std::string& Path, std::string& Full) {
  std::vector<char> Buffer(MAX_PATH);
  for (;;) {
    const DWORD Length =
        GetFullPathNameA(Path.c_str(), static_cast<DWORD>(Buffer.size()), Buffer.data(), nullptr);
    if (Length == 0) {
      return Fail();
    }
    if (Length < Buffer.size()) {
      Full.assign(Buffer.data(), Length);
      return true;
    }
    Buffer.resize(Length + 1);
  }
}

bool IsDirectoryItself(std::uint32_t Attr) {
  return (Attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsLink(std::uint32_t Attr) {
  return (Attr & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool StillAsScanned(const std::string& Path, const TFileState& Scanned) {
  TFileState Now;
  if (!ReadFileState(Path, Now)) {
    return false;
  }
  return Now == Scanned || Fail(ErrorChangedAfterScan);
}

} // namespace plat::win32
