#include "platform/win32/leftovers.h"

#include "platform/leftovers.h"
#include "platform/rtl.h"
#include "platform/tempname.h"
#include "platform/win32/win32.h"

#include <windows.h>

#include <cstdint>

namespace plat::win32 {

namespace {

constexpr std::uint64_t UnixEpochAsFileTime = 116444736000000000ULL;

} // namespace

std::string CopyTempName(unsigned long Pid, unsigned Counter) {
  return plat::CopyTempName(static_cast<std::uint32_t>(Pid), Counter);
}

bool IsCopyTempName(std::string_view Name, unsigned long& Pid) {
  std::uint32_t Number = 0;
  if (!plat::IsCopyTempName(Name, Number)) {
    return false;
  }
  Pid = Number;
  return true;
}

bool IsStaleLeftover(unsigned long Pid) {
  if (!LeftoverRemovalAllowed()) {
    return false;
  }
  if (Pid == GetCurrentProcessId()) {
    return false;
  }
  HANDLE Process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, Pid);
  if (Process == nullptr) {
    // No such process; one that runs but may not be asked about is left
    // alone.
    return GetLastError() == ERROR_INVALID_PARAMETER;
  }
  DWORD Code = 0;
  const bool Ended = GetExitCodeProcess(Process, &Code) && Code != STILL_ACTIVE;
  CloseHandle(Process);
  return Ended;
}

bool ReadFileState(const std::string& Path, TFileState& State) {
  HANDLE File = CreateFileA(Path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (File == INVALID_HANDLE_VALUE) {
    return Fail();
  }
  BY_HANDLE_FILE_INFORMATION Info{};
  const bool Ok = GetFileInformationByHandle(File, &Info) != FALSE;
  if (!Ok) {
    Fail();
  }
  CloseHandle(File);
  if (!Ok) {
    return false;
  }
  const std::uint64_t Write =
      (static_cast<std::uint64_t>(Info.ftLastWriteTime.dwHighDateTime) << 32) |
      Info.ftLastWriteTime.dwLowDateTime;
  State.Size = (static_cast<std::uint64_t>(Info.nFileSizeHigh) << 32) | Info.nFileSizeLow;
  State.WriteTimeNs =
      (static_cast<std::int64_t>(Write) - static_cast<std::int64_t>(UnixEpochAsFileTime)) * 100;
  const std::uint64_t Index =
      (static_cast<std::uint64_t>(Info.nFileIndexHigh) << 32) | Info.nFileIndexLow;
  State.Id = Index ^ rtl::MixBits(Info.dwVolumeSerialNumber);
  return true;
}

void RemoveQuietly(const std::string& Path) {
  SetFileAttributesA(Path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(Path.c_str());
}

} // namespace plat::win32
