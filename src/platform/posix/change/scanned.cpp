// A file's state is its whole size, its last-write time to the nanosecond and
// its identity: the inode number, with the device folded in. Another program
// that writes the file in place changes its time (and mostly its size); one
// that saves a new file under the name, as editors do, changes the inode even
// when it keeps size and time.

#include "platform/posix/change/scanned.h"

#include "platform/rtl.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>

namespace plat::posix {

TFileState FileStateOf(const struct stat& St) {
  TFileState State;
  State.Size = static_cast<std::uint64_t>(St.st_size);
  // Counted without overflow: a time beyond what 64 bits of nanoseconds hold
  // (some file systems keep seconds up to 2^62) wraps around, which keeps
  // two different times different all the same unless they lie a multiple of
  // 2^64 ns (584 years) apart.
  const std::uint64_t Ns = static_cast<std::uint64_t>(St.st_mtim.tv_sec) * 1000000000ULL +
                           static_cast<std::uint64_t>(St.st_mtim.tv_nsec);
  State.WriteTimeNs = static_cast<std::int64_t>(Ns);
  // The device spread over all 64 bits: two files of one device never share
  // an Id, files of two devices share one only by a 1 in 2^64 chance.
  State.Id =
      static_cast<std::uint64_t>(St.st_ino) ^ rtl::MixBits(static_cast<std::uint64_t>(St.st_dev));
  return State;
}

int CheckAsScanned(int DirFd, const char* Name, const TFileState& Scanned) {
  struct stat St {};
  if (fstatat(DirFd, Name, &St, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno;
  }
  return CheckSeenAsScanned(DirFd, Name, St, Scanned);
}

int CheckSeenAsScanned(int DirFd, const char* Name, struct stat St, const TFileState& Scanned) {
  if (S_ISLNK(St.st_mode) && fstatat(DirFd, Name, &St, 0) != 0) {
    return errno == ENOENT ? ErrorChangedAfterScan : errno;
  }
  if (!S_ISREG(St.st_mode) || !(FileStateOf(St) == Scanned)) {
    return ErrorChangedAfterScan;
  }
  return 0;
}

} // namespace plat::posix
