#include "platform/posix/change/helddirs.h"

#include "platform/posix/base/fdbudget.h"
#include "platform/posix/base/hostpath.h"
#include "platform/posix/change/beneath.h"
#include "platform/posix/change/mounts.h"
#include "platform/remembered.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <string_view>
#include <vector>

namespace plat::posix {

namespace {

// How many of the directories changes were last made in are held, besides
// the directories above them.
constexpr std::size_t HeldLast = 8;
// How many directories are held at most, the ones above included (not the
// roots): each holds a descriptor and a watch, of which a process has only
// so many (at most 64, and no more than the descriptor budget gives,
// fdbudget.h). A deeper directory is opened afresh for each change.
constexpr std::size_t MostHeld = 64;
std::atomic<std::size_t> HeldCount{0};

// The program's thread only.
struct THeldDirs {
  std::vector<std::shared_ptr<const TOpenDir>> Last; // the most recently used last
  std::uint64_t Broken = 0;                          // PinsBroken when they were opened
  std::set<dev_t> Unpinned;                          // devices where no pin could be had
};

THeldDirs& HeldDirs() {
  static THeldDirs Held;
  return Held;
}

// The held directory of the host path HostDir, the ones above held ones too.
std::shared_ptr<const TOpenDir> FindHeld(const THeldDirs& Held, const std::string& HostDir) {
  for (auto It = Held.Last.rbegin(); It != Held.Last.rend(); ++It) {
    for (std::shared_ptr<const TOpenDir> Dir = *It; Dir != nullptr; Dir = Dir->Parent) {
      if (Dir->Host == HostDir) {
        return Dir;
      }
    }
  }
  return nullptr;
}

bool SameFile(const struct stat& A, const struct stat& B) {
  return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

// The root itself, held as the tree holds it.
int HoldRoot(int Root, const std::string& RootHost, std::shared_ptr<const TOpenDir>& Dir) {
  auto Opened = std::make_shared<TOpenDir>();
  Opened->Fd.Reset(openat(Root, ".", OpenPathOnly | O_DIRECTORY | O_CLOEXEC));
  if (!Opened->Fd.IsOpen() || fstat(Opened->Get(), &Opened->Stat) != 0) {
    return errno;
  }
  Opened->Held = true;
  Opened->Host = RootHost;
  Dir = std::move(Opened);
  return 0;
}

// Opens and pins the directory Name in the held directory Above. The pin is
// made before the name is looked at once more: when Name still names the
// directory opened, every later move of it is told. Returns 0 with Dir held,
// 0 with Dir null when it cannot be held, or an errno value.
int HoldBelow(THeldDirs& Held, const std::shared_ptr<const TOpenDir>& Above,
              const std::string& Name, std::shared_ptr<const TOpenDir>& Dir) {
  auto Opened = std::make_shared<TOpenDir>();
  const int Error = OpenBeneath(Above->Get(), Name, Opened->Fd);
  if (Error != 0) {
    return Error;
  }
  struct stat Again {};
  if (fstat(Opened->Get(), &Opened->Stat) != 0) {
    return errno;
  }
  Dir = nullptr;
  if (Held.Unpinned.count(Opened->Stat.st_dev) != 0 ||
      HeldCount.load() >= std::min(MostHeld, FdBudget().Held)) {
    return 0;
  }
  Opened->Pin = PinDirectory(Opened->Get());
  if (Opened->Pin.Watch < 0) {
    Held.Unpinned.insert(Opened->Stat.st_dev);
    return 0;
  }
  if (fstatat(Above->Get(), Name.c_str(), &Again, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameFile(Again, Opened->Stat)) {
    return 0; // changed meanwhile: opened afresh, as without holding
  }
  Opened->Held = true;
  ++HeldCount;
  Opened->Host = HostJoin(Above->Host, Name);
  Opened->Parent = Above;
  Dir = std::move(Opened);
  return 0;
}

// Holds HostDir, opening what is not held yet from the nearest held
// directory above it. Returns as HoldBelow.
int Hold(THeldDirs& Held, int Root, const std::string& RootHost, const std::string& HostDir,
         const std::string& Relative, std::shared_ptr<const TOpenDir>& Dir) {
  // The nearest directory held at or above HostDir, and what lies below it.
  std::string_view Below = Relative;
  std::shared_ptr<const TOpenDir> Near;
  for (std::string Up = HostDir;; Up = HostParent(Up)) {
    Near = FindHeld(Held, Up);
    if (Near != nullptr || Below.empty()) {
      break;
    }
    const std::size_t Slash = Below.rfind('/');
    Below = Slash == std::string_view::npos ? std::string_view() : Below.substr(0, Slash);
  }
  std::string_view Rest = std::string_view(Relative).substr(Below.size());
  if (Near == nullptr) {
    const int Error = HoldRoot(Root, RootHost, Near);
    if (Error != 0) {
      return Error;
    }
  }
  while (!Rest.empty()) {
    if (Rest.front() == '/') {
      Rest.remove_prefix(1);
      continue;
    }
    const std::size_t Slash = Rest.find('/');
    const std::string Name(Rest.substr(0, Slash));
    Rest = Slash == std::string_view::npos ? std::string_view() : Rest.substr(Slash);
    std::shared_ptr<const TOpenDir> Next;
    const int Error = HoldBelow(Held, Near, Name, Next);
    if (Error != 0 || Next == nullptr) {
      Dir = nullptr;
      return Error;
    }
    Near = std::move(Next);
  }
  Dir = std::move(Near);
  return 0;
}

} // namespace

TOpenDir::~TOpenDir() {
  if (Pin.Watch >= 0) {
    Unpin(Pin);
  }
  if (Held && Parent != nullptr) {
    --HeldCount;
  }
}

int OpenHeldBeneath(int Root, const std::string& RootHost, const std::string& HostDir,
                    const std::string& Relative, std::shared_ptr<const TOpenDir>& Dir) {
  // Notices of moves and removals first: after any, nothing held is used.
  // (Asked before the held directories are first made, which then go before
  // the notifier when the process ends.)
  const std::uint64_t Broken = PinsBroken();
  THeldDirs& Held = HeldDirs();
  if (Broken != Held.Broken) {
    Held.Last.clear();
    Held.Broken = Broken;
  }
  const auto Hit = std::find_if(Held.Last.begin(), Held.Last.end(),
                                [&HostDir](const auto& Kept) { return Kept->Host == HostDir; });
  if (Hit != Held.Last.end()) {
    Dir = *Hit;
    std::rotate(Hit, Hit + 1, Held.Last.end());
    return 0;
  }
  // Where the root's file system lets nothing be pinned, no directory of it
  // is held: the way is not walked for a pin that cannot be had (on a share
  // every step of it waits on an answer).
  dev_t RootDevice = 0;
  ino_t RootInode = 0;
  const bool Pinnable = Held.Unpinned.empty() || IdentityOf(Root, RootDevice, RootInode) != 0 ||
                        Held.Unpinned.count(RootDevice) == 0;
  int Error = Pinnable ? Hold(Held, Root, RootHost, HostDir, Relative, Dir) : 0;
  if (Pinnable && Error == 0 && Dir != nullptr && PinsBroken() == Held.Broken) {
    Held.Last.push_back(Dir);
    if (Held.Last.size() > HeldLast) {
      Held.Last.erase(Held.Last.begin());
    }
    return 0;
  }
  // Not to be held: opened for this change alone.
  auto Opened = std::make_shared<TOpenDir>();
  Error = OpenBeneath(Root, Relative, Opened->Fd);
  Opened->Host = HostDir;
  Dir = Error == 0 ? std::move(Opened) : nullptr;
  return Error;
}

void ForgetHeldDirectories() noexcept {
  THeldDirs& Held = HeldDirs();
  Held.Last.clear();
  Held.Unpinned.clear();
}

namespace {

const TRemembered HeldRemembered("held directories", ForgetHeldDirectories, []() noexcept {
  const THeldDirs& Held = HeldDirs();
  return !Held.Last.empty() || !Held.Unpinned.empty();
});

} // namespace

} // namespace plat::posix
