// The state of an open directory on Linux: statx gives the last-write time
// and the mount the directory lies on (its device and number), and each mount's read-only flag is
// asked of fstatvfs once.

#include "platform/posix/listing/dirstatus.h"
#include "platform/remembered.h"

#include "platform/posix/attributes/readattributes.h" // OnReadOnlyMount

#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unordered_map>

namespace plat::posix {

namespace {

// Whether each mount seen is read-only; read and added to by any thread,
// under Lock.
struct TMounts {
  std::mutex Lock;
  std::unordered_map<std::uint64_t, bool> ReadOnly; // by mount id
};

TMounts& Mounts() {
  static TMounts Held;
  return Held;
}

} // namespace

TDirState ReadDirState(int DirFd) {
  TDirState State;
  struct statx Stx {};
  if (statx(DirFd, "", AT_EMPTY_PATH, STATX_MTIME | STATX_MNT_ID, &Stx) != 0) {
    State.TimeError = errno;
    State.ReadOnly = OnReadOnlyMount(DirFd);
    return State;
  }
  State.WriteTime.tv_sec = Stx.stx_mtime.tv_sec;
  State.WriteTime.tv_nsec = Stx.stx_mtime.tv_nsec;
  State.MountKnown = true;
  State.Mount.Device = makedev(Stx.stx_dev_major, Stx.stx_dev_minor);
  State.Mount.Id = (Stx.stx_mask & STATX_MNT_ID) != 0 ? Stx.stx_mnt_id : 0;
  if ((Stx.stx_mask & STATX_MNT_ID) == 0) {
    State.ReadOnly = OnReadOnlyMount(DirFd);
    return State;
  }
  TMounts& M = Mounts();
  {
    const std::lock_guard<std::mutex> Held(M.Lock);
    const auto It = M.ReadOnly.find(Stx.stx_mnt_id);
    if (It != M.ReadOnly.end()) {
      State.ReadOnly = It->second;
      return State;
    }
  }
  State.ReadOnly = OnReadOnlyMount(DirFd);
  const std::lock_guard<std::mutex> Held(M.Lock);
  M.ReadOnly.emplace(Stx.stx_mnt_id, State.ReadOnly);
  return State;
}

namespace {

const TRemembered MountsRemembered(
    "read-only mounts",
    []() noexcept {
      TMounts& M = Mounts();
      const std::lock_guard<std::mutex> Held(M.Lock);
      M.ReadOnly.clear();
    },
    []() noexcept {
      TMounts& M = Mounts();
      const std::lock_guard<std::mutex> Held(M.Lock);
      return !M.ReadOnly.empty();
    });

} // namespace

} // namespace plat::posix
