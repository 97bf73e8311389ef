#include "platform/posix/change/rename.h"

#include "platform/posix/attributes/filesystems.h"
#include "platform/posix/base/fd.h"
#include "platform/posix/change/mounts.h"
#include "platform/posix/copy/renamenotes.h"
#include "platform/posix/text/localtime.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::posix {

namespace {

// 1980-01-01 00:00:00 (as if UTC): the oldest time that FAT, exFAT and the
// packed times the program compares can hold.
constexpr std::int64_t FirstDosTime = 315532800;

// The answers of a file system that keeps no second links to a file (exFAT,
// FAT): one file, one name.
bool NoLinks(int Error) {
  return Error == EPERM || Error == EOPNOTSUPP || Error == ENOTSUP || Error == ENOSYS;
}

bool SameFile(const struct stat& A, const struct stat& B) {
  return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

// Whether the open directories A and B are one, told from what the kernel
// holds of them (a network share is not asked).
bool SameDirectory(int A, int B) {
  if (A == B) {
    return true;
  }
  dev_t DeviceA = 0;
  dev_t DeviceB = 0;
  ino_t InodeA = 0;
  ino_t InodeB = 0;
  return IdentityOf(A, DeviceA, InodeA) == 0 && IdentityOf(B, DeviceB, InodeB) == 0 &&
         DeviceA == DeviceB && InodeA == InodeB;
}

// Whether files of the device Device (0: not known) may have second links
// as far as its answers have shown.
bool MayHaveLinks(dev_t Device) {
  TFileSystem System;
  return !FindFileSystem(Device, System) || System.SecondLinks;
}

// Gives the entry Name of Dir the last-write time of Before. The rename that
// moved the file there is made by then, so a time that cannot be put back
// does not undo it: the file is whole, and a later run sees it as changed.
// The time is written whatever the entry shows, as a FUSE mount may show
// the time it has cached for the file rather than the one on disk, and with
// the access time beside it, as some drivers take both or neither.
void KeepTime(int Dir, const std::string& Name, const struct stat& Before) {
  const timespec Times[2] = {Before.st_atim, Before.st_mtim};
  utimensat(Dir, Name.c_str(), Times, AT_SYMLINK_NOFOLLOW);
}

// Renames a file where the file system has neither the rename that refuses
// to replace nor second links. The new name is first taken by an empty file
// made only if nothing of that name is there (in any letter case, where the
// file system ignores case); the rename then replaces that empty file, and
// only while it is still the one made here. Some drivers give the renamed
// file the time of the rename (the FUSE FAT driver does), so the file's own
// last-write time is put back.
//
// A note of the rename (renamenotes.h) is written first and goes last:
// whatever an end of the process on the way leaves, the empty file is never
// taken for data, and a renamed file gets its own time back. The empty file
// is given the oldest time a file system of this kind can hold as well, so
// that even without its note it never wins against the file it holds the
// name for (it may tie with one as old).
int RenameOverReserved(int FromDir, const std::string& From, int ToDir, const std::string& To) {
  struct stat Before {};
  if (fstatat(FromDir, From.c_str(), &Before, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno;
  }
  const bool OneDir = SameDirectory(FromDir, ToDir);
  TNoteHeld Note(ToDir);
  if (OneDir) {
    const int Error =
        Note.Write({.From = From,
                    .To = To,
                    .Size = static_cast<std::uint64_t>(Before.st_size),
                    .WriteTimeNs = static_cast<std::int64_t>(Before.st_mtim.tv_sec) * 1000000000 +
                                   Before.st_mtim.tv_nsec});
    if (Error != 0) {
      return Error;
    }
  }
  struct stat Mine {};
  {
    TFd Held(openat(ToDir, To.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!Held.IsOpen()) {
      return errno;
    }
    const timespec Oldest = {static_cast<time_t>(FirstDosTime - UtcOffset()), 0};
    const timespec Times[2] = {Oldest, Oldest};
    futimens(Held.Get(), Times);
    if (fstat(Held.Get(), &Mine) != 0) {
      const int Error = errno;
      unlinkat(ToDir, To.c_str(), 0);
      return Error;
    }
  }
  struct stat There {};
  if (fstatat(ToDir, To.c_str(), &There, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(Mine, There)) {
    // Another program has put an entry of its own there meanwhile.
    return EEXIST;
  }
  if (renameat(FromDir, From.c_str(), ToDir, To.c_str()) != 0) {
    const int Error = errno;
    if (fstatat(ToDir, To.c_str(), &There, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(Mine, There)) {
      unlinkat(ToDir, To.c_str(), 0);
    }
    return Error;
  }
  KeepTime(ToDir, To, Before);
  return 0;
}

} // namespace

int RenameNoReplace(int FromDir, const std::string& From, int ToDir, const std::string& To,
                    bool IsDir, dev_t Device) {
  bool Offered = false;
  const int Error = RenameExclusive(FromDir, From, ToDir, To, Device, Offered);
  if (Error != 0 || Offered) {
    return Error;
  }
  // The file system cannot rename that way. A file takes its new name as a
  // second link, which never replaces an entry.
  // A file system that has refused one once is not asked again.
  if (!IsDir) {
    if (!MayHaveLinks(Device)) {
      return RenameOverReserved(FromDir, From, ToDir, To);
    }
    if (linkat(FromDir, From.c_str(), ToDir, To.c_str(), 0) != 0) {
      if (!NoLinks(errno)) {
        return errno;
      }
      NoteNoSecondLinks(Device);
      return RenameOverReserved(FromDir, From, ToDir, To);
    }
    return unlinkat(FromDir, From.c_str(), 0) == 0 ? 0 : errno;
  }
  struct stat St {};
  if (fstatat(ToDir, To.c_str(), &St, AT_SYMLINK_NOFOLLOW) == 0) {
    return EEXIST;
  }
  return renameat(FromDir, From.c_str(), ToDir, To.c_str()) == 0 ? 0 : errno;
}

} // namespace plat::posix
