#include "platform/posix/change/trees.h"

#include "platform/posix/base/hostpath.h"
#include "platform/posix/change/beneath.h"
#include "platform/posix/change/mounts.h"
#include "platform/posix/lookup/names.h"
#include "platform/remembered.h"
#include "platform/roots.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <vector>

namespace plat::posix {

namespace {

// What is held for a tree: its root, open, and the mounts that its
// directories lay on when they were listed in full before anything in the
// tree changed: those the scan saw.
struct TTree {
  TFd Root;
  std::vector<TMount> Mounts;
  bool Learning = true; // no change has been made in it yet
  // The held directory whose mount was looked at last: a held directory
  // stays the one it was opened as, on its mount, so it is looked at once.
  std::weak_ptr<const TOpenDir> Checked;
};

// The roots by host path, each held open.
TRoots<TTree>& Roots() {
  static TRoots<TTree> Held(TPathForm{'/', false});
  return Held;
}

// Notes Mount as one of the tree's.
void NoteMount(TTree& Tree, const TMount& Mount) {
  if (std::find(Tree.Mounts.begin(), Tree.Mounts.end(), Mount) == Tree.Mounts.end()) {
    Tree.Mounts.push_back(Mount);
  }
}

// Notes the mount of the directory open on Fd as one of the tree's.
void NoteMount(TTree& Tree, int Fd) {
  TMount Mount;
  if (MountOf(Fd, Mount) == 0) {
    NoteMount(Tree, Mount);
  }
}

// Whether the directory Dir lies on one of the tree's mounts: 0, or ELOOP
// for one that another program has mounted on the way since the tree was
// listed, which leads out of the tree as a link would.
int CheckMount(TTree& Tree, const std::shared_ptr<const TOpenDir>& Dir) {
  const bool Checked = !Tree.Checked.owner_before(Dir) && !Dir.owner_before(Tree.Checked);
  if (Dir->Held && Checked) {
    return 0;
  }
  TMount Mount;
  const int Error = MountOf(Dir->Get(), Mount);
  if (Error != 0) {
    return Error;
  }
  if (!Tree.Mounts.empty() &&
      std::find(Tree.Mounts.begin(), Tree.Mounts.end(), Mount) == Tree.Mounts.end()) {
    return ELOOP;
  }
  if (Dir->Held) {
    Tree.Checked = Dir;
  }
  return 0;
}

// Opens the directory HostDir: from its tree's root without a link or a
// mount made since the listing on the way, or as it is for a directory in no
// tree.
int OpenDirectory(const std::string& HostDir, std::shared_ptr<const TOpenDir>& Dir) {
  if (const auto Root = Roots().RootOf(HostDir)) {
    TTree& Tree = Root->Held;
    Tree.Learning = false;
    int Error =
        OpenHeldBeneath(Tree.Root.Get(), Root->Path, HostDir, std::string(Root->Below), Dir);
    if (Error == 0) {
      Error = CheckMount(Tree, Dir);
    }
    if (Error != 0) {
      Dir = nullptr;
    }
    return Error;
  }
  auto Opened = std::make_shared<TOpenDir>();
  Opened->Fd.Reset(open(HostDir.c_str(), OpenPathOnly | O_DIRECTORY | O_CLOEXEC));
  Opened->Host = HostDir;
  Dir = Opened->Fd.IsOpen() ? std::move(Opened) : nullptr;
  return Dir != nullptr ? 0 : errno;
}

} // namespace

std::string TPlace::Host() const {
  return HostJoin(DirHost, Name);
}

int OpenPlace(const TChange& /*Change*/, std::string_view Path, TPlace& Out, TLookFor Look) {
  std::string Host;
  int Error = 0;
  if (!ToHost(Path, Host, Error)) {
    return Error;
  }
  Out.DirHost = HostParent(Host);
  Out.Name = std::string(HostName(Host));
  Out.Exists = false;
  // The directory as written, else as the case-insensitive lookup spells it.
  Error = OpenDirectory(Out.DirHost, Out.Dir);
  if (Error == ENOENT) {
    THostPath Dir;
    Error = ResolveHostPath(Out.DirHost, Dir);
    if (Error == 0 && (!Dir.Exists || Dir.Path == Out.DirHost)) {
      Error = ENOENT;
    }
    if (Error != 0) {
      return Error;
    }
    Out.DirHost = Dir.Path;
    Error = OpenDirectory(Out.DirHost, Out.Dir);
  }
  if (Error != 0) {
    return Error;
  }
  // The entry as the opened directory holds it now: in a held directory
  // whose listing is kept, the listing tells which name that is, if any.
  const int Dir = Out.Dir->Get();
  std::string Actual;
  bool Found = false;
  if (Out.Dir->Pin.Watch >= 0 && FindInKeptListing(Out.Dir->Pin.Watch, Out.Name, Actual, Found)) {
    if (!Found) {
      return 0;
    }
    if (fstatat(Dir, Actual.c_str(), &Out.Stat, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? 0 : errno;
    }
    Out.Name = std::move(Actual);
    Out.Exists = true;
    return 0;
  }
  if (fstatat(Dir, Out.Name.c_str(), &Out.Stat, AT_SYMLINK_NOFOLLOW) == 0) {
    Out.Exists = true;
    return 0;
  }
  if (errno != ENOENT || Look == TLookFor::lfAsWritten) {
    return errno == ENOENT ? 0 : errno;
  }
  // A held directory's notices were just taken: its watch is known.
  const TLookup Folded = FindFoldedAt(Dir, Out.Name, Actual, Error, Out.Dir->Pin.Watch);
  if (Folded == TLookup::lkAbsent) {
    return 0;
  }
  if (Folded != TLookup::lkFound) {
    return Error;
  }
  if (fstatat(Dir, Actual.c_str(), &Out.Stat, AT_SYMLINK_NOFOLLOW) != 0) {
    // Gone again in the meantime: there is nothing of the name now.
    return errno == ENOENT ? 0 : errno;
  }
  Out.Name = std::move(Actual);
  Out.Exists = true;
  return 0;
}

void NoteListed(const std::string& HostDir, int DirFd, bool InFull, const TMount* Listed) {
  if (const auto Root = Roots().RootOf(HostDir)) {
    // What the tree's directories lie on is learnt from the listings of the
    // scan: a listing after the first change, or one that only looks for a
    // name (in a directory that another program may have mounted something
    // on by then), teaches nothing.
    if (Root->Held.Learning && InFull) {
      if (Listed != nullptr) {
        NoteMount(Root->Held, *Listed);
      } else {
        NoteMount(Root->Held, DirFd);
      }
    }
    return;
  }
  Roots().NoteListed(HostDir, [DirFd](TTree& Tree) {
    Tree.Root.Reset(openat(DirFd, ".", OpenPathOnly | O_DIRECTORY | O_CLOEXEC));
    if (!Tree.Root.IsOpen()) {
      return false;
    }
    NoteMount(Tree, Tree.Root.Get());
    return true;
  });
}

void NoteGoneDirectory(const std::string& HostPath) {
  ForgetHeldDirectories();
  Roots().NoteGone(HostPath);
}

namespace {

const TRemembered TreesRemembered(
    "the trees", []() noexcept { Roots().Clear(); }, []() noexcept { return !Roots().Empty(); });

} // namespace

} // namespace plat::posix
