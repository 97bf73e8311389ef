#include "platform/posix/change/trees.h"

#include "platform/posix/base/hostpath.h"
#include "platform/posix/change/beneath.h"
#include "platform/posix/lookup/names.h"
#include "platform/remembered.h"
#include "platform/roots.h"

#include <cerrno>
#include <fcntl.h>

namespace plat::posix {

namespace {

// The roots by host path, each held open.
TRoots<TFd>& Roots() {
  static TRoots<TFd> Held(TPathForm{'/', false});
  return Held;
}

// Opens the directory HostDir: from its tree's root without a link on the
// way, or as it is for a directory in no tree.
int OpenDirectory(const std::string& HostDir, std::shared_ptr<const TOpenDir>& Dir) {
  if (const auto Root = Roots().RootOf(HostDir)) {
    return OpenHeldBeneath(Root->Held.Get(), Root->Path, HostDir, std::string(Root->Below), Dir);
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

void NoteListed(const std::string& HostDir, int DirFd) {
  Roots().NoteListed(HostDir, [DirFd](TFd& Root) {
    Root.Reset(openat(DirFd, ".", OpenPathOnly | O_DIRECTORY | O_CLOEXEC));
    return Root.IsOpen();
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
