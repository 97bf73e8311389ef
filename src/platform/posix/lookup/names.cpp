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

int FindFoldedAfresh(int DirFd, std::string_view Name, std::string& Actual) {
  // A descriptor of its own, read from the start.
  const TFd Dir(openat(DirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!Dir.IsOpen()) {
    return errno;
  }
  std::vector<std::string> Matches;
  const int Error = ListNamesAt(Dir.Get(), [&Matches, Name](std::string_view Entry) {
    if (Entry != "." && Entry != ".." && rtl::SameTextAscii(Entry, Name)) {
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

int FindFoldedAt(int DirFd, std::string_view Name, std::string& Actual, int Watch) {
  int Error = 0;
  if (Watch >= 0 ? FindInPinnedIndex(DirFd, Watch, Name, Actual, Error)
                 : FindInIndex(DirFd, Name, Actual, Error)) {
    return Error;
  }
  return FindFoldedAfresh(DirFd, Name, Actual);
}

int FindFolded(const std::string& HostDir, std::string_view Name, std::string& Actual) {
  const TFd Dir(open(HostDir.c_str(), OpenPathOnly | O_DIRECTORY | O_CLOEXEC));
  if (!Dir.IsOpen()) {
    return errno == ENOENT ? ENOTDIR : errno;
  }
  return FindFoldedAt(Dir.Get(), Name, Actual);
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
  int Error = FindFolded(ParentHost, Name, Actual);
  std::string Parent = ParentHost;
  if (Error == ENOTDIR) {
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
      Error = ENOENT; // the directory is there as written, the name is not
    } else {
      Parent = Above.Path;
      Error = FindFolded(Parent, Name, Actual);
    }
  }
  if (Error == 0) {
    return ResolveHostPath(HostJoin(Parent, Actual), Out);
  }
  if (Error != ENOENT) {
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
