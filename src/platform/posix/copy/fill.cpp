#include "platform/posix/copy/fill.h"

#include "platform/posix/attributes/attributes.h"
#include "platform/posix/attributes/filesystems.h"
#include "platform/posix/attributes/writeattributes.h"
#include "platform/posix/attributes/xattr.h"
#include "platform/posix/copy/contents.h"

#include <cerrno>
#include <unistd.h>

namespace plat::posix {

namespace {

// How many times a source that keeps changing while it is read is read.
constexpr int FillTries = 3;

// The file system of the directory a copy is made in: learnt from the
// directory itself, which lies on it.
TFileSystem FileSystemOfCopy(TNewFileDir Dir, int To) {
  if (Dir.Device != 0) {
    return FileSystemOf(Dir.Device, Dir.Fd);
  }
  struct stat Made {};
  return fstat(To, &Made) == 0 ? FileSystemOf(Made.st_dev, To) : TFileSystem{};
}

// Carries the stored text of Source (on the device SourceDevice) to the
// copy To where both file systems keep their attributes that way; the
// attribute writes after the copy set the word of one that keeps its own.
// The copy's file system is asked about only when there is a text to carry.
// Stored tells what is known of the stored attributes both files now have.
int CarryStoredText(int Source, dev_t SourceDevice, TNewFileDir Dir, int To, TStored& Stored) {
  Stored = StoredAbsent;
  if (FileSystemOf(SourceDevice, Source).Store != TAttrStore::asStoredText) {
    return 0;
  }
  char Text[256];
  const ssize_t N = GetStoredTextOf(Source, Text, sizeof Text);
  if (N < 0) {
    Stored = NoStoredText(errno) ? StoredAbsent : StoredUnknown;
    return 0;
  }
  if (FileSystemOfCopy(Dir, To).Store != TAttrStore::asStoredText) {
    return 0;
  }
  std::uint32_t Bits = 0;
  Stored = ParseStoredBits(Text, N, Bits) ? StoredAre(Bits) : StoredUnknown;
  if (SetStoredTextOf(To, Text, static_cast<std::size_t>(N)) != 0) {
    if (!StoredTextUnsupported(errno)) {
      return errno;
    }
    Stored = StoredUnknown;
  }
  return 0;
}

// Gives the copy the permission bits Mode. A file system without Unix
// permissions keeps the copy as it made it.
int SetCopyMode(int To, TNewFileDir Dir, mode_t Mode) {
  if (fchmod(To, Mode) == 0) {
    return 0;
  }
  const int Refused = errno;
  return ModeNotKept(Refused, FileSystemOfCopy(Dir, To)) ? 0 : Refused;
}

// Fills Copy with Source's contents, permissions, stored attributes and
// times. Before is the source's state when the copy began. The copy was
// made with the source's permissions where they let the owner write it;
// a read-only source's are given to it only after the stored text, since a
// user attribute needs write permission on the file.
int FillCopy(int Source, TNewFile& Copy, const struct stat& Before, bool MadeWithMode,
             struct stat& Made, TStored& Stored) {
  const int To = Copy.Descriptor();
  const TNewFileDir Dir = Copy.Where();
  const mode_t Mode = Before.st_mode & 0777;
  int Error = CopyContents(Source, To, Before.st_size, static_cast<off_t>(Before.st_blocks) * 512);
  if (Error == 0) {
    Error = CarryStoredText(Source, Before.st_dev, Dir, To, Stored);
  }
  if (Error == 0 && !MadeWithMode) {
    Error = SetCopyMode(To, Dir, Mode);
  }
  if (Error != 0) {
    return Error;
  }
  const timespec Times[2] = {Before.st_atim, Before.st_mtim};
  if (futimens(To, Times) != 0 || fstat(To, &Made) != 0) {
    return errno;
  }
  // The permissions it was made with may have lost bits to the process's
  // mask of permissions; a file system that keeps none shows its own.
  if ((Made.st_mode & 0777) != Mode && FileSystemOfCopy(Dir, To).ModesKept) {
    Error = SetCopyMode(To, Dir, Mode);
    if (Error != 0 || fstat(To, &Made) != 0) {
      return Error != 0 ? Error : errno;
    }
  }
  return 0;
}

} // namespace

bool SameState(const struct stat& A, const struct stat& B) {
  return A.st_size == B.st_size && A.st_mtim.tv_sec == B.st_mtim.tv_sec &&
         A.st_mtim.tv_nsec == B.st_mtim.tv_nsec;
}

int FillOnce(const TFd& Source, TNewFileDir Dir, const struct stat& Before, TNewFileKind Kind,
             TFilled& Out) {
  Out.Copy.emplace(Dir);
  const bool Writable = (Before.st_mode & S_IWUSR) != 0;
  const int Error = Out.Copy->Open(Kind, Writable ? (Before.st_mode & 0777) : 0600);
  if (Error == 0 && Out.Copy->Descriptor() < 0) {
    Out.Copy.reset();
    return EOPNOTSUPP;
  }
  return Error != 0 ? Error
                    : FillCopy(Source.Get(), *Out.Copy, Before, Writable, Out.Made, Out.Stored);
}

int FillWhileStable(const TFd& Source, TNewFileDir Dir, TNewFileKind Kind, struct stat& Before,
                    TFilled& Out) {
  for (int Try = 1;; ++Try) {
    const int Error = FillOnce(Source, Dir, Before, Kind, Out);
    if (Error != 0) {
      return Error;
    }
    struct stat After {};
    if (fstat(Source.Get(), &After) != 0) {
      return errno;
    }
    if (SameState(Before, After)) {
      return 0;
    }
    if (Try == FillTries) {
      return EAGAIN;
    }
    Before = After;
    if (lseek(Source.Get(), 0, SEEK_SET) < 0) {
      return errno;
    }
  }
}

} // namespace plat::posix
