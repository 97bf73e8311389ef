// The bits are written through the target (attrtarget.h), which reaches the
// entry on its descriptor or by its name. A write that the file system
// shows it cannot hold is noted for its device (filesystems.h), so that a
// listing then reports the bit as one the entry cannot hold.

#include "platform/posix/attributes/writeattributes.h"

#include "platform/platform.h"
#include "platform/posix/attributes/fatword.h"
#include "platform/posix/attributes/filesystems.h"
#include "platform/posix/attributes/ntfsword.h"
#include "platform/posix/attributes/unwritable.h"
#include "platform/posix/attributes/xattr.h"
#include "platform/posix/base/fd.h"
#include "platform/posix/base/fdpath.h"

#include <cerrno>

namespace plat::posix {

bool ModeNotKept(int Error, const TFileSystem& System) {
  if (Error == ENOSYS || Error == EOPNOTSUPP || Error == ENOTSUP) {
    return true;
  }
  // FAT and exFAT drivers refuse a mode they cannot hold; on a file system
  // that keeps permissions the same refusal means the change is forbidden.
  return Error == EPERM && !System.ModesKept;
}

std::uint32_t WordWith(std::uint32_t Word, std::uint32_t Attr) {
  return (Word & ~faSettable) | (Attr & faSettable);
}

namespace {

// Sets the permission bits of the entry, of the file system System;
// succeeds without setting them where the file system keeps none.
// A write that succeeds but leaves the bits as they were shows a file system
// that keeps none.
int SetMode(const TAttrTarget& Target, const TFileSystem& System, const struct stat& St,
            mode_t Mode) {
  if (Target.ChangeMode(Mode) != 0) {
    return ModeNotKept(errno, System) ? 0 : errno;
  }
  struct stat After {};
  if (Target.ReadStatus(After) == 0 && (After.st_mode & 07777) != Mode) {
    NoteModesNotKept(St.st_dev);
  }
  return 0;
}

// Reads the stored bits. A text that cannot be read, or read as one, counts
// as none (as it does where none can be kept): the write makes it anew.
TStored ReadStoredBits(const TAttrTarget& Target, const TFileSystem& System, dev_t Device) {
  if (!System.TextsKept) {
    return StoredAbsent;
  }
  char Buffer[256];
  const ssize_t N = Target.ReadStoredText(Buffer, sizeof Buffer);
  if (N < 0) {
    if (StoredTextUnsupported(errno)) {
      NoteNoStoredTexts(Device);
    }
    return StoredAbsent;
  }
  std::uint32_t Bits = 0;
  return ParseStoredBits(Buffer, N, Bits) ? StoredAre(Bits) : StoredAbsent;
}

// Writes the stored bits; succeeds without writing where the file system
// keeps no stored texts. Returns 0 or an errno value.
int WriteStoredBits(const TAttrTarget& Target, const TFileSystem& System, dev_t Device,
                    std::uint32_t Bits) {
  if (!System.TextsKept) {
    return 0;
  }
  const std::string Text = StoredText(Bits);
  if (Target.WriteStoredText(Text.data(), Text.size()) != 0) {
    if (StoredTextUnsupported(errno)) {
      NoteNoStoredTexts(Device);
      return 0;
    }
    return errno;
  }
  return 0;
}

int WriteAttributesOf(const TAttrTarget& Target, const TFileSystem& System, const struct stat& St,
                      mode_t Wanted, std::uint32_t Attr, TStored Stored) {
  const mode_t Mode = St.st_mode & 07777;
  if (Stored.Kind == TStoredKind::skBits && Stored.Bits == (Attr & StoredBits)) {
    return Wanted != Mode ? SetMode(Target, System, St, Wanted) : 0;
  }
  // Writing the extended attribute needs write permission: make the entry
  // writable first, take the write bit away last.
  if ((Mode & S_IWUSR) == 0) {
    const int Error = SetMode(Target, System, St, Mode | S_IWUSR);
    if (Error != 0) {
      return Error;
    }
  }
  const int Error = WriteStoredBits(Target, System, St.st_dev, Attr);
  if (Error != 0) {
    if ((Mode & S_IWUSR) == 0) {
      SetMode(Target, System, St, Mode);
    }
    return Error;
  }
  return Wanted != (Mode | S_IWUSR) ? SetMode(Target, System, St, Wanted) : 0;
}

// Gives the file system's own word the bits of Attr, leaving its other bits
// as they are; nothing is written when they are already right.
int WriteNativeWord(const TAttrTarget& Target, const TFileSystem& System, const struct stat& St,
                    std::uint32_t Attr) {
  // A bit the entry cannot hold stays as it is.
  const std::uint32_t NotKept = faSettable & ~KeptBits(System, S_ISREG(St.st_mode), St.st_size);
  std::uint32_t Word = 0;
  if (System.Store == TAttrStore::asNtfsWord) {
    int Error = Target.ReadNtfsWord(Word);
    const std::uint32_t New = WordWith(Word, (Attr & ~NotKept) | (Word & NotKept));
    if (Error == 0 && New != Word) {
      Error = Target.WriteNtfsWord(New);
    }
    return Error;
  }
  // The FAT driver's requests take a descriptor open on the entry itself.
  TFd Opened;
  const int Fd = Target.RequestFd(Opened);
  if (Fd < 0) {
    return errno;
  }
  int Error = GetFatWord(Fd, Word);
  if (Error == 0 && WordWith(Word, Attr) != Word) {
    Error = SetFatWord(Fd, WordWith(Word, Attr));
  }
  return Error;
}

// The permission bits that the attribute bits Attr give an entry whose
// bits are Mode: the owner write bit says whether it is read-only.
mode_t WantedMode(mode_t Mode, std::uint32_t Attr) {
  return (Attr & faReadOnly) != 0 ? (Mode & ~static_cast<mode_t>(S_IWUSR)) : (Mode | S_IWUSR);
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

int WriteAttributes(const TAttrTarget& Target, const struct stat& St, std::uint32_t Attr,
                    TStored Known) {
  const TFileSystem System = FileSystemOf(St.st_dev, Target.Descriptor());
  if (System.Store != TAttrStore::asStoredText) {
    return WriteNativeWord(Target, System, St, Attr);
  }
  const mode_t Mode = St.st_mode & 07777;
  const mode_t Wanted = WantedMode(Mode, Attr);
  // Reading is much cheaper than writing: leave what is already right.
  const TStored Stored =
      Known.Kind == TStoredKind::skUnknown ? ReadStoredBits(Target, System, St.st_dev) : Known;
  const int Error = WriteAttributesOf(Target, System, St, Wanted, Attr, Stored);
  // A file system mounted read-only refuses every write, and so does a file
  // this process may not write (unwritable.h); an entry there reads without
  // the archive bit, so it already is as asked when its other stored bits
  // (none, without a stored text) and read-only are.
  const bool Refused = Error == EROFS || ((Error == EACCES || Error == EPERM) &&
                                          MayNotWriteOpen(Target.Descriptor(), St));
  const std::uint32_t Shown = Stored.Kind == TStoredKind::skBits ? Stored.Bits & ~faArchive : 0;
  if (Refused && Shown == (Attr & StoredBits) && Wanted == Mode) {
    return 0;
  }
  return Error;
}

bool AttributesAlreadyAre(const struct stat& St, std::uint32_t Attr, TStored Stored) {
  TFileSystem System;
  if (!S_ISREG(St.st_mode) || !FindFileSystem(St.st_dev, System) ||
      System.Store != TAttrStore::asStoredText) {
    return false;
  }
  const mode_t Mode = St.st_mode & 07777;
  if (WantedMode(Mode, Attr) != Mode) {
    return false;
  }
  // As WriteAttributesOf decides: bits stored as asked, or none kept on a
  // file the owner may write (one that is not is made writable first).
  if (Stored.Kind == TStoredKind::skBits) {
    return Stored.Bits == (Attr & StoredBits);
  }
  return !System.TextsKept && (Mode & S_IWUSR) != 0;
}

} // namespace plat::posix
