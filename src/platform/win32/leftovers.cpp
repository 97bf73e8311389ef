#include "platform/win32/leftovers.h"

#include "platform/rtl.h"
#include "platform/win32/win32.h"

#include <windows.h>

#include <atomic>

namespace plat::win32 {

namespace {

constexpr std::string_view Prefix = ".~mv";
constexpr std::string_view Suffix = ".tmp";

std::atomic<bool> RemovalAllowed{false};

std::string Hex(unsigned long Value) {
  std::string Text = rtl::IntToHex(Value, 1);
  for (char& C : Text) {
    if (C >= 'A' && C <= 'F') {
      C = static_cast<char>(C - 'A' + 'a');
    }
  }
  return Text;
}

// A run of lower-case hexadecimal digits without a needless leading zero.
bool ParseHex(std::string_view Text, unsigned long& Value) {
  if (Text.empty() || Text.size() > 8 || (Text.size() > 1 && Text[0] == '0')) {
    return false;
  }
  Value = 0;
  for (const char C : Text) {
    unsigned Digit = 0;
    if (C >= '0' && C <= '9') {
      Digit = static_cast<unsigned>(C - '0');
    } else if (C >= 'a' && C <= 'f') {
      Digit = static_cast<unsigned>(C - 'a' + 10);
    } else {
      return false;
    }
    Value = Value * 16 + Digit;
  }
  return true;
}

constexpr std::uint64_t UnixEpochAsFileTime = 116444736000000000ULL;

} // namespace

std::string CopyTempName(unsigned long Pid, unsigned Counter) {
  return std::string(Prefix) + Hex(Pid) + "-" + Hex(Counter) + std::string(Suffix);
}

bool IsCopyTempName(std::string_view Name, unsigned long& Pid) {
  if (Name.size() <= Prefix.size() + Suffix.size() || Name.substr(0, Prefix.size()) != Prefix ||
      Name.substr(Name.size() - Suffix.size()) != Suffix) {
    return false;
  }
  const std::string_view Middle =
      Name.substr(Prefix.size(), Name.size() - Prefix.size() - Suffix.size());
  const std::size_t Dash = Middle.find('-');
  unsigned long Counter = 0;
  return Dash != std::string_view::npos && ParseHex(Middle.substr(0, Dash), Pid) &&
         ParseHex(Middle.substr(Dash + 1), Counter);
}

bool IsStaleLeftover(unsigned long Pid) {
  if (!RemovalAllowed.load()) {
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

void ForgetLeftoverRemoval() {
  RemovalAllowed.store(false);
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

namespace plat {

void SetLeftoverRemoval(bool Remove) {
  win32::RemovalAllowed.store(Remove);
}

} // namespace plat
