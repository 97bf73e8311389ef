#include "platform/posix/names.h"

#include "platform/posix/dirstream.h"
#include "platform/posix/hostpath.h"
#include "platform/rtl.h"

#include <algorithm>
#include <cerrno>
#include <list>
#include <set>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace plat::posix {

namespace {

bool SameTime(const timespec& A, const timespec& B) {
  return A.tv_sec == B.tv_sec && A.tv_nsec == B.tv_nsec;
}

// The folded names of one directory, as a count per hash. Built from one
// listing, then kept up to date with the changes this process makes.
struct TNameSet {
  std::unordered_map<std::uint64_t, std::uint32_t> Counts;
  timespec DirTime{};     // the directory's modification time the set agrees with
  bool OwnChange = false; // this process changed the directory since
  void Add(std::string_view Name) { ++Counts[rtl::FoldedHash(Name)]; }
  void Remove(std::string_view Name) {
    const auto It = Counts.find(rtl::FoldedHash(Name));
    if (It != Counts.end() && --It->second == 0) {
      Counts.erase(It);
    }
  }
  bool MayHold(std::string_view Name) const { return Counts.count(rtl::FoldedHash(Name)) != 0; }
};

// The name sets of the directories used most recently; the work of one run
// moves through the trees directory by directory, so a few suffice.
class TNameCache {
public:
  static constexpr std::size_t Capacity = 64;

  // The set of HostDir, or nullptr with Error set when it cannot be listed.
  // A set that another program's change has made stale is built anew.
  TNameSet* Get(const std::string& HostDir, int& Error) {
    struct stat St {};
    if (stat(HostDir.c_str(), &St) != 0) {
      Error = errno == ENOENT ? ENOTDIR : errno;
      return nullptr;
    }
    if (TNameSet* Found = Lookup(HostDir)) {
      // A newer time right after a change of our own is that change's.
      if (Found->OwnChange) {
        Found->OwnChange = false;
        Found->DirTime = St.st_mtim;
      }
      if (SameTime(Found->DirTime, St.st_mtim)) {
        return Found;
      }
    }
    TNameSet Set;
    Set.DirTime = St.st_mtim;
    Error = ListNames(HostDir, [&Set](std::string_view Name) {
      if (Name != "." && Name != "..") {
        Set.Add(Name);
      }
    });
    if (Error != 0) {
      return nullptr;
    }
    return Insert(HostDir, std::move(Set));
  }

  TNameSet* Lookup(const std::string& HostDir) {
    const auto It = Index.find(HostDir);
    if (It == Index.end()) {
      return nullptr;
    }
    Order.splice(Order.begin(), Order, It->second);
    return &It->second->second;
  }

  TNameSet* Insert(const std::string& HostDir, TNameSet Set) {
    Erase(HostDir);
    Order.emplace_front(HostDir, std::move(Set));
    Index[HostDir] = Order.begin();
    if (Order.size() > Capacity) {
      Index.erase(Order.back().first);
      Order.pop_back();
    }
    return &Order.front().second;
  }

  void Clear() {
    Order.clear();
    Index.clear();
  }

  void Erase(const std::string& HostDir) {
    const auto It = Index.find(HostDir);
    if (It != Index.end()) {
      Order.erase(It->second);
      Index.erase(It);
    }
  }

private:
  using TItem = std::pair<std::string, TNameSet>;
  std::list<TItem> Order;
  std::unordered_map<std::string, std::list<TItem>::iterator> Index;
};

TNameCache& NameCache() {
  static TNameCache Cache;
  return Cache;
}

// Ordered, so that a directory and everything below it form one range.
std::set<std::string>& Listed() {
  static std::set<std::string> Dirs;
  return Dirs;
}

bool IsListed(const std::string& HostDir) {
  return Listed().count(HostDir) != 0;
}

// The nearest listed directory above HostPath (not HostPath itself); empty
// when there is none.
std::string ListedAncestor(std::string_view HostPath) {
  std::string Dir(HostPath);
  while (Dir != "/" && Dir != ".") {
    Dir = HostParent(Dir);
    if (IsListed(Dir)) {
      return Dir;
    }
  }
  return {};
}

bool IsRealDirectory(const std::string& HostPath) {
  struct stat St {};
  return lstat(HostPath.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

} // namespace

int FindFolded(const std::string& HostDir, std::string_view Name, std::string& Actual) {
  int Error = 0;
  const TNameSet* Set = NameCache().Get(HostDir, Error);
  if (Set == nullptr) {
    return Error;
  }
  if (!Set->MayHold(Name)) {
    return ENOENT;
  }
  // A name of that folded form is there: find which.
  std::vector<std::string> Matches;
  Error = ListNames(HostDir, [&Matches, Name](std::string_view Entry) {
    if (rtl::SameTextAscii(Entry, Name)) {
      Matches.emplace_back(Entry);
    }
  });
  if (Error != 0) {
    return Error; // a directory that cannot be read to its end
  }
  if (Matches.empty()) {
    return ENOENT;
  }
  Actual = *std::min_element(Matches.begin(), Matches.end());
  return 0;
}

namespace {

int ResolveHost(std::string Host, THostPath& Out) {
  if (lstat(Host.c_str(), &Out.Stat) == 0) {
    Out.Path = std::move(Host);
    Out.Exists = true;
    return 0;
  }
  if (errno != ENOENT) {
    return errno;
  }
  Out.Exists = false;
  if (Host == "/" || Host.find('/') == std::string::npos) {
    Out.Path = std::move(Host);
    return 0;
  }
  // Missing as written: look for the name in its directory without regard
  // to case; when the directory itself is missing as written, resolve it first.
  const std::string ParentHost = HostParent(Host);
  const std::string Name(HostName(Host));
  std::string Actual;
  int Error = FindFolded(ParentHost, Name, Actual);
  std::string Parent = ParentHost;
  if (Error == ENOTDIR) {
    THostPath Above;
    Error = ResolveHost(ParentHost, Above);
    if (Error != 0) {
      return Error;
    }
    if (!Above.Exists) {
      Out.Path = HostJoin(Above.Path, Name);
      return 0;
    }
    if (Above.Path == ParentHost) {
      Error = ENOENT; // the directory is there as written, the name is not
    } else {
      Parent = Above.Path;
      Error = FindFolded(Parent, Name, Actual);
    }
  }
  if (Error == 0) {
    return ResolveHost(HostJoin(Parent, Actual), Out);
  }
  if (Error != ENOENT) {
    return Error;
  }
  Out.Path = HostJoin(Parent, Name);
  return 0;
}

} // namespace

int ResolvePath(std::string_view Path, THostPath& Out) {
  int Error = 0;
  std::string Host;
  if (!ToHost(Path, Host, Error)) {
    return Error;
  }
  Out = THostPath{};
  return ResolveHost(std::move(Host), Out);
}

void NoteAdded(const std::string& HostPath) {
  const std::string Dir = HostParent(HostPath);
  if (TNameSet* Set = NameCache().Lookup(Dir)) {
    Set->Add(HostName(HostPath));
    Set->OwnChange = true;
  }
}

void NoteRemoved(const std::string& HostPath) {
  const std::string Dir = HostParent(HostPath);
  if (TNameSet* Set = NameCache().Lookup(Dir)) {
    Set->Remove(HostName(HostPath));
    Set->OwnChange = true;
  }
}

void NoteNewDirectory(const std::string& HostPath) {
  NoteAdded(HostPath);
  TNameSet Empty;
  Empty.OwnChange = true;
  NameCache().Insert(HostPath, std::move(Empty));
  if (IsListed(HostParent(HostPath))) {
    Listed().insert(HostPath);
  }
}

void NoteGoneDirectory(const std::string& HostPath) {
  NoteRemoved(HostPath);
  NameCache().Erase(HostPath);
  // The directory and everything listed below it no longer stand where they were.
  auto& Dirs = Listed();
  Dirs.erase(HostPath);
  const std::string Prefix = HostPath + "/";
  auto It = Dirs.lower_bound(Prefix);
  while (It != Dirs.end() && It->compare(0, Prefix.size(), Prefix) == 0) {
    It = Dirs.erase(It);
  }
}

void NoteMovedDirectory(const std::string& HostPath) {
  NoteAdded(HostPath);
  if (IsListed(HostParent(HostPath)) && IsRealDirectory(HostPath)) {
    Listed().insert(HostPath);
  }
}

void NoteListed(const std::string& HostDir, bool Linked) {
  if (IsListed(HostDir)) {
    return;
  }
  if (!Linked && IsListed(HostParent(HostDir))) {
    Listed().insert(HostDir);
    return;
  }
  if (ListedAncestor(HostDir).empty()) {
    Listed().insert(HostDir); // the root of a tree
  }
}

int CheckInsideTrees(const TChange& /*Change*/, const std::string& HostPath) {
  const std::string Parent = HostParent(HostPath);
  if (IsListed(Parent)) {
    return 0;
  }
  const std::string Ancestor = ListedAncestor(HostPath);
  if (Ancestor.empty()) {
    return 0; // not inside any listed tree
  }
  // Every directory between the listed one and the entry must be a real one.
  std::string Dir = Parent;
  while (Dir != Ancestor) {
    if (!IsRealDirectory(Dir)) {
      return ELOOP;
    }
    Dir = HostParent(Dir);
  }
  return 0;
}

void ForgetTrees() {
  NameCache().Clear();
  Listed().clear();
}

} // namespace plat::posix
