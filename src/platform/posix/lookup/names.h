// Case-insensitive name lookup on a case-sensitive host.
//
// A name that exists as written is found by one direct look at it. A name
// that does not is looked for in the directory as it is at that moment: in
// its remembered listing where the kernel's change notification proves that
// listing current (foldindex.h), else in a fresh reading of the directory.
// No listing is ever trusted on any other ground, since another program may
// have made an entry of the name since, and a directory's modification time,
// kept in steps of the file system's clock, cannot prove that it did not.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace plat::posix {

struct THostPath {
  std::string Path;    // the host path; components matched without regard to case
  bool Exists = false; // an entry (of any kind, a dangling link too) is there
  struct stat Stat {}; // the entry itself (not what a link points to), when it exists
};

// Finds the host entry for a program path. A component that exists as written
// is taken as it is; otherwise an entry whose name differs only in ASCII
// letter case stands in for it. When nothing matches, the rest of the path is
// kept as written and Exists is false. Returns 0 or an errno value.
int ResolvePath(std::string_view Path, THostPath& Out);
// The same for a host path.
int ResolveHostPath(std::string Host, THostPath& Out);

// What the lookup of a name in a directory found.
enum class TLookup : std::uint8_t {
  lkFound,  // Actual is the name of the entry
  lkAbsent, // no entry has the name in any letter case (a directory removed
            // meanwhile holds none)
  lkNoDir,  // the directory is not there as written, or is no directory
  lkFailed, // the directory could not be opened or read to its end: Error
            // is the errno value
};

// The name of an entry in HostDir that equals Name without regard to ASCII
// case (the first in name order when there are several).
TLookup FindFolded(const std::string& HostDir, std::string_view Name, std::string& Actual,
                   int& Error);
// The same in the directory open on DirFd (O_PATH will do), which never
// answers lkNoDir; Watch is its watch when it is pinned and the notices were
// just taken (foldindex.h).
TLookup FindFoldedAt(int DirFd, std::string_view Name, std::string& Actual, int& Error,
                     int Watch = -1);
// The same from a fresh reading of that directory, whatever is remembered.
TLookup FindFoldedAfresh(int DirFd, std::string_view Name, std::string& Actual, int& Error);

} // namespace plat::posix
