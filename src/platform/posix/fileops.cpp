// Changes to files and directories, each as Windows makes it: a rename never
// replaces an entry, a read-only file is neither overwritten nor deleted, and
// names match without regard to ASCII case. Each is made relative to the
// directory that holds the entry, opened from the root of its tree without
// following any link (trees.h), so no change ever reaches outside the trees.

#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/posix/attributes/writeattributes.h"
#include "platform/posix/change/change.h"
#include "platform/posix/change/rename.h"
#include "platform/posix/change/renameword.h"
#include "platform/posix/change/scanned.h"
#include "platform/posix/change/trees.h"
#include "platform/posix/copy/prepared.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// The place of a path that must name an existing entry.
int ExistingEntry(const posix::TChange& Change, const std::string& Path, posix::TPlace& Place) {
  const int Error = posix::OpenPlace(Change, Path, Place);
  if (Error != 0) {
    return Error;
  }
  return Place.Exists ? 0 : ENOENT;
}

// The place of a path where a new entry is to go: nothing of that name (in
// any letter case) may be there, and its directory must exist.
int NewEntry(const posix::TChange& Change, const std::string& Path, posix::TPlace& Place) {
  const int Error = posix::OpenPlace(Change, Path, Place);
  if (Error != 0) {
    return Error;
  }
  return Place.Exists ? EEXIST : 0;
}

// Writes the attributes of the entry at Place; a link is left as it is.
// Known is what the last copy left of the entry, when it is that entry.
int WriteAttributesAt(const posix::TPlace& Place, std::uint32_t Attr, posix::TCopied* Known) {
  posix::TFd Fd;
  posix::TAttrTarget Target;
  bool Linked = false;
  struct stat St {};
  int Error = 0;
  const auto IsKnown = [&](const struct stat& Now) {
    return Known != nullptr && Known->Stat.st_dev == Now.st_dev && Known->Stat.st_ino == Now.st_ino;
  };
  if (IsKnown(Place.Stat) && S_ISREG(Place.Stat.st_mode) && Known->Fd != nullptr) {
    // The path names the very file the copy still holds open: its status
    // is the one just read, and the writes go through that descriptor.
    St = Place.Stat;
    Target = posix::TAttrTarget(Known->Fd->Get());
  } else {
    Error = posix::OpenAttrTarget(Place.Dir->Get(), Place.Name, Fd, Target, Linked, St);
    if (Error != 0 || Linked) {
      return Error;
    }
  }
  const bool Same = IsKnown(St);
  Error = posix::WriteAttributes(Target, St, Attr, Same ? Known->Stored : posix::StoredUnknown);
  if (Error == 0 && Known != nullptr) {
    // What the write left is known as well.
    Known->Stored = posix::StoredAre(Attr & posix::StoredBits);
    Known->Stat = St;
    Known->Stat.st_mode = (Attr & faReadOnly) != 0 ? (St.st_mode & ~static_cast<mode_t>(S_IWUSR))
                                                   : (St.st_mode | S_IWUSR);
  }
  return Error;
}

} // namespace

bool FileMove(const std::string& From, const std::string& To) {
  const posix::TChange Change;
  posix::TPlace Old;
  int Error = ExistingEntry(Change, From, Old);
  if (Error != 0) {
    return Fail(Error);
  }
  posix::TPlace New;
  Error = NewEntry(Change, To, New);
  if (Error != 0) {
    return Fail(Error);
  }
  const bool IsDir = S_ISDIR(Old.Stat.st_mode);
  const posix::TFileSystem System =
      posix::FileSystemAt(Old.Dir->Get(), Old.Name.c_str(), Old.Stat.st_dev);
  if (IsDir && !System.RenamesDirectories) {
    // Refused rather than made: the directory's contents would be lost.
    return Fail(ENOTSUP);
  }
  const posix::TWordBefore Word =
      posix::WordBeforeRename(System, Old.Dir->Get(), Old.DirHost, Old.Name);
  Error = posix::RenameNoReplace(Old.Dir->Get(), Old.Name, New.Dir->Get(), New.Name, IsDir,
                                 Old.Stat.st_dev);
  if (Error != 0) {
    return Fail(Error);
  }
  posix::PutWordBack(New.Dir->Get(), New.Name, Word);
  if (IsDir) {
    posix::NoteGoneDirectory(Old.Host());
  }
  return true;
}

bool FileDelete(const std::string& Path, const TFileState* Scanned) {
  const posix::TChange Change;
  posix::TPlace Place;
  int Error = ExistingEntry(Change, Path, Place);
  if (Error == 0 && S_ISDIR(Place.Stat.st_mode)) {
    Error = EISDIR;
  }
  if (Error == 0 && posix::IsReadOnlyFile(Place.Dir->Get(), Place.Name, Place.Stat)) {
    Error = EACCES;
  }
  if (Error == 0 && Scanned != nullptr) {
    Error = posix::CheckAsScanned(Place.Dir->Get(), Place.Name.c_str(), *Scanned);
  }
  if (Error == 0 && unlinkat(Place.Dir->Get(), Place.Name.c_str(), 0) != 0) {
    Error = errno;
  }
  return Error == 0 || Fail(Error);
}

bool SetAttributes(const std::string& Path, std::uint32_t Attr) {
  posix::TChange Change = posix::TChange::AttributeWrite(Path);
  // A file the copy just left as asked is not looked up again to be left so:
  // on a share every look waits on an answer.
  if (const posix::TCopied* Known = Change.Copied();
      Known != nullptr && posix::AttributesAlreadyAre(Known->Stat, Attr, Known->Stored)) {
    return true;
  }
  posix::TPlace Place;
  int Error = ExistingEntry(Change, Path, Place);
  if (Error == 0) {
    Error = WriteAttributesAt(Place, Attr, Change.Copied());
  }
  if (Error != 0) {
    Change.Forget();
    return Fail(Error);
  }
  return true;
}

bool DirCreate(const std::string& Path) {
  const posix::TChange Change;
  posix::TPlace Place;
  int Error = NewEntry(Change, Path, Place);
  if (Error == 0 && mkdirat(Place.Dir->Get(), Place.Name.c_str(), 0777) != 0) {
    Error = errno;
  }
  if (Error != 0) {
    return Fail(Error);
  }
  posix::NoteDirectoryMade();
  return true;
}

bool DirRemove(const std::string& Path) {
  const posix::TChange Change;
  posix::TPlace Place;
  int Error = ExistingEntry(Change, Path, Place);
  if (Error == 0) {
    const int Dir = Place.Dir->Get();
    const char* Name = Place.Name.c_str();
    if (S_ISLNK(Place.Stat.st_mode)) {
      // A link to a directory goes as a directory would; what it points to stays.
      struct stat Target {};
      if (fstatat(Dir, Name, &Target, 0) != 0 || !S_ISDIR(Target.st_mode)) {
        Error = ENOTDIR;
      } else if (unlinkat(Dir, Name, 0) != 0) {
        Error = errno;
      }
    } else if (unlinkat(Dir, Name, AT_REMOVEDIR) != 0) {
      Error = errno;
    }
  }
  if (Error != 0) {
    return Fail(Error);
  }
  posix::NoteGoneDirectory(Place.Host());
  return true;
}

} // namespace plat
