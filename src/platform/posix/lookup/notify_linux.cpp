// Change notification on Linux: inotify. A directory is watched through the
// /proc/self/fd name of the descriptor it was opened on, so that the watch is
// on the very directory that was opened whatever became of its path.

#include "platform/posix/base/fdpath.h"
#include "platform/posix/lookup/notify.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <mutex>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace plat::posix {

namespace {

// The devices whose file systems have been found not heard in full: asked
// no more, as on a network share each asking costs a round trip to the
// server. Only that answer is kept; a device number taken by another file
// system later costs no more than the question asked once again.
std::mutex UnheardMutex;
std::vector<dev_t> Unheard; // under UnheardMutex

// The device of the directory open on DirFd, from what the kernel holds of
// it; false where that cannot be read.
bool DeviceOf(int DirFd, dev_t& Device) {
  struct statx St {};
  if (statx(DirFd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_INO, &St) != 0) {
    return false;
  }
  Device = makedev(St.stx_dev_major, St.stx_dev_minor);
  return true;
}

bool HeardInFull(std::uint32_t Type) {
  switch (Type) {
  case EXT4_SUPER_MAGIC: // ext2, ext3 and ext4 share it
  case XFS_SUPER_MAGIC:
  case BTRFS_SUPER_MAGIC:
  case TMPFS_MAGIC:
  case RAMFS_MAGIC:
  case F2FS_SUPER_MAGIC:
    return true;
  default:
    return false;
  }
}

} // namespace

int OpenNotifier(TFd& Notifier) {
  Notifier.Reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  return Notifier.IsOpen() ? 0 : errno;
}

bool KnownNotHeard(int DirFd) {
  {
    const std::lock_guard<std::mutex> Lock(UnheardMutex);
    if (Unheard.empty()) {
      return false;
    }
  }
  dev_t Device = 0;
  if (!DeviceOf(DirFd, Device)) {
    return false;
  }
  const std::lock_guard<std::mutex> Lock(UnheardMutex);
  return std::find(Unheard.begin(), Unheard.end(), Device) != Unheard.end();
}

bool HearsEveryChange(int DirFd) {
  // inotify hears the changes made through this kernel's file system calls
  // only: a network file system's other clients and a user-space file
  // system's own daemon change entries unheard. These file systems have no
  // way in but this kernel.
  if (KnownNotHeard(DirFd)) {
    return false;
  }
  struct statfs Fs {};
  if (fstatfs(DirFd, &Fs) != 0) {
    return false;
  }
  const bool Heard = HeardInFull(static_cast<std::uint32_t>(Fs.f_type));
  dev_t Device = 0;
  if (!Heard && DeviceOf(DirFd, Device)) {
    const std::lock_guard<std::mutex> Lock(UnheardMutex);
    Unheard.push_back(Device);
  }
  return Heard;
}

int WatchDirectory(int Notifier, int DirFd, int& Watch) {
  // No IN_MASK_ADD: watching again leaves the same mask and the same watch.
  constexpr std::uint32_t Mask = IN_ONLYDIR | IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM |
                                 IN_DELETE_SELF | IN_MOVE_SELF | IN_EXCL_UNLINK;
  Watch = inotify_add_watch(Notifier, FdPath(DirFd).c_str(), Mask);
  return Watch >= 0 ? 0 : errno;
}

void EndWatch(int Notifier, int Watch) {
  inotify_rm_watch(Notifier, Watch);
}

int TakeNotices(int Notifier, const std::function<void(const TNotice&)>& Each) {
  alignas(inotify_event) char Buffer[65536];
  for (;;) {
    const ssize_t Got = read(Notifier, Buffer, sizeof Buffer);
    if (Got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno == EAGAIN ? 0 : errno;
    }
    for (std::size_t At = 0; At < static_cast<std::size_t>(Got);) {
      inotify_event Event{};
      std::memcpy(&Event, Buffer + At, sizeof Event);
      const char* Name = Buffer + At + sizeof Event;
      At += sizeof Event + Event.len;
      TNotice Notice;
      Notice.Watch = Event.wd;
      if ((Event.mask & IN_Q_OVERFLOW) != 0) {
        Notice.Kind = TNoticeKind::nkOverflow;
      } else if ((Event.mask & IN_IGNORED) != 0) {
        Notice.Kind = TNoticeKind::nkWatchGone;
      } else if ((Event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
        Notice.Kind = TNoticeKind::nkDropWatch;
      } else if ((Event.mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
        Notice.Kind = TNoticeKind::nkAdded;
        Notice.Name = std::string_view(Name, strnlen(Name, Event.len));
      } else if ((Event.mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
        Notice.Kind = TNoticeKind::nkRemoved;
        Notice.Name = std::string_view(Name, strnlen(Name, Event.len));
      } else {
        continue; // IN_UNMOUNT: the end of the watch follows
      }
      Each(Notice);
    }
    // A read hands over every queued notice that fits; with room left for
    // the largest one, none was left behind.
    if (sizeof Buffer - static_cast<std::size_t>(Got) >= sizeof(inotify_event) + NAME_MAX + 1) {
      return 0;
    }
  }
}

} // namespace plat::posix
