// Case-insensitive name lookup on a case-sensitive host, and the guard that
// keeps every change inside the trees that were listed.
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

// The name of an entry in HostDir that equals Name without regard to ASCII
// case (the first in name order when there are several). Returns 0 when one
// was found, ENOENT when none, ENOTDIR when HostDir is not there, or the errno
// value of a failure to open or to read the directory to its end.
int FindFolded(const std::string& HostDir, std::string_view Name, std::string& Actual);

// Keep the name lookup up to date with this process's own changes.
void NoteAdded(const std::string& HostPath);
void NoteRemoved(const std::string& HostPath);
// A directory this process created (known empty) or removed/renamed.
void NoteNewDirectory(const std::string& HostPath);
void NoteGoneDirectory(const std::string& HostPath);
// A directory this process moved to HostPath (NoteGoneDirectory for its old place).
void NoteMovedDirectory(const std::string& HostPath);

class TChange;

// A directory that was listed; Linked when its own name is a link. A
// directory below one already listed counts only when it is a real directory
// whose parent counts; the first one of a tree (its root) counts as it is,
// even when it is reached through a link.
void NoteListed(const std::string& HostDir, bool Linked);
// Returns 0 when HostPath may be changed: no link stands between the nearest
// listed directory above it and the entry itself. ELOOP otherwise. Only a
// change asks, and it shows its TChange to do so (change.h).
int CheckInsideTrees(const TChange& Change, const std::string& HostPath);

// Forgets every listed directory and every cached name set.
void ForgetTrees();

} // namespace plat::posix
