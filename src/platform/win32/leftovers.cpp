/*
 * Tells files that a run left behind from files still in use by opening them without sharing: the
 * open succeeds only when nobody else holds the file. RemoveIfLeftBehind deletes such a file,
 * while LookAtNote reads a rename note, compares it with the entries it names and carries out the
 * steps NoteSteps decides on. The rest reads a file's size, write time and identity through a
 * handle, and deletes through handles the caller has opened.
 */
#include "platform/win32/leftovers.h"

#include "platform/renamenote.h"
#include "platform/rtl.h"
#include "platform/tempname.h"
#include "platform/win32/handle.h"
#include "platform/win32/ntfile.h"
#include "platform/win32/syspath.h"
#include "platform/win32/trees.h"
#include "platform/win32/win32.h"

#include <windows.h>

#include <cstdint>

namespace plat::win32 {

namespace {

// The start of 1970 in FILETIME's count of 100-nanosecond ticks since 1601.
constexpr std::uint64_t UnixEpochAsFileTime = 116444736000000000ULL;

// The most a note holds: two names and two numbers.
constexpr DWORD NoteLimit = 1024;

// One tick past the epoch gives 100 nanoseconds; the subtraction is signed, so times before 1970
// come out negative.
std::int64_t NanosecondsOf(const FILETIME& Time) {
  const std::uint64_t Ticks =
      (static_cast<std::uint64_t>(Time.dwHighDateTime) << 32) | Time.dwLowDateTime;
  return (static_cast<std::int64_t>(Ticks) - static_cast<std::int64_t>(UnixEpochAsFileTime)) * 100;
}

// The inverse of NanosecondsOf, exact for the multiples of 100 that it yields; 250 nanoseconds
// would become 2 ticks.
FILETIME FileTimeOf(std::int64_t Nanoseconds) {
  const auto Ticks = static_cast<std::uint64_t>(Nanoseconds / 100 +
                                                static_cast<std::int64_t>(UnixEpochAsFileTime));
  FILETIME Time;
  Time.dwLowDateTime = static_cast<DWORD>(Ticks);
  Time.dwHighDateTime = static_cast<DWORD>(Ticks >> 32);
  return Time;
}

// Opens the file at Path for what Access asks; with no sharing, only where
// nobody else has it open.
HANDLE OpenFile(const std::string& Path, DWORD Access, bool Shared) {
  std::wstring System;
  if (!SystemPath(Path, System)) {
    return INVALID_HANDLE_VALUE;
  }
  // A link is opened itself, so a deletion or a new time never reaches what it points to.
  return CreateFileW(System.c_str(), Access,
                     Shared ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : 0, nullptr,
                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Has the file open on File go once it is closed, read-only or not.
bool DeleteOnClose(HANDLE File) {
  FILE_BASIC_INFO Basic{};
  // A read-only file refuses to be marked for deletion, so the bit is cleared first. NORMAL is
  // written because attributes of 0 would mean no change. File needs DELETE and
  // FILE_WRITE_ATTRIBUTES access.
  Basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  SetFileInformationByHandle(File, FileBasicInfo, &Basic, sizeof Basic);
  FILE_DISPOSITION_INFO Dispose{};
  Dispose.DeleteFile = TRUE;
  return SetFileInformationByHandle(File, FileDispositionInfo, &Dispose, sizeof Dispose) != FALSE;
}

bool ReadNote(HANDLE File, TRenameNote& Note) {
  // One byte more than the limit is asked for, so that a longer file shows itself: it yields 1025
  // bytes and is refused instead of being parsed cut short.
  std::string Text(NoteLimit + 1, '\0');
  DWORD Got = 0;
  if (!ReadFile(File, Text.data(), NoteLimit + 1, &Got, nullptr) || Got > NoteLimit) {
    return false;
  }
  Text.resize(Got);
  return ParseNote(Text, Note);
}

TNotedEntry EntryNow(const std::string& Path) {
  TNotedEntry Entry;
  WIN32_FILE_ATTRIBUTE_DATA Data{};
  std::wstring System;
  if (SystemPath(Path, System) &&
      GetFileAttributesExW(System.c_str(), GetFileExInfoStandard, &Data)) {
    Entry.Exists = true;
    // These are the bits of the entry itself, so a link to a file does not count as a file.
    Entry.IsFile =
        (Data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    Entry.Size = (static_cast<std::uint64_t>(Data.nFileSizeHigh) << 32) | Data.nFileSizeLow;
    Entry.WriteTimeNs = NanosecondsOf(Data.ftLastWriteTime);
  } else {
    const DWORD Code = GetLastError();
    // What cannot be read is taken to be there, as it may be.
    Entry.Exists = Code != ERROR_FILE_NOT_FOUND && Code != ERROR_PATH_NOT_FOUND;
  }
  return Entry;
}

TNoteSteps StepsNow(const std::string& DirPart, const TRenameNote& Note, bool Ended) {
  // From is read on both sides of To because another run may be renaming at this moment; the two
  // readings of From can then differ, and NoteSteps gets both.
  const TNotedEntry FromBefore = EntryNow(DirPart + Note.From);
  const TNotedEntry To = EntryNow(DirPart + Note.To);
  const TNotedEntry FromAfter = EntryNow(DirPart + Note.From);
  return NoteSteps(Note, FromBefore, To, FromAfter, Ended);
}

// Removes the file at Path, read-only or not; failures are ignored.
void RemoveQuietly(const std::string& Path) {
  HANDLE File = OpenFile(Path, DELETE | FILE_WRITE_ATTRIBUTES, true);
  if (File != INVALID_HANDLE_VALUE) {
    DeleteQuietly(File);
    CloseHandle(File);
  }
}

bool PutTimeBack(const std::string& Path, std::int64_t Nanoseconds) {
  HANDLE File = OpenFile(Path, FILE_WRITE_ATTRIBUTES, true);
  if (File == INVALID_HANDLE_VALUE) {
    return false;
  }
  const FILETIME Time = FileTimeOf(Nanoseconds);
  // Null leaves the creation and access times as they are; only the write time is put back.
  const bool Done = SetFileTime(File, nullptr, nullptr, &Time) != FALSE;
  CloseHandle(File);
  return Done;
}

} // namespace

// The process id keeps running processes apart, and the counter keeps the names within one process
// apart.
std::string OwnTempName(unsigned Counter) {
  // The machine is not told: a listing of this backend asks the file.
  return TempNameText({.Kind = TTempKind::tkCopy,
                       .Pid = static_cast<std::uint32_t>(GetCurrentProcessId()),
                       .Counter = Counter,
                       .Machine = 0});
}

// The open without sharing fails while a copy still holds its file, and that file is then left
// alone. Once open here, no other run can open it before it is gone.
bool RemoveIfLeftBehind(const std::string& Path) {
  HANDLE File = OpenFile(Path, DELETE | FILE_WRITE_ATTRIBUTES, false);
  if (File == INVALID_HANDLE_VALUE) {
    return false;
  }
  const bool Done = DeleteOnClose(File);
  CloseHandle(File);
  return Done;
}

TNoteFound LookAtNote(const std::string& DirPart, const std::string& NoteName, bool MayRemove) {
  TNoteFound Found;
  const std::string Path = DirPart + NoteName;
  // Success means that whoever wrote the note no longer holds it. The handle stays open to the
  // end, so that no second run can settle the same note meanwhile.
  HANDLE File = MayRemove ? OpenFile(Path, GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES, false)
                          : INVALID_HANDLE_VALUE;
  const bool Ended = File != INVALID_HANDLE_VALUE;
  if (!Ended) {
    // The note is still in use or may not be removed: it is read all the same, shared, since it
    // may name an entry to hide.
    File = OpenFile(Path, GENERIC_READ, true);
    if (File == INVALID_HANDLE_VALUE) {
      return Found;
    }
  }
  TRenameNote Note;
  // Can be true only with the unshared handle. A note that cannot be parsed leaves it true, so
  // such a note is removed once its writer is gone.
  bool Settled = Ended;
  if (ReadNote(File, Note)) {
    const TNoteSteps Steps = StepsNow(DirPart, Note, Ended);
    if (Steps.HideTo) {
      Found.HiddenTo = Note.To;
    }
    if (Steps.RemoveTo) {
      RemoveQuietly(DirPart + Note.To);
      // The note stays while the empty file does.
      Settled = EntryNow(DirPart + Note.To).Exists ? false : Settled;
    }
    // TimeBack names the entry only when the time was really written.
    if (Steps.PutTimeBack && PutTimeBack(DirPart + Note.To, Note.WriteTimeNs)) {
      Found.TimeBack = Note.To;
    }
    Settled = Settled && Steps.RemoveNote;
  }
  // The mark needs the DELETE access that only the unshared open asked for; the note goes with the
  // CloseHandle below.
  if (Settled) {
    DeleteOnClose(File);
  }
  CloseHandle(File);
  return Found;
}

bool ReadFileState(const std::wstring& System, TFileState& State) {
  // FILE_FLAG_BACKUP_SEMANTICS lets directories be opened too, which DirIdentity relies on. Links
  // are followed here, unlike in OpenFile.
  const THandle File(CreateFileW(System.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!File.Open()) {
    return Fail();
  }
  return StateOf(File.Get(), State);
}

bool StateOf(HANDLE File, TFileState& State) {
  BY_HANDLE_FILE_INFORMATION Info{};
  if (!GetFileInformationByHandle(File, &Info)) {
    return Fail();
  }
  State.Size = (static_cast<std::uint64_t>(Info.nFileSizeHigh) << 32) | Info.nFileSizeLow;
  State.WriteTimeNs = NanosecondsOf(Info.ftLastWriteTime);
  const std::uint64_t Index =
      (static_cast<std::uint64_t>(Info.nFileIndexHigh) << 32) | Info.nFileIndexLow;
  // A file index is unique only within its volume, so the mixed serial number is folded in to set
  // equal indexes on different volumes apart.
  State.Id = Index ^ rtl::MixBits(Info.dwVolumeSerialNumber);
  return true;
}

// Entry must be open with DELETE and FILE_WRITE_ATTRIBUTES access and stays open; closing it is up
// to the caller. The attributes are reset first, as a read-only file might otherwise refuse to go.
void DeleteQuietly(HANDLE Entry) {
  FILE_BASIC_INFO Basic{};
  Basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  SetFileInformationByHandle(Entry, FileBasicInfo, &Basic, sizeof Basic);
  DeleteOpen(Entry);
}

} // namespace plat::win32
