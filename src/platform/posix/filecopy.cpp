// Copying a file: the new contents are complete before they take the
// target's name, so that an interrupted copy leaves the old file or the new
// one, never a torn one and never a temporary name.

#include "platform/platform.h"
#include "platform/posix/attributes.h"
#include "platform/posix/change.h"
#include "platform/posix/changes.h"
#include "platform/posix/copy.h"
#include "platform/posix/fd.h"
#include "platform/posix/hostpath.h"
#include "platform/posix/names.h"
#include "platform/posix/offers.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace plat {

namespace {

// An unnamed file can only be given a name through /proc (linking it
// directly needs a privilege the program does not ask for).
posix::TOffer ProcFiles;

// A copy under construction: an unnamed file in the target's directory where
// the file system offers one, else a hidden temporary name there. Removed
// unless it was put in place.
class TCopyFile {
public:
  explicit TCopyFile(std::string Dir) : DirPath(std::move(Dir)) {}
  ~TCopyFile() {
    Fd.Reset();
    if (!TempPath.empty()) {
      unlink(TempPath.c_str());
    }
  }
  TCopyFile(const TCopyFile&) = delete;
  TCopyFile& operator=(const TCopyFile&) = delete;

  int Open() {
    if (UnnamedFilesUsable()) {
      Fd.Reset(open(DirPath.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
      if (Fd.IsOpen()) {
        return 0;
      }
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
        return errno;
      }
    }
    return OpenNamed();
  }

  int Descriptor() const { return Fd.Get(); }

  // Gives the finished file the name Target, which must not exist.
  int PlaceNew(const std::string& Target) {
    if (TempPath.empty()) {
      return LinkUnnamed(Target) == 0 ? 0 : errno;
    }
    const int Error = posix::RenameNoReplace(TempPath, Target, false);
    if (Error == 0) {
      TempPath.clear();
    }
    return Error;
  }

  // Puts the finished file in the place of the existing entry Target.
  int PlaceOver(const std::string& Target) {
    if (TempPath.empty()) {
      const int Error = NameUnnamed();
      if (Error != 0) {
        return Error;
      }
    }
    if (rename(TempPath.c_str(), Target.c_str()) != 0) {
      return errno;
    }
    TempPath.clear();
    return 0;
  }

private:
  static bool UnnamedFilesUsable() {
    if (!ProcFiles.Known()) {
      ProcFiles.Learn(access("/proc/self/fd", X_OK) == 0);
    }
    return ProcFiles.Offered();
  }

  std::string NextTempPath() {
    char Name[64];
    std::snprintf(Name, sizeof Name, ".~mv%x-%x.tmp", static_cast<unsigned>(getpid()), Counter++);
    return posix::HostJoin(DirPath, Name);
  }

  int OpenNamed() {
    for (int Try = 0; Try < 1000; ++Try) {
      const std::string Candidate = NextTempPath();
      Fd.Reset(open(Candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (Fd.IsOpen()) {
        TempPath = Candidate;
        return 0;
      }
      if (errno != EEXIST) {
        return errno;
      }
    }
    return EEXIST;
  }

  int LinkUnnamed(const std::string& Target) {
    char Proc[64];
    std::snprintf(Proc, sizeof Proc, "/proc/self/fd/%d", Fd.Get());
    return linkat(AT_FDCWD, Proc, AT_FDCWD, Target.c_str(), AT_SYMLINK_FOLLOW);
  }

  int NameUnnamed() {
    for (int Try = 0; Try < 1000; ++Try) {
      const std::string Candidate = NextTempPath();
      if (LinkUnnamed(Candidate) == 0) {
        TempPath = Candidate;
        return 0;
      }
      if (errno != EEXIST) {
        return errno;
      }
    }
    return EEXIST;
  }

  std::string DirPath;
  std::string TempPath;
  posix::TFd Fd;
  unsigned Counter = 0;
};

bool SameState(const struct stat& A, const struct stat& B) {
  return A.st_size == B.st_size && A.st_mtim.tv_sec == B.st_mtim.tv_sec &&
         A.st_mtim.tv_nsec == B.st_mtim.tv_nsec;
}

// Fills Copy with Source's contents, permissions, stored attributes and
// times. Before is the source's state when the copy began.
int FillCopy(int Source, TCopyFile& Copy, const struct stat& Before, int& Stored) {
  const int To = Copy.Descriptor();
  int Error = posix::CopyContents(Source, To, Before.st_size);
  if (Error != 0) {
    return Error;
  }
  if (fchmod(To, Before.st_mode & 0777) != 0) {
    return errno;
  }
  char Text[256];
  const ssize_t N = fgetxattr(Source, posix::DosAttribName, Text, sizeof Text);
  std::uint32_t Bits = 0;
  Stored = N >= 0 ? (posix::ParseStoredBits(Text, N, Bits) ? static_cast<int>(Bits)
                                                           : posix::StoredUnknown)
                  : (errno == ENODATA ? posix::StoredAbsent : posix::StoredUnknown);
  if (N >= 0 && fsetxattr(To, posix::DosAttribName, Text, static_cast<std::size_t>(N), 0) != 0) {
    if (errno != ENOTSUP && errno != EOPNOTSUPP) {
      return errno;
    }
    Stored = posix::StoredUnknown;
  }
  const timespec Times[2] = {Before.st_atim, Before.st_mtim};
  if (futimens(To, Times) != 0) {
    return errno;
  }
  return 0;
}

// Opens the source for reading: as written when it is there, else by its
// other spelling. Linked tells whether the name is a link to the file.
int OpenSource(const std::string& Source, posix::TFd& Fd, std::string& Host, bool& Linked) {
  int Error = 0;
  if (!posix::ToHost(Source, Host, Error)) {
    return Error;
  }
  Linked = false;
  Fd.Reset(open(Host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (Fd.IsOpen()) {
    return 0;
  }
  if (errno == ELOOP) {
    Linked = true;
    Fd.Reset(open(Host.c_str(), O_RDONLY | O_CLOEXEC));
    return Fd.IsOpen() ? 0 : errno;
  }
  if (errno != ENOENT) {
    return errno;
  }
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
  return Fd.IsOpen() ? 0 : errno;
}

int CopyFileTo(posix::TChange& Change, const std::string& Source, const std::string& Target,
               bool FailIfExists) {
  posix::THostPath To;
  int Error = posix::ResolvePath(Target, To);
  if (Error != 0) {
    return Error;
  }
  if (To.Exists) {
    if (FailIfExists) {
      return EEXIST;
    }
    if (S_ISDIR(To.Stat.st_mode)) {
      return EISDIR;
    }
    if (posix::IsReadOnlyFile(To.Stat)) {
      return EACCES;
    }
  }
  Error = posix::CheckInsideTrees(Change, To.Path);
  if (Error != 0) {
    return Error;
  }

  posix::TFd Fd;
  std::string SourceHost;
  bool SourceLinked = false;
  Error = OpenSource(Source, Fd, SourceHost, SourceLinked);
  if (Error != 0) {
    return Error;
  }
  int Stored = posix::StoredUnknown;
  struct stat Before {};
  Error = fstat(Fd.Get(), &Before) == 0 ? 0 : errno;
  if (Error == 0 && !S_ISREG(Before.st_mode)) {
    Error = S_ISDIR(Before.st_mode) ? EISDIR : EINVAL;
  }
  // A source that changes while it is read is read again, a few times.
  std::optional<TCopyFile> Copy;
  for (int Try = 0; Error == 0; ++Try) {
    Copy.emplace(posix::HostParent(To.Path));
    Error = Copy->Open();
    if (Error == 0) {
      Error = FillCopy(Fd.Get(), *Copy, Before, Stored);
    }
    struct stat After {};
    if (Error == 0 && fstat(Fd.Get(), &After) != 0) {
      Error = errno;
    }
    if (Error != 0 || SameState(Before, After)) {
      break;
    }
    if (Try == 2) {
      Error = EAGAIN;
      break;
    }
    Before = After;
    if (lseek(Fd.Get(), 0, SEEK_SET) < 0) {
      Error = errno;
    }
  }
  Fd.Reset();
  struct stat Made {};
  if (Error == 0 && fstat(Copy->Descriptor(), &Made) != 0) {
    Error = errno;
  }
  if (Error != 0) {
    return Error;
  }
  if (To.Exists) {
    // The old contents must not be lost to a crash before the new are safe.
    if (fdatasync(Copy->Descriptor()) != 0) {
      return errno;
    }
    Error = Copy->PlaceOver(To.Path);
  } else {
    Error = Copy->PlaceNew(To.Path);
    if (Error == 0) {
      posix::NoteAdded(To.Path);
    }
  }
  if (Error == 0) {
    if (!SourceLinked) {
      Change.Remember({Source, SourceHost, Before, Stored});
    }
    Change.Remember({Target, To.Path, Made, Stored});
  }
  return Error;
}

} // namespace

bool FileCopy(const std::string& Source, const std::string& Target, bool FailIfExists) {
  posix::TChange Change;
  const int Error = CopyFileTo(Change, Source, Target, FailIfExists);
  if (Error != 0) {
    SetLastError(Error);
    return false;
  }
  return true;
}

} // namespace plat
