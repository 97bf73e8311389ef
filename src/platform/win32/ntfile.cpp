#include "platform/win32/ntfile.h"

#include <vector>

// The system's native listing call, which the headers of the toolchain do
// not declare.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE File, HANDLE Event, PIO_APC_ROUTINE Apc,
                                               PVOID ApcContext, PIO_STATUS_BLOCK Io, PVOID Buffer,
                                               ULONG Length, FILE_INFORMATION_CLASS Class,
                                               BOOLEAN ReturnSingleEntry, PUNICODE_STRING Name,
                                               BOOLEAN RestartScan);

namespace plat::win32 {

namespace {

// The class of FILE_DISPOSITION_INFO_EX, which the system's headers name
// only for later targets.
constexpr auto DispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

DWORD ErrorOf(NTSTATUS Status) {
  return Status >= 0 ? 0 : RtlNtStatusToDosError(Status);
}

UNICODE_STRING Counted(std::wstring_view Text) {
  UNICODE_STRING Result;
  Result.Buffer = const_cast<wchar_t*>(Text.data());
  Result.Length = static_cast<USHORT>(Text.size() * sizeof(wchar_t));
  Result.MaximumLength = Result.Length;
  return Result;
}

// The errors of a file system or a system that does not know a class of the
// native call.
bool Unsupported(DWORD Error) {
  return Error == ERROR_INVALID_PARAMETER || Error == ERROR_INVALID_FUNCTION ||
         Error == ERROR_NOT_SUPPORTED;
}

} // namespace

DWORD OpenIn(HANDLE Dir, std::wstring_view Name, const TOpenAs& As, THandle& Entry) {
  // No file system of Windows holds a longer name; the system's path calls
  // refuse one as too long.
  if (Name.size() > 255) {
    return ERROR_FILENAME_EXCED_RANGE;
  }
  UNICODE_STRING Text = Counted(Name);
  OBJECT_ATTRIBUTES Attributes;
  InitializeObjectAttributes(&Attributes, &Text, OBJ_CASE_INSENSITIVE, Dir, nullptr);
  IO_STATUS_BLOCK Io{};
  HANDLE Opened = nullptr;
  const NTSTATUS Status = NtCreateFile(
      &Opened, As.Access | SYNCHRONIZE, &Attributes, &Io, nullptr, FILE_ATTRIBUTE_NORMAL, As.Share,
      As.Disposition, As.Options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT,
      nullptr, 0);
  if (Status < 0) {
    return ErrorOf(Status);
  }
  Entry = THandle(Opened);
  return 0;
}

DWORD ListedIn(HANDLE Dir, std::wstring_view Name, TListedAs& Listed) {
  // A handle of its own for the listing: a directory's handle keeps the
  // first name it was asked for as its pattern.
  TOpenAs As;
  As.Access = FILE_LIST_DIRECTORY;
  As.Options = FILE_DIRECTORY_FILE;
  THandle Lister;
  if (const DWORD Error = OpenIn(Dir, L"", As, Lister); Error != 0) {
    return Error;
  }
  // Room for one entry of the longest name.
  std::vector<unsigned char> Buffer(sizeof(FILE_ID_BOTH_DIR_INFORMATION) + 256 * sizeof(wchar_t));
  UNICODE_STRING Pattern = Counted(Name);
  IO_STATUS_BLOCK Io{};
  const NTSTATUS Status = NtQueryDirectoryFile(
      Lister.Get(), nullptr, nullptr, nullptr, &Io, Buffer.data(),
      static_cast<ULONG>(Buffer.size()), FileIdBothDirectoryInformation, TRUE, &Pattern, TRUE);
  if (Status < 0) {
    const DWORD Error = ErrorOf(Status);
    return Error == ERROR_NO_MORE_FILES ? ERROR_FILE_NOT_FOUND : Error;
  }
  const auto* Info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFORMATION*>(Buffer.data());
  Listed.Attr = Info->FileAttributes;
  Listed.Id = static_cast<std::uint64_t>(Info->FileId.QuadPart);
  return 0;
}

DWORD RenameInto(HANDLE Entry, HANDLE Dir, std::wstring_view Name, bool Replace) {
  const std::size_t Bytes = Name.size() * sizeof(wchar_t);
  std::vector<unsigned char> Buffer(sizeof(FILE_RENAME_INFORMATION) + Bytes);
  auto* Info = reinterpret_cast<FILE_RENAME_INFORMATION*>(Buffer.data());
  Info->ReplaceIfExists = Replace ? TRUE : FALSE;
  Info->RootDirectory = Dir;
  Info->FileNameLength = static_cast<ULONG>(Bytes);
  Name.copy(Info->FileName, Name.size());
  IO_STATUS_BLOCK Io{};
  return ErrorOf(NtSetInformationFile(Entry, &Io, Info, static_cast<ULONG>(Buffer.size()),
                                      FileRenameInformation));
}

DWORD DeleteOpen(HANDLE Entry) {
  // The name goes at once, as the system's own deletion does it where the
  // file system can.
  FILE_DISPOSITION_INFO_EX Posix{FILE_DISPOSITION_FLAG_DELETE |
                                 FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
  if (SetFileInformationByHandle(Entry, DispositionInfoEx, &Posix, sizeof Posix)) {
    return 0;
  }
  const DWORD Error = GetLastError();
  if (!Unsupported(Error)) {
    return Error;
  }
  FILE_DISPOSITION_INFO Classic{TRUE};
  return SetFileInformationByHandle(Entry, FileDispositionInfo, &Classic, sizeof Classic)
             ? 0
             : GetLastError();
}

} // namespace plat::win32
