// An entry's bits come from the file system's own word where it keeps one,
// else from the owner write bit and the stored text; a link shows what it
// points to, and holds none of the bits itself.

#include "platform/posix/attributes/readattributes.h"

#include "platform/posix/attributes/attributes.h"
#include "platform/posix/attributes/fatword.h"
#include "platform/posix/attributes/filesystems.h"
#include "platform/posix/attributes/mountroot.h"
#include "platform/posix/attributes/ntfsword.h"
#include "platform/posix/attributes/unwritable.h"
#include "platform/posix/attributes/xattr.h"
#include "platform/posix/base/fd.h"
#include "platform/posix/change/scanned.h"
#include "platform/posix/text/localtime.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace plat::posix {

namespace {

std::uint32_t SizeLow32(off_t Size) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(Size) & 0xFFFFFFFFu);
}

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

bool OnReadOnlyMount(int Fd) {
  struct statvfs Vfs {};
  return fstatvfs(Fd, &Vfs) == 0 && (Vfs.f_flag & ST_RDONLY) != 0;
}

int ReadEntry(int DirFd, const std::string& HostDir, const char* Name, TEntryInfo& Info,
              bool ReadOnly) {
  Info = TEntryInfo{};
  struct stat St {};
  int MountRoot = -1;
  if (const int Error = EntryStatus(DirFd, Name, St, MountRoot); Error != 0) {
    return Error == ENOENT ? 0 : Error;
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
  if (!IsDir && St.st_size == 0 && !System.VolumeLabel.empty() && System.VolumeLabel == Name &&
      IsMountRootDir(DirFd)) {
    return 0; // a volume label, listed by its driver as a file: never data
  }
  // Nothing can be written to a read-only file system, so nothing there
  // waits to be archived; nor in a file this process may not write.
  const bool Unwritten =
      ReadOnly || (System.Store == TAttrStore::asStoredText && MayNotWrite(DirFd, Name, St));
  std::uint32_t Bits = IsDir || Unwritten ? 0 : faArchive;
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
  if (Unwritten) {
    Bits &= ~faArchive;
  }
  Info.Listed = true;
  Info.Attr = Bits | (IsDir ? faDirectory : 0);
  if (IsDir && IsMountRoot(DirFd, Name, St, MountRoot)) {
    Info.Attr |= faMountRoot;
  }
  Info.Kept = KeptBits(System, !IsDir, St.st_size);
  Info.Time = PackDosTime(St.st_mtim);
  Info.Size = IsDir ? 0 : SizeLow32(St.st_size);
  if (!IsDir) {
    Info.State = FileStateOf(St);
  } else {
    // Of a directory, only which one it is (DirIdentity).
    Info.State.Id = FileStateOf(St).Id;
  }
  return 0;
}

} // namespace plat::posix
