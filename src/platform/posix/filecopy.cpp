// Copying a file: the new contents are complete before they take the
// target's name, so that an interrupted copy leaves the old file or the new
// one, never a torn one and never a temporary name.

#include "platform/platform.h"
#include "platform/posix/attributes.h"
#include "platform/posix/change.h"
#include "platform/posix/copy.h"
#include "platform/posix/fd.h"
#include "platform/posix/filesystems.h"
#include "platform/posix/hostpath.h"
#include "platform/posix/names.h"
#include "platform/posix/newfile.h"
#include "platform/posix/scanstate.h"
#include "platform/posix/trees.h"
#include "platform/posix/xattr.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// How many times a source that keeps changing while it is read is read.
constexpr int FillTries = 3;

// Opens the target's place and makes sure that the copy may go there. On
// success, either nothing is there (in any letter case), or FailIfExists is
// false and a file is there that is neither read-only nor a directory; and
// the place was reached without a link of a tree on the way.
int CheckTarget(const posix::TChange& Change, const std::string& Target, bool FailIfExists,
                posix::TPlace& To) {
  const int Error = posix::OpenPlace(Change, Target, To);
  if (Error != 0 || !To.Exists) {
    return Error;
  }
  if (FailIfExists) {
    return EEXIST;
  }
  if (S_ISDIR(To.Stat.st_mode)) {
    return EISDIR;
  }
  if (posix::IsReadOnlyFile(To.Dir.Get(), To.Name, To.Stat)) {
    return EACCES;
  }
  return 0;
}

// Opens the source for reading: as written when it is there, else by its
// other spelling. On success Fd is open on a regular file whose state is
// Before, Host is the path it was opened by, and Linked tells whether that
// name is a link to the file.
int OpenSource(const std::string& Source, posix::TFd& Fd, std::string& Host, bool& Linked,
               struct stat& Before) {
  int Error = 0;
  if (!posix::ToHost(Source, Host, Error)) {
    return Error;
  }
  Linked = false;
  Fd.Reset(open(Host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!Fd.IsOpen() && errno == ELOOP) {
    Linked = true;
    Fd.Reset(open(Host.c_str(), O_RDONLY | O_CLOEXEC));
  } else if (!Fd.IsOpen() && errno == ENOENT) {
    posix::THostPath From;
    Error = posix::ResolvePath(Source, From);
    if (Error != 0) {
      return Error;
    }
    if (!From.Exists) {
      return ENOENT;
    }
    Host = From.Path;
    Linked = S_ISLNK(From.Stat.st_mode);
    Fd.Reset(open(Host.c_str(), O_RDONLY | O_CLOEXEC));
  }
  if (!Fd.IsOpen()) {
    return errno;
  }
  if (fstat(Fd.Get(), &Before) != 0) {
    return errno;
  }
  if (!S_ISREG(Before.st_mode)) {
    return S_ISDIR(Before.st_mode) ? EISDIR : EINVAL;
  }
  return 0;
}

bool SameState(const struct stat& A, const struct stat& B) {
  return A.st_size == B.st_size && A.st_mtim.tv_sec == B.st_mtim.tv_sec &&
         A.st_mtim.tv_nsec == B.st_mtim.tv_nsec;
}

// Fills Copy with Source's contents, permissions, stored attributes and
// times. Before is the source's state when the copy began; Stored tells
// what is known of the stored attributes both files now have.
int FillCopy(int Source, posix::TNewFile& Copy, const struct stat& Before, int& Stored) {
  const int To = Copy.Descriptor();
  int Error =
      posix::CopyContents(Source, To, Before.st_size, static_cast<off_t>(Before.st_blocks) * 512);
  if (Error != 0) {
    return Error;
  }
  // The stored text goes along only between file systems that keep their
  // attributes that way; the attribute writes after the copy set the word of
  // one that keeps its own.
  struct stat From {};
  struct stat Made {};
  if (fstat(Source, &From) != 0 || fstat(To, &Made) != 0) {
    return errno;
  }
  const bool Texts =
      posix::FileSystemOf(From.st_dev, Source).Store == posix::TAttrStore::asStoredText &&
      posix::FileSystemOf(Made.st_dev, To).Store == posix::TAttrStore::asStoredText;
  Stored = posix::StoredAbsent;
  if (Texts) {
    char Text[256];
    const ssize_t N = posix::GetStoredTextOf(Source, Text, sizeof Text);
    std::uint32_t Bits = 0;
    Stored = N >= 0 ? (posix::ParseStoredBits(Text, N, Bits) ? static_cast<int>(Bits)
                                                             : posix::StoredUnknown)
                    : (posix::NoStoredText(errno) ? posix::StoredAbsent : posix::StoredUnknown);
    if (N >= 0 && posix::SetStoredTextOf(To, Text, static_cast<std::size_t>(N)) != 0) {
      if (!posix::StoredTextUnsupported(errno)) {
        return errno;
      }
      Stored = posix::StoredUnknown;
    }
  }
  // The permission bits go on after the stored text: a user attribute needs
  // write permission on the file, which a read-only source's bits take away.
  // A file system without Unix permissions keeps the copy as it made it.
  if (fchmod(To, Before.st_mode & 0777) != 0 && !posix::ModeNotKept(errno, geteuid())) {
    return errno;
  }
  const timespec Times[2] = {Before.st_atim, Before.st_mtim};
  if (futimens(To, Times) != 0) {
    return errno;
  }
  return 0;
}

// Fills a new file in the open directory Dir from the source until one fill
// sees the source unchanged from its start to its end; a source that keeps
// changing fails with EAGAIN. On success Copy holds the source's complete
// contents, permissions, stored attributes and times as they stood in state
// Before, and Stored tells what is known of the stored attributes.
int FillWhileStable(const posix::TFd& Source, int Dir, struct stat& Before,
                    std::optional<posix::TNewFile>& Copy, int& Stored) {
  for (int Try = 1;; ++Try) {
    Copy.emplace(Dir);
    int Error = Copy->Open();
    if (Error == 0) {
      Error = FillCopy(Source.Get(), *Copy, Before, Stored);
    }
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

// Gives the complete copy the target's name. An existing target is replaced
// in one step and only once the new contents are safely on disk, so that a
// crash leaves the old file or the new one; a new target never replaces an
// entry that has appeared meanwhile, and an existing one only while it is
// still in state Scanned, when that is given. On success Made is the state
// of the file that now has the target's name.
int Place(posix::TNewFile& Copy, const posix::TPlace& To, const TFileState* Scanned,
          struct stat& Made) {
  if (fstat(Copy.Descriptor(), &Made) != 0) {
    return errno;
  }
  if (To.Exists) {
    if (fdatasync(Copy.Descriptor()) != 0) {
      return errno;
    }
    if (Scanned != nullptr) {
      // Looked at as late as can be: whatever another program has written
      // there since the scan is not ours to replace. A target gone
      // meanwhile has nothing left to lose.
      const int Error = posix::CheckAsScanned(To.Dir.Get(), To.Name.c_str(), *Scanned);
      if (Error != 0 && Error != ENOENT) {
        return Error;
      }
    }
    return Copy.PlaceOver(To.Name);
  }
  return Copy.PlaceNew(To.Name);
}

// Some file systems set a file's last-write time anew when it is renamed:
// the copy's times then go on once more under the target's name, and Made
// becomes the state they leave.
int KeepTimesAfterRename(const posix::TNewFile& Copy, const struct stat& Before,
                         struct stat& Made) {
  struct stat Now {};
  if (fstat(Copy.Descriptor(), &Now) != 0) {
    return errno;
  }
  if (Now.st_mtim.tv_sec == Before.st_mtim.tv_sec &&
      Now.st_mtim.tv_nsec == Before.st_mtim.tv_nsec) {
    return 0;
  }
  const timespec Times[2] = {Before.st_atim, Before.st_mtim};
  if (futimens(Copy.Descriptor(), Times) != 0 || fstat(Copy.Descriptor(), &Made) != 0) {
    return errno;
  }
  return 0;
}

int CopyFileTo(posix::TChange& Change, const std::string& Source, const std::string& Target,
               bool FailIfExists, const TFileState* Scanned) {
  posix::TPlace To;
  int Error = CheckTarget(Change, Target, FailIfExists, To);
  if (Error != 0) {
    return Error;
  }
  std::string SourceHost;
  bool SourceLinked = false;
  struct stat Before {};
  std::optional<posix::TNewFile> Copy;
  int Stored = posix::StoredUnknown;
  struct stat Made {};
  {
    posix::TFd From;
    Error = OpenSource(Source, From, SourceHost, SourceLinked, Before);
    if (Error == 0) {
      Error = FillWhileStable(From, To.Dir.Get(), Before, Copy, Stored);
    }
  }
  if (Error == 0) {
    Error = Place(*Copy, To, Scanned, Made);
  }
  if (Error == 0) {
    Error = KeepTimesAfterRename(*Copy, Before, Made);
  }
  if (Error != 0) {
    return Error;
  }
  if (!SourceLinked) {
    Change.Remember({Source, SourceHost, Before, Stored});
  }
  Change.Remember({Target, To.Host(), Made, Stored});
  return 0;
}

} // namespace

bool FileCopy(const std::string& Source, const std::string& Target, bool FailIfExists,
              const TFileState* Scanned) {
  posix::TChange Change;
  const int Error = CopyFileTo(Change, Source, Target, FailIfExists, Scanned);
  if (Error != 0) {
    SetLastError(Error);
    return false;
  }
  return true;
}

} // namespace plat
