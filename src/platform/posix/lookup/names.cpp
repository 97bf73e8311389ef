#include "platform/posix/lookup/names.h"

#include "platform/posix/base/fd.h"
#include "platform/posix/base/hostpath.h"
#include "platform/posix/listing/dirstream.h"
#include "platform/posix/lookup/foldindex.h"
#include "platform/rtl.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace plat::posix {

TLookup FindFoldedAfresh(int DirFd, std::string_view Name, std::string& Actual, int& Error) {
  // A descriptor of its own, read from the start.
  const TFd Dir(openat(DirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::vector<std::string> Matches;
  Error = Dir.IsOpen() ? 0 : errno;
  if (Error == 0) {
    Error = ListNamesAt(Dir.Get(), [&Matches, Name](std::string_view Entry) {
      if (Entry != "." && Entry != ".." && rtl::SameTextAscii(Entry, Name)) {
        Matches.emplace_back(Entry);
      }
    });
  }
  if (Error == ENOENT) {
    // A directory removed meanwhile holds nothing: the system answers ENOENT
    // for a reading of it.
    return TLookup::lkAbsent;
  }
  if (Error != 0) {
    return TLookup::lkFailed; // a directory that cannot be read to its end
  }
  if (Matches.empty()) {
    return TLookup::lkAbsent;
  }
  Actual = *std::min_element(Matches.begin(), Matches.end());
  return TLookup::lkFound;
}

TLookup FindFoldedAt(int DirFd, std::string_view Name, std::string& Actual, int& Error, int Watch) {
  bool Found = false;
  if (Watch >= 0 ? FindInPinnedIndex(DirFd, Watch, Name, Actual, Found)
                 : FindInIndex(DirFd, Name, Actual, Found)) {
    return Found ? TLookup::lkFound : TLookup::lkAbsent;
  }
  return FindFoldedAfresh(DirFd, Name, Actual, Error);
}

TLookup FindFolded(const std::string& HostDir, std::string_view Name, std::string& Actual,
                   int& Error) {
  const TFd Dir(open(HostDir.c_str(), OpenPathOnly | O_DIRECTORY | O_CLOEXEC));
  if (!Dir.IsOpen()) {
    // Nothing of its name, or a file on the way or in its place.
    Error = errno;
    return Error == ENOENT || Error == ENOTDIR ? TLookup::lkNoDir : TLookup::lkFailed;
  }
  return FindFoldedAt(Dir.Get(), Name, Actual, Error);
}

int ResolveHostPath(std::string Host, THostPath& Out) {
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
  int Error = 0;
  TLookup Found = FindFolded(ParentHost, Name, Actual, Error);
  std::string Parent = ParentHost;
  if (Found == TLookup::lkNoDir) {
    THostPath Above;
    Error = ResolveHostPath(ParentHost, Above);
    if (Error != 0) {
      return Error;
    }
    if (!Above.Exists) {
      Out.Path = HostJoin(Above.Path, Name);
      return 0;
    }
    if (Above.Path == ParentHost) {
      Found = TLookup::lkAbsent; // the directory is there as written, the name is not
    } else {
      Parent = Above.Path;
      Found = FindFolded(Parent, Name, Actual, Error);
    }
  }
  if (Found == TLookup::lkFound) {
    return ResolveHostPath(HostJoin(Parent, Actual), Out);
  }
  if (Found == TLookup::lkNoDir) {
    return ENOTDIR; // not there even by its other spelling, or no directory
  }
  if (Found == TLookup::lkFailed) {
    return Error;
  }
  Out.Path = HostJoin(Parent, Name);
  return 0;
}

int ResolvePath(std::string_view Path, THostPath& Out) {
  int Error = 0;
  std::string Host;
  if (!ToHost(Path, Host, Error)) {
    return Error;
  }
  Out = THostPath{};
  return ResolveHostPath(std::move(Host), Out);
}

} // namespace plat::posix
