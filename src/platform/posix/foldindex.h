// Remembered listings of directories for the case-insensitive lookup, each
// proven current by the kernel's change notification before it answers.
//
// A directory's listing is remembered only while the notifier watches it:
// the watch is made first, the directory read after, and then every notice
// of a change to it applied in order, before each answer as well. A listing
// whose notices may have been lost (the notifier's queue overflowed) is
// forgotten and read anew. Where there is no notifier, no watch can be had
// (too many watches, no /proc) or the file system lets changes past the
// notifier, nothing is remembered and each lookup reads the directory
// afresh. The listings of a few recently used directories are kept.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plat::posix {

// The most directories whose listings are kept at once.
inline constexpr std::size_t IndexedDirectories = 64;

// Answers what FindFoldedAt answers, from the remembered listing of the
// directory open on DirFd (remembering it first when it is not yet): true,
// with Error 0 (and Actual) or ENOENT. False when no listing can be proven
// current; the caller then reads the directory afresh.
bool FindInIndex(int DirFd, std::string_view Name, std::string& Actual, int& Error);

// How many listings are remembered now.
std::size_t IndexedCount();

// Forgets every listing, ends every watch and closes the notifier.
void ForgetIndexes();

} // namespace plat::posix
