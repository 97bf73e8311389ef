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
  std::shared_ptr<TFd> Root;
  std::vector<TMount> Mounts;
  bool Learning = true; // no change has been made in it yet
  // The root and the mounts as the helpers are given them, made when first
  // asked for and made anew when a mount is learnt.
  std::shared_ptr<const TTreeWay> Way;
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
    Tree.Way = nullptr;
  }
}

// Notes the mount of the directory open on Fd as one of the tree's.
void NoteMount(TTree& Tree, int Fd) {
  TMount Mount;
  if (MountOf(Fd, Mount) == 0) {
    NoteMount(Tree, Mount);
  }
}

// Whether the directory open on Fd lies on one of Mounts: 0, or ELOOP for
// one that another program has mounted on the way since the tree was
// listed, which leads out of the tree as a link would. Device is the
// directory's device.
int CheckMountOf(const std::vector<TMount>& Mounts, int Fd, dev_t& Device) {
  TMount Mount;
  const int Error = MountOf(Fd, Mount);
  if (Error != 0) {
    return Error;
  }
  Device = Mount.Device;
  if (!Mounts.empty() && std::find(Mounts.begin(), Mounts.end(), Mount) == Mounts.end()) {
    return ELOOP;
  }
  return 0;
}

// The same for a directory opened for a change; a held one is looked at
// once.
int CheckMount(TTree& Tree, const std::shared_ptr<const TOpenDir>& Dir, dev_t& Device) {
  const bool Checked = !Tree.Checked.owner_before(Dir) && !Dir.owner_before(Tree.Checked);
  if (Dir->Held && Checked) {
    Device = Dir->Stat.st_dev;
    return 0;
  }
  const int Error = CheckMountOf(Tree.Mounts, Dir->Get(), Device);
  if (Error == 0 && Dir->Held) {
    Tree.Checked = Dir;
  }
  return Error;
}

// Opens the directory HostDir: from its tree's root without a link or a
// mount made since the listing on the way, or as it is for a directory in no
// tree. Device is the directory's device.
int OpenDirectory(const std::string& HostDir, std::shared_ptr<const TOpenDir>& Dir, dev_t& Device) {
  if (const auto Root = Roots().RootOf(HostDir)) {
    TTree& Tree = Root->Held;
    Tree.Learning = false;
    int Error =
        OpenHeldBeneath(Tree.Root->Get(), Root->Path, HostDir, std::string(Root->Below), Dir);
    if (Error == 0) {
      Error = CheckMount(Tree, Dir, Device);
    }
    if (Error != 0) {
      Dir = nullptr;
    }
    return Error;
  }
  auto Opened = std::make_shared<TOpenDir>();
  Opened->Fd.Reset(open(HostDir.c_str(), OpenPathOnly | O_DIRECTORY | O_CLOEXEC));
  Opened->Host = HostDir;
  ino_t Inode = 0;
  const int Error = Opened->Fd.IsOpen() ? IdentityOf(Opened->Get(), Device, Inode) : errno;
  if (Error != 0) {
    Dir = nullptr;
    return Error;
  }
  Dir = std::move(Opened);
  return 0;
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
  Error = OpenDirectory(Out.DirHost, Out.Dir, Out.DirDevice);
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
    Error = OpenDirectory(Out.DirHost, Out.Dir, Out.DirDevice);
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
  if (Look == TLookFor::lfIdentity) {
    // Which file it is is told by the name's lookup alone: a share is not
    // asked for the rest.
    Out.Stat = {};
    Error = IdentityAt(Dir, Out.Name.c_str(), Out.Stat.st_dev, Out.Stat.st_ino);
    Out.Exists = Error == 0;
    return Error == ENOENT ? 0 : Error;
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
    Tree.Root = std::make_shared<TFd>(openat(DirFd, ".", OpenPathOnly | O_DIRECTORY | O_CLOEXEC));
    if (!Tree.Root->IsOpen()) {
      return false;
    }
    NoteMount(Tree, Tree.Root->Get());
    return true;
  });
}

std::shared_ptr<const TTreeWay> WayTo(const std::string& HostDir, std::string& Below) {
  const auto Root = Roots().RootOf(HostDir);
  if (!Root) {
    return nullptr;
  }
  TTree& Tree = Root->Held;
  if (Tree.Way == nullptr) {
    Tree.Way = std::make_shared<const TTreeWay>(TTreeWay{Tree.Root, Tree.Mounts});
  }
  Below = std::string(Root->Below);
  return Tree.Way;
}

int OpenAlong(const TTreeWay& Way, const std::string& Below, TFd& Dir) {
  int Error = OpenBeneath(Way.Root->Get(), Below, Dir);
  dev_t Device = 0;
  if (Error == 0) {
    Error = CheckMountOf(Way.Mounts, Dir.Get(), Device);
  }
  if (Error != 0) {
    Dir.Reset();
  }
  return Error;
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
