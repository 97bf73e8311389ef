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

// Carries the stored text of Source (on the device SourceDevice) to the
// copy To where both file systems keep their attributes that way; the
// attribute writes after the copy set the word of one that keeps its own.
// The copy's file system is asked about only when there is a text to carry.
// Stored tells what is known of the stored attributes both files now have.
int CarryStoredText(int Source, dev_t SourceDevice, int To, TStored& Stored) {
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
  struct stat Made {};
  if (fstat(To, &Made) != 0) {
    return errno;
  }
  if (FileSystemOf(Made.st_dev, To).Store != TAttrStore::asStoredText) {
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

// Fills Copy with Source's contents, permissions, stored attributes and
// times. Before is the source's state when the copy began; Stored tells
// what is known of the stored attributes both files now have.
int FillCopy(int Source, TNewFile& Copy, const struct stat& Before, TStored& Stored) {
  const int To = Copy.Descriptor();
  int Error = CopyContents(Source, To, Before.st_size, static_cast<off_t>(Before.st_blocks) * 512);
  if (Error == 0) {
    Error = CarryStoredText(Source, Before.st_dev, To, Stored);
  }
  if (Error != 0) {
    return Error;
  }
  // The permission bits go on after the stored text: a user attribute needs
  // write permission on the file, which a read-only source's bits take away.
  // A file system without Unix permissions keeps the copy as it made it.
  if (fchmod(To, Before.st_mode & 0777) != 0) {
    const int Refused = errno;
    struct stat Made {};
    if (fstat(To, &Made) != 0) {
      return errno;
    }
    if (!ModeNotKept(Refused, FileSystemOf(Made.st_dev, To))) {
      return Refused;
    }
  }
  const timespec Times[2] = {Before.st_atim, Before.st_mtim};
  if (futimens(To, Times) != 0) {
    return errno;
  }
  return 0;
}

} // namespace

bool SameState(const struct stat& A, const struct stat& B) {
  return A.st_size == B.st_size && A.st_mtim.tv_sec == B.st_mtim.tv_sec &&
         A.st_mtim.tv_nsec == B.st_mtim.tv_nsec;
}

int FillOnce(const TFd& Source, int Dir, const struct stat& Before, std::optional<TNewFile>& Copy,
             TStored& Stored, TNewFileKind Kind) {
  Copy.emplace(Dir);
  const int Error = Kind == TNewFileKind::nkAny ? Copy->Open() : Copy->OpenUnnamed();
  if (Error == 0 && Copy->Descriptor() < 0) {
    Copy.reset();
    return EOPNOTSUPP;
  }
  return Error != 0 ? Error : FillCopy(Source.Get(), *Copy, Before, Stored);
}

int FillWhileStable(const TFd& Source, int Dir, struct stat& Before, std::optional<TNewFile>& Copy,
                    TStored& Stored) {
  for (int Try = 1;; ++Try) {
    const int Error = FillOnce(Source, Dir, Before, Copy, Stored, TNewFileKind::nkAny);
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
