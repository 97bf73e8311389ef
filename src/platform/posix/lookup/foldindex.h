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
#include <cstdint>
#include <string>
#include <string_view>

namespace plat::posix {

// The most directories whose listings are kept at once.
inline constexpr std::size_t IndexedDirectories = 64;

// Answers what FindFoldedAt answers, from the remembered listing of the
// directory open on DirFd (remembering it first when it is not yet): true,
// with Found telling whether an entry has the name (and Actual its name).
// False when no listing can be proven current; the caller then reads the
// directory afresh.
bool FindInIndex(int DirFd, std::string_view Name, std::string& Actual, bool& Found);
// The same for a directory pinned under Watch (below) whose pins were just
// shown to hold: the directory is not watched anew to learn its watch.
bool FindInPinnedIndex(int DirFd, int Watch, std::string_view Name, std::string& Actual,
                       bool& Found);
// For a directory pinned under Watch whose pins were just shown to hold:
// when its listing is kept, true with Found telling whether anything of the
// name is there, and Actual the name of the entry that Name names (Name
// itself when it is there as written, else the first in name order that
// equals it without regard to case). False when no listing is kept; none is
// made.
bool FindInKeptListing(int Watch, std::string_view Name, std::string& Actual, bool& Found);

// A pinned directory keeps its watch for as long as the pin, listing or not,
// so that the notifier tells when it is moved or removed. A pin is had only
// where every change to the directory is heard (HearsEveryChange).
struct TPin {
  int Watch = -1;             // -1: no pin could be had
  std::uint64_t Notifier = 0; // the notifier it was made with
};
// Pins the directory open on DirFd. Any pin made before and still held is
// then told broken (PinsBroken) once that directory is moved or removed.
TPin PinDirectory(int DirFd);
// Lets a pin go; the watch ends with its last pin unless a listing keeps it.
void Unpin(const TPin& Pin);
// Takes every notice queued now, and tells how many times so far a pinned
// directory was moved or removed, a pinned watch ended, or notices were
// lost: a pin made when the count was N holds while it is still N.
std::uint64_t PinsBroken();

// How many listings are remembered now.
std::size_t IndexedCount();

// Forgets every listing, ends every watch and closes the notifier.
void ForgetIndexes() noexcept;

} // namespace plat::posix
