#include "platform/posix/attributes/attributes.h"

#include "platform/platform.h"
#include "platform/posix/attributes/fatword.h"
#include "platform/posix/attributes/filesystems.h"
#include "platform/posix/attributes/ntfsword.h"
#include "platform/posix/attributes/xattr.h"
#include "platform/posix/base/fdpath.h"
#include "platform/posix/change/scanned.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace plat::posix {

namespace {

std::string StoredText(std::uint32_t Bits) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "0x%x", Bits & StoredBits);
  return Text;
}

std::uint32_t SizeLow32(off_t Size) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(Size) & 0xFFFFFFFFu);
}

} // namespace

bool ModeNotKept(int Error, uid_t Owner) {
  if (Error == ENOSYS || Error == EOPNOTSUPP || Error == ENOTSUP) {
    return true;
  }
  // The owner, and the superuser, may change any permission the file
  // system keeps: a refusal to them is the file system's.
  return Error == EPERM && (Owner == geteuid() || geteuid() == 0);
}

std::uint32_t WordWith(std::uint32_t Word, std::uint32_t Attr) {
  return (Word & ~faSettable) | (Attr & faSettable);
}

bool ParseStoredBits(const char* Text, ssize_t Length, std::uint32_t& Bits) {
  std::string Value(Text, static_cast<std::size_t>(Length));
  const std::size_t Nul = Value.find('\0');
  if (Nul != std::string::npos) {
    Value.resize(Nul);
  }
  if (Value.size() < 3 || Value[0] != '0' || (Value[1] != 'x' && Value[1] != 'X')) {
    return false;
  }
  char* End = nullptr;
  const unsigned long Parsed = std::strtoul(Value.c_str() + 2, &End, 16);
  if (End == Value.c_str() + 2) {
    return false;
  }
  Bits = static_cast<std::uint32_t>(Parsed) & StoredBits;
  return true;
}

bool OnReadOnlyMount(int Fd) {
  struct statvfs Vfs {};
  return fstatvfs(Fd, &Vfs) == 0 && (Vfs.f_flag & ST_RDONLY) != 0;
}

namespace {

// The bits of a file system's own word for the entry Name of DirFd; false
// when it cannot be read.
bool ReadNativeBits(const TFileSystem& System, int DirFd, const std::string& HostDir,
                    const char* Name, std::uint32_t& Bits) {
  std::uint32_t Word = 0;
  if (System.Store == TAttrStore::asNtfsWord) {
    if (GetNtfsWordAt(DirFd, HostDir, Name, Word) != 0) {
      return false;
    }
  } else {
    const TFd Fd(openat(DirFd, Name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!Fd.IsOpen() || GetFatWord(Fd.Get(), Word) != 0) {
      return false;
    }
  }
  Bits = Word & faSettable;
  return true;
}

} // namespace

int ReadEntry(int DirFd, const std::string& HostDir, const char* Name, TEntryInfo& Info,
              bool ReadOnly) {
  Info = TEntryInfo{};
  struct stat St {};
  if (fstatat(DirFd, Name, &St, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? 0 : errno;
  }
  const bool IsLink = S_ISLNK(St.st_mode);
  if (IsLink) {
    struct stat Target {};
    if (fstatat(DirFd, Name, &Target, 0) != 0) {
      // A dangling link (or a loop of links) is not shown.
      return (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) ? 0 : errno;
    }
    // A link is never written through: it holds none of the bits.
    Info.Kept = 0;
    if (S_ISDIR(Target.st_mode)) {
      // Shown as a directory that is never descended into.
      Info.Listed = true;
      Info.Attr = faDirectory | faReparsePoint;
      Info.Time = PackDosTime(St.st_mtim);
      return 0;
    }
    if (!S_ISREG(Target.st_mode)) {
      return 0;
    }
    // A link to a file stands for the file's contents; it keeps no
    // attributes of its own.
    Info.Listed = true;
    Info.Attr = (Target.st_mode & S_IWUSR) != 0 ? 0 : faReadOnly;
    Info.Time = PackDosTime(Target.st_mtim);
    Info.Size = SizeLow32(Target.st_size);
    Info.State = FileStateOf(Target);
    return 0;
  }
  const bool IsDir = S_ISDIR(St.st_mode);
  if (!IsDir && !S_ISREG(St.st_mode)) {
    return 0; // devices, pipes and sockets are not synchronised
  }
  TFileSystem System = FileSystemAt(DirFd, Name, St.st_dev);
  // Nothing can be written to a read-only file system, so nothing there
  // waits to be archived.
  std::uint32_t Bits = IsDir || ReadOnly ? 0 : faArchive;
  std::uint32_t Native = 0;
  if (System.Store != TAttrStore::asStoredText &&
      ReadNativeBits(System, DirFd, HostDir, Name, Native)) {
    Bits = Native;
  } else {
    if (System.Store == TAttrStore::asStoredText && System.TextsKept) {
      char Buffer[256];
      const ssize_t N = GetStoredTextAt(DirFd, HostDir, Name, Buffer, sizeof Buffer);
      if (N >= 0) {
        ParseStoredBits(Buffer, N, Bits);
      } else if (StoredTextUnsupported(errno)) {
        NoteNoStoredTexts(St.st_dev);
        System.TextsKept = false;
      }
    }
    Bits |= (St.st_mode & S_IWUSR) != 0 ? 0 : faReadOnly;
  }
  if (ReadOnly) {
    Bits &= ~faArchive;
  }
  Info.Listed = true;
  Info.Attr = Bits | (IsDir ? faDirectory : 0);
  Info.Kept = KeptBits(System, !IsDir, St.st_size);
  Info.Time = PackDosTime(St.st_mtim);
  Info.Size = IsDir ? 0 : SizeLow32(St.st_size);
  if (!IsDir) {
    Info.State = FileStateOf(St);
  }
  return 0;
}

namespace {

// Sets the permission bits of the entry owned by Owner; succeeds without
// setting them where the file system keeps none.
// A write that succeeds but leaves the bits as they were shows a file system
// that keeps none.
int SetMode(const TAttrTarget& Target, const struct stat& St, mode_t Mode) {
  const std::string ByName = Target.ByName ? FdPath(Target.Fd) : std::string();
  const int Result = Target.ByName ? chmod(ByName.c_str(), Mode) : fchmod(Target.Fd, Mode);
  if (Result != 0) {
    return ModeNotKept(errno, St.st_uid) ? 0 : errno;
  }
  struct stat After {};
  const int Read = Target.ByName ? stat(ByName.c_str(), &After) : fstat(Target.Fd, &After);
  if (Read == 0 && (After.st_mode & 07777) != Mode) {
    NoteModesNotKept(St.st_dev);
  }
  return 0;
}

// Reads the stored bits; false when there are none (or none can be kept).
bool ReadStoredBits(const TAttrTarget& Target, const TFileSystem& System, dev_t Device,
                    std::uint32_t& Bits) {
  if (!System.TextsKept) {
    return false;
  }
  char Buffer[256];
  const ssize_t N = Target.ByName ? GetStoredText(FdPath(Target.Fd), Buffer, sizeof Buffer, true)
                                  : GetStoredTextOf(Target.Fd, Buffer, sizeof Buffer);
  if (N < 0) {
    if (StoredTextUnsupported(errno)) {
      NoteNoStoredTexts(Device);
    }
    return false;
  }
  return ParseStoredBits(Buffer, N, Bits);
}

// Writes the stored bits; succeeds without writing where the file system
// keeps no stored texts. Returns 0 or an errno value.
int WriteStoredBits(const TAttrTarget& Target, const TFileSystem& System, dev_t Device,
                    std::uint32_t Bits) {
  if (!System.TextsKept) {
    return 0;
  }
  const std::string Text = StoredText(Bits);
  const int Result = Target.ByName
                         ? SetStoredText(FdPath(Target.Fd), Text.data(), Text.size(), true)
                         : SetStoredTextOf(Target.Fd, Text.data(), Text.size());
  if (Result != 0) {
    if (StoredTextUnsupported(errno)) {
      NoteNoStoredTexts(Device);
      return 0;
    }
    return errno;
  }
  return 0;
}

} // namespace

bool IsReadOnlyFile(int Dir, const std::string& Name, const struct stat& St) {
  if (!S_ISREG(St.st_mode)) {
    return false;
  }
  // NTFS drivers keep read-only in the word alone; FAT drivers show it in
  // the permission bits as well.
  const TFileSystem System = FileSystemAt(Dir, Name.c_str(), St.st_dev);
  std::uint32_t Word = 0;
  if (System.Store == TAttrStore::asNtfsWord &&
      GetNtfsWordAt(Dir, FdPath(Dir), Name.c_str(), Word) == 0) {
    return (Word & faReadOnly) != 0;
  }
  return (St.st_mode & S_IWUSR) == 0;
}

int OpenAttrTarget(int Dir, const std::string& Name, TFd& Fd, TAttrTarget& Target, bool& Linked,
                   struct stat& St) {
  Linked = false;
  // Reading opens no device or pipe and never waits on one.
  Fd.Reset(openat(Dir, Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  Target = TAttrTarget{};
  if (!Fd.IsOpen() && errno == EACCES) {
    Fd.Reset(openat(Dir, Name.c_str(), OpenPathOnly | O_NOFOLLOW | O_CLOEXEC));
    Target.ByName = true;
  }
  if (!Fd.IsOpen()) {
    if (errno == ELOOP) {
      Linked = true;
      return 0;
    }
    return errno;
  }
  if (fstat(Fd.Get(), &St) != 0) {
    return errno;
  }
  if (S_ISLNK(St.st_mode)) {
    Linked = true;
    Fd.Reset();
    return 0;
  }
  Target.Fd = Fd.Get();
  return 0;
}

namespace {

int WriteAttributesOf(const TAttrTarget& Target, const TFileSystem& System, const struct stat& St,
                      mode_t Wanted, std::uint32_t Attr, bool Present, std::uint32_t Stored) {
  const mode_t Mode = St.st_mode & 07777;
  if (Present && Stored == (Attr & StoredBits)) {
    return Wanted != Mode ? SetMode(Target, St, Wanted) : 0;
  }
  // Writing the extended attribute needs write permission: make the entry
  // writable first, take the write bit away last.
  if ((Mode & S_IWUSR) == 0) {
    const int Error = SetMode(Target, St, Mode | S_IWUSR);
    if (Error != 0) {
      return Error;
    }
  }
  const int Error = WriteStoredBits(Target, System, St.st_dev, Attr);
  if (Error != 0) {
    if ((Mode & S_IWUSR) == 0) {
      SetMode(Target, St, Mode);
    }
    return Error;
  }
  return Wanted != (Mode | S_IWUSR) ? SetMode(Target, St, Wanted) : 0;
}

// Gives the file system's own word the bits of Attr, leaving its other bits
// as they are; nothing is written when they are already right.
int WriteNativeWord(const TAttrTarget& Target, const TFileSystem& System, const struct stat& St,
                    std::uint32_t Attr) {
  // A bit the entry cannot hold stays as it is.
  const std::uint32_t NotKept = faSettable & ~KeptBits(System, S_ISREG(St.st_mode), St.st_size);
  std::uint32_t Word = 0;
  if (System.Store == TAttrStore::asNtfsWord) {
    const std::string ByName = Target.ByName ? FdPath(Target.Fd) : std::string();
    int Error = Target.ByName ? GetNtfsWord(ByName, Word) : GetNtfsWordOf(Target.Fd, Word);
    const std::uint32_t New = WordWith(Word, (Attr & ~NotKept) | (Word & NotKept));
    if (Error == 0 && New != Word) {
      Error = Target.ByName ? SetNtfsWord(ByName, New) : SetNtfsWordOf(Target.Fd, New);
    }
    return Error;
  }
  // The driver's requests take a descriptor open on the entry itself.
  TFd Opened;
  int Fd = Target.Fd;
  if (Target.ByName) {
    Opened.Reset(open(FdPath(Target.Fd).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!Opened.IsOpen()) {
      return errno;
    }
    Fd = Opened.Get();
  }
  int Error = GetFatWord(Fd, Word);
  if (Error == 0 && WordWith(Word, Attr) != Word) {
    Error = SetFatWord(Fd, WordWith(Word, Attr));
  }
  return Error;
}

} // namespace

int WriteAttributes(const TAttrTarget& Target, const struct stat& St, std::uint32_t Attr,
                    int Known) {
  const TFileSystem System = FileSystemOf(St.st_dev, Target.Fd);
  if (System.Store != TAttrStore::asStoredText) {
    return WriteNativeWord(Target, System, St, Attr);
  }
  const mode_t Mode = St.st_mode & 07777;
  const mode_t Wanted =
      (Attr & faReadOnly) != 0 ? (Mode & ~static_cast<mode_t>(S_IWUSR)) : (Mode | S_IWUSR);
  // Reading is much cheaper than writing: leave what is already right.
  std::uint32_t Stored = 0;
  const bool Present = Known == StoredUnknown ? ReadStoredBits(Target, System, St.st_dev, Stored)
                                              : Known != StoredAbsent;
  if (Known >= 0) {
    Stored = static_cast<std::uint32_t>(Known);
  }
  const int Error = WriteAttributesOf(Target, System, St, Wanted, Attr, Present, Stored);
  // A file system mounted read-only refuses every write; an entry there
  // reads without the archive bit, so it already is as asked when its other
  // stored bits (none, without a stored text) and read-only are.
  const std::uint32_t Shown = Present ? Stored & ~faArchive : 0;
  if (Error == EROFS && Shown == (Attr & StoredBits) && Wanted == Mode) {
    return 0;
  }
  return Error;
}

} // namespace plat::posix
