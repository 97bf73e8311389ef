// Changes to files and directories, each as Windows makes it: a rename never
// replaces an entry, a read-only file is neither overwritten nor deleted, and
// names match without regard to ASCII case. No change ever reaches through a
// link to outside the listed trees.

#include "platform/platform.h"
#include "platform/posix/attributes.h"
#include "platform/posix/change.h"
#include "platform/posix/hostpath.h"
#include "platform/posix/names.h"
#include "platform/posix/rename.h"
#include "platform/posix/scanstate.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

bool Fail(int Error) {
  SetLastError(Error);
  return false;
}

// Resolves a path that must name an existing entry that may be changed.
int ExistingEntry(const posix::TChange& Change, const std::string& Path, posix::THostPath& Host,
                  struct stat& St) {
  int Error = posix::ResolvePath(Path, Host);
  if (Error != 0) {
    return Error;
  }
  if (!Host.Exists) {
    return ENOENT;
  }
  St = Host.Stat;
  return posix::CheckInsideTrees(Change, Host.Path);
}

// Resolves a path where a new entry is to go: nothing of that name (in any
// letter case) may be there, and its directory must exist.
int NewEntry(const posix::TChange& Change, const std::string& Path, posix::THostPath& Host) {
  int Error = posix::ResolvePath(Path, Host);
  if (Error != 0) {
    return Error;
  }
  if (Host.Exists) {
    return EEXIST;
  }
  return posix::CheckInsideTrees(Change, Host.Path);
}

} // namespace

bool FileMove(const std::string& From, const std::string& To) {
  const posix::TChange Change;
  posix::THostPath Old;
  struct stat St {};
  int Error = ExistingEntry(Change, From, Old, St);
  if (Error != 0) {
    return Fail(Error);
  }
  posix::THostPath New;
  Error = NewEntry(Change, To, New);
  if (Error != 0) {
    return Fail(Error);
  }
  const bool IsDir = S_ISDIR(St.st_mode);
  Error = posix::RenameNoReplace(Old.Path, New.Path, IsDir);
  if (Error != 0) {
    return Fail(Error);
  }
  if (IsDir) {
    posix::NoteGoneDirectory(Old.Path);
    posix::NoteMovedDirectory(New.Path);
  } else {
    posix::NoteRemoved(Old.Path);
    posix::NoteAdded(New.Path);
  }
  return true;
}

bool FileDelete(const std::string& Path, const TFileState* Scanned) {
  const posix::TChange Change;
  posix::THostPath Host;
  struct stat St {};
  int Error = ExistingEntry(Change, Path, Host, St);
  if (Error == 0 && S_ISDIR(St.st_mode)) {
    Error = EISDIR;
  }
  if (Error == 0 && posix::IsReadOnlyFile(St)) {
    Error = EACCES;
  }
  if (Error == 0 && Scanned != nullptr) {
    Error = posix::CheckAsScanned(AT_FDCWD, Host.Path.c_str(), *Scanned);
  }
  if (Error == 0 && unlink(Host.Path.c_str()) != 0) {
    Error = errno;
  }
  if (Error != 0) {
    return Fail(Error);
  }
  posix::NoteRemoved(Host.Path);
  return true;
}

bool SetAttributes(const std::string& Path, std::uint32_t Attr) {
  posix::TChange Change = posix::TChange::AttributeWrite(Path);
  if (posix::TCopied* Known = Change.Copied()) {
    int Error = posix::CheckInsideTrees(Change, Known->Host);
    if (Error == 0) {
      Error = posix::WriteAttributes(Known->Host, Known->Stat, Attr, Known->Stored);
    }
    if (Error != 0) {
      Change.Forget();
      return Fail(Error);
    }
    // What the write left is known as well.
    Known->Stored = static_cast<int>(Attr & posix::StoredBits);
    Known->Stat.st_mode = (Attr & faReadOnly) != 0
                              ? (Known->Stat.st_mode & ~static_cast<mode_t>(S_IWUSR))
                              : (Known->Stat.st_mode | S_IWUSR);
    return true;
  }
  posix::THostPath Host;
  struct stat St {};
  int Error = ExistingEntry(Change, Path, Host, St);
  if (Error == 0) {
    Error = posix::WriteAttributes(Host.Path, St, Attr);
  }
  return Error == 0 || Fail(Error);
}

bool DirCreate(const std::string& Path) {
  const posix::TChange Change;
  posix::THostPath Host;
  int Error = NewEntry(Change, Path, Host);
  if (Error == 0 && mkdir(Host.Path.c_str(), 0777) != 0) {
    Error = errno;
  }
  if (Error != 0) {
    return Fail(Error);
  }
  posix::NoteNewDirectory(Host.Path);
  return true;
}

bool DirRemove(const std::string& Path) {
  const posix::TChange Change;
  posix::THostPath Host;
  struct stat St {};
  int Error = ExistingEntry(Change, Path, Host, St);
  if (Error == 0) {
    if (S_ISLNK(St.st_mode)) {
      // A link to a directory goes as a directory would; what it points to stays.
      struct stat Target {};
      if (stat(Host.Path.c_str(), &Target) != 0 || !S_ISDIR(Target.st_mode)) {
        Error = ENOTDIR;
      } else if (unlink(Host.Path.c_str()) != 0) {
        Error = errno;
      }
    } else if (rmdir(Host.Path.c_str()) != 0) {
      Error = errno;
    }
  }
  if (Error != 0) {
    return Fail(Error);
  }
  posix::NoteGoneDirectory(Host.Path);
  return true;
}

} // namespace plat
