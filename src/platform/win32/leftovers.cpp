#include "platform/win32/leftovers.h"

#include "platform/rtl.h"
#include "platform/tempname.h"
#include "platform/win32/win32.h"

#include <windows.h>

#include <cstdint>

namespace plat::win32 {

namespace {

constexpr std::uint64_t UnixEpochAsFileTime = 116444736000000000ULL;

std::int64_t NanosecondsOf(const FILETIME& Time) {
  const std::uint64_t Ticks =
      (static_cast<std::uint64_t>(Time.dwHighDateTime) << 32) | Time.dwLowDateTime;
  return (static_cast<std::int64_t>(Ticks) - static_cast<std::int64_t>(UnixEpochAsFileTime)) * 100;
}

// Opens the file at Path for what Access asks; with no sharing, only where
// nobody else has it open.
HANDLE OpenFile(const std::string& Path, DWORD Access, bool Shared) {
  return CreateFileA(Path.c_str(), Access,
                     Shared ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : 0, nullptr,
                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Has the file open on File go once it is closed, read-only or not.
bool DeleteOnClose(HANDLE File) {
  FILE_BASIC_INFO Basic{};
  Basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  SetFileInformationByHandle(File, FileBasicInfo, &Basic, sizeof Basic);
  FILE_DISPOSITION_INFO Dispose{};
  Dispose.DeleteFile = TRUE;
  return SetFileInformationByHandle(File, FileDispositionInfo, &Dispose, sizeof Dispose) != FALSE;
}

} // namespace

std::string OwnTempName(unsigned Counter) {
  // The machine is not told: a listing of this backend asks the file.
  return TempNameText({.Kind = TTempKind::tkCopy,
                       .Pid = static_cast<std::uint32_t>(GetCurrentProcessId()),
                       .Counter = Counter,
                       .Machine = 0});
}

bool RemoveIfLeftBehind(const std::string& Path) {
  HANDLE File = OpenFile(Path, DELETE | FILE_WRITE_ATTRIBUTES, false);
  if (File == INVALID_HANDLE_VALUE) {
    return false;
  }
  const bool Done = DeleteOnClose(File);
  CloseHandle(File);
  return Done;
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
  State.Size = (static_cast<std::uint64_t>(Info.nFileSizeHigh) << 32) | Info.nFileSizeLow;
  State.WriteTimeNs = NanosecondsOf(Info.ftLastWriteTime);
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
