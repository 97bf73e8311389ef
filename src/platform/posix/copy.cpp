// Copying a file: the new contents are complete before they take the
// target's name, so that an interrupted copy leaves the old file or the new
// one, never a torn one and never a temporary name.

#include "platform/backend.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/posix/attributes/filesystems.h"
#include "platform/posix/attributes/writeattributes.h"
#include "platform/posix/base/fd.h"
#include "platform/posix/base/hostpath.h"
#include "platform/posix/change/change.h"
#include "platform/posix/change/helddirs.h"
#include "platform/posix/change/mounts.h"
#include "platform/posix/change/scanned.h"
#include "platform/posix/change/trees.h"
#include "platform/posix/copy/fill.h"
#include "platform/posix/copy/newfile.h"
#include "platform/posix/copy/placedahead.h"
#include "platform/posix/copy/prepared.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// Opens the target's place and makes sure that the copy may go there. On
// success, either nothing is there (in any letter case), or FailIfExists is
// false and a file is there that is neither read-only nor a directory; and
// the place was reached without a link of a tree on the way. Where nothing
// may be, the name is looked for in its other spellings only right before
// the copy takes it (LookAgain), which refuses any then, unless this look is
// that last one (LastLook).
int CheckTarget(const posix::TChange& Change, const std::string& Target, bool FailIfExists,
                bool LastLook, posix::TPlace& To) {
  const int Error = posix::OpenPlace(Change, Target, To,
                                     FailIfExists && !LastLook ? posix::TLookFor::lfAsWritten
                                                               : posix::TLookFor::lfAnyCase);
  if (Error != 0 || !To.Exists) {
    return Error;
  }
  if (FailIfExists) {
    return EEXIST;
  }
  if (S_ISDIR(To.Stat.st_mode)) {
    return EISDIR;
  }
  if (posix::IsReadOnlyFile(To.Dir->Get(), To.Name, To.Stat)) {
    return EACCES;
  }
  return 0;
}

// Finds the source as a change finds its entry: in the directory that holds
// it, reached from its tree's root without a link on the way (so that no
// directory swapped for a link since the scan has a file from outside the
// trees read), by its name as written, else by its other spelling.
int FindSource(const posix::TChange& Change, const std::string& Source, posix::TPlace& From) {
  const int Error = posix::OpenPlace(Change, Source, From);
  if (Error != 0) {
    return Error;
  }
  return From.Exists ? 0 : ENOENT;
}

// Whether a source whose status is St, through a link to its file, can be
// copied: a file only.
int CopiedKind(const struct stat& St) {
  if (S_ISREG(St.st_mode)) {
    return 0;
  }
  return S_ISDIR(St.st_mode) ? EISDIR : EINVAL;
}

// Opens the source found at From for reading. Only what is still a file is
// opened, and the open never waits: a pipe put in the file's place since the
// scan is not a file to copy. On success Fd is open on a regular file whose
// state is Before, and Linked tells whether the source's name is a link to
// the file.
int OpenSource(const posix::TPlace& From, posix::TFd& Fd, bool& Linked, struct stat& Before) {
  const int Dir = From.Dir->Get();
  const char* Name = From.Name.c_str();
  Linked = S_ISLNK(From.Stat.st_mode);
  struct stat Entry = From.Stat;
  if (Linked && fstatat(Dir, Name, &Entry, 0) != 0) {
    return errno;
  }
  int Error = CopiedKind(Entry);
  if (Error != 0) {
    return Error;
  }
  Fd.Reset(openat(Dir, Name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!Fd.IsOpen() && errno == ELOOP) {
    // A link to a file stands for the file.
    Linked = true;
    Fd.Reset(openat(Dir, Name, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  }
  if (!Fd.IsOpen()) {
    return errno;
  }
  if (fstat(Fd.Get(), &Before) != 0) {
    return errno;
  }
  Error = CopiedKind(Before);
  if (Error != 0) {
    return Error;
  }
  // The file itself is read as any file is: of the flags a descriptor may
  // change, it was opened with O_NONBLOCK alone.
  if (fcntl(Fd.Get(), F_SETFL, 0) != 0) {
    return errno;
  }
  return 0;
}

bool SameFile(const struct stat& A, const struct stat& B) {
  return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

// Which directory an opened one is: a held one's identity is the one it was
// opened with; another's is read from what the kernel holds, which asks a
// network share nothing.
bool DirIdentity(const posix::TOpenDir& Dir, struct stat& St) {
  if (Dir.Held) {
    St = Dir.Stat;
    return true;
  }
  return posix::IdentityOf(Dir.Get(), St.st_dev, St.st_ino) == 0;
}

// Looks at the target's place once more, right before the copy takes the
// target's name, however long the copy took to make. The directory the copy
// was made in must still be the one that the target's path reaches from its
// tree's root: one that another program has moved away meanwhile, out of the
// tree maybe, gets nothing (ENOENT: the copy's directory is not there). And
// an entry of the name that another program has made meanwhile, in any
// letter case, is never joined by a second one (EEXIST).
int LookAgain(const posix::TChange& Change, const std::string& Target, const posix::TPlace& To) {
  posix::TPlace Now;
  const int Error = posix::OpenPlace(Change, Target, Now);
  if (Error != 0) {
    return Error;
  }
  struct stat Was {};
  struct stat Is {};
  if (Now.Dir != To.Dir &&
      (!DirIdentity(*To.Dir, Was) || !DirIdentity(*Now.Dir, Is) || !SameFile(Was, Is))) {
    return ENOENT;
  }
  if (Now.Exists && (!To.Exists || Now.Name != To.Name)) {
    return EEXIST;
  }
  return 0;
}

// Puts Copy in the place of the file at To, which a file system of this
// machine's kernel would free in the rename itself, its last name gone: the
// file is held open across the rename and let go of on a helper, which then
// frees it, while this thread goes on to the next change.
int PlaceOverLettingGoLater(const posix::TPlace& To, posix::TNewFile& Copy) {
  const posix::TFileSystem System = posix::FileSystemOf(To.DirDevice, To.Dir->Get());
  if (!System.Local || System.InUserSpace) {
    return Copy.PlaceOver(To.Name);
  }
  auto Old = std::make_shared<posix::TFd>(
      openat(To.Dir->Get(), To.Name.c_str(), posix::OpenPathOnly | O_NOFOLLOW | O_CLOEXEC));
  const int Error = Copy.PlaceOver(To.Name);
  posix::CloseLater(std::move(Old));
  return Error;
}

// Gives the complete copy the target's name. An existing target is replaced
// in one step and only once the new contents are safely on disk, so that a
// crash leaves the old file or the new one; a new target never replaces an
// entry that has appeared meanwhile, and an existing one only while it is
// still in state Scanned, when that is given. JustLooked: the copy was made
// ahead, and the target's place (To) was looked at a moment ago, in this
// turn, which is the last look it gets.
int Place(const posix::TChange& Change, const std::string& Target, posix::TNewFile& Copy,
          const posix::TPlace& To, const TFileState* Scanned, bool JustLooked) {
  if (To.Exists && !Copy.Synced()) {
    const int Error = Copy.Sync();
    if (Error != 0) {
      return Error;
    }
  }
  int Error = JustLooked ? 0 : LookAgain(Change, Target, To);
  if (Error != 0) {
    return Error;
  }
  if (To.Exists) {
    if (Scanned != nullptr) {
      // Looked at as late as can be: whatever another program has written
      // there since the scan is not ours to replace. A target gone
      // meanwhile has nothing left to lose.
      Error = JustLooked
                  ? posix::CheckSeenAsScanned(To.Dir->Get(), To.Name.c_str(), To.Stat, *Scanned)
                  : posix::CheckAsScanned(To.Dir->Get(), To.Name.c_str(), *Scanned);
      if (Error != 0 && Error != ENOENT) {
        return Error;
      }
    }
    return JustLooked ? PlaceOverLettingGoLater(To, Copy) : Copy.PlaceOver(To.Name);
  }
  return Copy.PlaceNew(To.Name);
}

// Some file systems in user space set a file's last-write time anew when
// it is renamed (the FUSE FAT driver does): there the copy's times go on
// once more under the target's name, where they are not as the fill left
// them (Filled, the state the file system showed then, in the resolution it
// keeps). The kernel's own file systems keep a renamed file's times, and a
// linked unnamed file is the file it was. Placed becomes the state of the
// file that now has the target's name. Shown, when given, is the file as its
// name showed it right after the rename, which is not read again.
int KeepTimesAfterRename(const posix::TNewFile& Copy, bool Renamed, const posix::TPlace& To,
                         const struct stat& Before, const struct stat& Filled, struct stat& Placed,
                         const struct stat* Shown = nullptr) {
  if (!Renamed || !posix::FileSystemOf(To.DirDevice, To.Dir->Get()).InUserSpace) {
    Placed = Filled;
    return 0;
  }
  if (Shown != nullptr) {
    Placed = *Shown;
  } else if (fstat(Copy.Descriptor(), &Placed) != 0) {
    return errno;
  }
  if (Placed.st_mtim.tv_sec == Filled.st_mtim.tv_sec &&
      Placed.st_mtim.tv_nsec == Filled.st_mtim.tv_nsec) {
    return 0;
  }
  const timespec Times[2] = {Before.st_atim, Before.st_mtim};
  if (futimens(Copy.Descriptor(), Times) != 0 || fstat(Copy.Descriptor(), &Placed) != 0) {
    return errno;
  }
  return 0;
}

// Whether a copy made ready ahead is still the copy to make now: it lies in
// the directory the target's place is in, and the source found at From (as
// a change finds it) is the file it was read from, in the state it was read
// in, with nothing of it changed since (its change time: contents,
// permissions, stored attributes). Otherwise the copy is made anew, of the
// source as it is now.
bool StillFits(const posix::TPrepared& Ready, const posix::TPlace& To, const posix::TPlace& From) {
  struct stat Dir {};
  const struct stat& Now = From.Stat;
  return DirIdentity(*To.Dir, Dir) && SameFile(Dir, Ready.Dir->Stat) && S_ISREG(Now.st_mode) &&
         SameFile(Now, Ready.Before) && posix::SameState(Now, Ready.Before) &&
         Now.st_ctim.tv_sec == Ready.Before.st_ctim.tv_sec &&
         Now.st_ctim.tv_nsec == Ready.Before.st_ctim.tv_nsec;
}

// The place of Target in the directory a helper put its copy in, ahead of
// its turn, with the number and device its name shows now (the name's
// lookup alone). That directory was reached from the tree's root right
// before the copy took the name; it is not walked to again: where copies
// go ahead, every step of the way is a request to a share.
int PlaceAheadIn(const std::string& Target, const posix::TPrepared& Ready, posix::TPlace& To) {
  std::string Host;
  int Error = 0;
  if (!posix::ToHost(Target, Host, Error)) {
    return Error;
  }
  auto Dir = std::make_shared<posix::TOpenDir>();
  Dir->Fd.Reset(fcntl(Ready.Dir->Fd.Get(), F_DUPFD_CLOEXEC, 0));
  if (!Dir->Fd.IsOpen()) {
    return errno;
  }
  Dir->Host = posix::HostParent(Host);
  To.DirHost = Dir->Host;
  To.DirDevice = Ready.Dir->Stat.st_dev;
  To.Dir = std::move(Dir);
  To.Name = Ready.TargetName;
  To.Stat = {};
  Error = posix::IdentityAt(To.Dir->Get(), To.Name.c_str(), To.Stat.st_dev, To.Stat.st_ino);
  To.Exists = Error == 0;
  return Error == ENOENT ? 0 : Error;
}

// The turn of a new file that a helper put in place ahead of it: it stays
// when the target's name still holds it, in the directory it was put in
// (PlaceAheadIn), and the source found as a change finds it is still the
// file it was read from, in the state it was read in (StillFits). Returns
// false, having touched nothing, when it does not stay; an errno value in
// Error when it stays but what follows its placing failed.
bool ConfirmAhead(posix::TChange& Change, const std::string& Source, const std::string& Target,
                  posix::TPrepared& Ready, int& Error) {
  posix::TPlace To;
  posix::TPlace Found;
  if (PlaceAheadIn(Target, Ready, To) != 0 || !To.Exists || !SameFile(To.Stat, Ready.Placed) ||
      FindSource(Change, Source, Found) != 0 || !StillFits(Ready, To, Found) ||
      !posix::ConfirmPlaced(Ready.AheadSlot)) {
    return false;
  }
  Ready.AheadSlot = -1;
  posix::TNewFile& Copy = *Ready.Filled.Copy;
  struct stat Placed {};
  Error = KeepTimesAfterRename(Copy, Ready.Renamed, To, Ready.Before, Ready.Filled.Made, Placed,
                               &Ready.Placed);
  if (Error != 0) {
    return true;
  }
  // Known by the number its name shows, which a file system in user space
  // may give it anew when it is placed (its descriptor still shows the old).
  Placed.st_dev = To.Stat.st_dev;
  Placed.st_ino = To.Stat.st_ino;
  Change.Remember({Source, Found.Host(), Ready.Before, Ready.Filled.Stored,
                   std::make_shared<posix::TFd>(std::move(Ready.Source))});
  Change.Remember({Target, To.Host(), Placed, Ready.Filled.Stored,
                   std::make_shared<posix::TFd>(Copy.TakeDescriptor())});
  return true;
}

int CopyFileTo(posix::TChange& Change, const std::string& Source, const std::string& Target,
               bool FailIfExists, const TFileState* Scanned) {
  // The copy made ready ahead when it still fits, else one made now. The
  // look at the target's place of a copy made ready is its last: nothing
  // but the look for the source comes between it and the copy's placing.
  std::unique_ptr<posix::TPrepared> Ready = posix::TakePrepared(Source, Target);
  if (Ready != nullptr && Ready->AheadSlot >= 0) {
    int Error = 0;
    if (ConfirmAhead(Change, Source, Target, *Ready, Error)) {
      posix::RetirePrepared(std::move(Ready));
      return Error;
    }
    // Put in place of a source that has changed since, or gone meanwhile:
    // it goes, and the copy is made now, as in any turn.
    posix::WithdrawPlaced(Ready->AheadSlot);
    Ready.reset();
  }
  posix::TPlace To;
  int Error = CheckTarget(Change, Target, FailIfExists, Ready != nullptr, To);
  if (Error != 0) {
    return Error;
  }
  bool SourceLinked = false;
  struct stat Before {};
  posix::TPlace Found;
  Error = FindSource(Change, Source, Found);
  if (Error != 0) {
    return Error;
  }
  const std::string SourceHost = Found.Host();
  posix::TFilled Made;
  posix::TFilled* Filled = nullptr;
  auto From = std::make_shared<posix::TFd>();
  const bool LastLook = Ready != nullptr && StillFits(*Ready, To, Found);
  if (LastLook) {
    Before = Ready->Before;
    *From = std::move(Ready->Source);
    Filled = &Ready->Filled;
  } else {
    Ready.reset();
    Error = OpenSource(Found, *From, SourceLinked, Before);
    if (Error == 0) {
      // A copy that takes another file's place is renamed over it from a
      // temporary name, which it may as well be made under.
      const posix::TNewFileKind Kind =
          To.Exists ? posix::TNewFileKind::nkNamed : posix::TNewFileKind::nkAny;
      Error = posix::FillWhileStable(*From, {To.Dir->Get(), To.DirDevice}, Kind, Before, Made);
    }
    if (Error != 0) {
      return Error;
    }
    Filled = &Made;
  }
  posix::TNewFile& Copy = *Filled->Copy;
  // An unnamed file given a name of its own is linked, not renamed.
  const bool Renamed = To.Exists || Copy.Named();
  struct stat Placed {};
  Error = Place(Change, Target, Copy, To, Scanned, LastLook);
  if (Error == 0) {
    Error = KeepTimesAfterRename(Copy, Renamed, To, Before, Filled->Made, Placed);
  }
  if (Error != 0) {
    return Error;
  }
  // Both stay open for the attribute writes that follow.
  if (!SourceLinked) {
    Change.Remember({Source, SourceHost, Before, Filled->Stored, std::move(From)});
  }
  Change.Remember({Target, To.Host(), Placed, Filled->Stored,
                   std::make_shared<posix::TFd>(Copy.TakeDescriptor())});
  posix::RetirePrepared(std::move(Ready));
  return 0;
}

} // namespace

bool FileCopy(const std::string& Source, const std::string& Target, bool FailIfExists,
              const TFileState* Scanned) {
  posix::TChange Change;
  int Error = CopyFileTo(Change, Source, Target, FailIfExists, Scanned);
  if ((Error == ENOSPC || Error == EDQUOT) && posix::ForgetPlannedCopies()) {
    // The copies made ready ahead hold room that this one, in its turn,
    // would have had: without them it is made once more.
    Error = CopyFileTo(Change, Source, Target, FailIfExists, Scanned);
  }
  if (Error != 0) {
    return Fail(Error);
  }
  return true;
}

TCopyPlan PlanCopies(const TNextCopy& Next) {
  return TCopyPlan(posix::StartPlan(Next));
}

void backend::EndCopyPlan(std::uint64_t Id) noexcept {
  posix::EndPlan(Id);
}

} // namespace plat
