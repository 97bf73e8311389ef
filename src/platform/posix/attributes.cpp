#include "platform/posix/attributes.h"

#include "platform/platform.h"
#include "platform/posix/fdpath.h"
#include "platform/posix/scanstate.h"
#include "platform/posix/xattr.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/statvfs.h>
#include <unistd.h>

namespace plat::posix {

namespace {

// Devices whose file system has shown that it keeps no extended attributes.
// Entries are read on several threads at once (workers.h).
class TNoXattrDevices {
public:
  bool Has(dev_t Device) {
    if (!Any.load(std::memory_order_acquire)) {
      return false;
    }
    std::lock_guard<std::mutex> Lock(Mutex);
    return Devices.count(Device) != 0;
  }
  void Clear() {
    std::lock_guard<std::mutex> Lock(Mutex);
    Devices.clear();
    Any.store(false, std::memory_order_release);
  }
  void insert(dev_t Device) {
    std::lock_guard<std::mutex> Lock(Mutex);
    Devices.insert(Device);
    Any.store(true, std::memory_order_release);
  }

private:
  std::atomic<bool> Any{false};
  std::mutex Mutex;
  std::set<dev_t> Devices;
};

TNoXattrDevices& NoXattrDevices() {
  static TNoXattrDevices Devices;
  return Devices;
}

bool KeepsXattrs(dev_t Device) {
  return !NoXattrDevices().Has(Device);
}

std::string StoredText(std::uint32_t Bits) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "0x%x", Bits & StoredBits);
  return Text;
}

std::uint32_t SizeLow32(off_t Size) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(Size) & 0xFFFFFFFFu);
}

} // namespace

bool ModeNotKept(int Error, uid_t Owner) {
  if (Error == ENOSYS || Error == EOPNOTSUPP || Error == ENOTSUP) {
    return true;
  }
  // The owner, and the superuser, may change any permission the file
  // system keeps: a refusal to them is the file system's.
  return Error == EPERM && (Owner == geteuid() || geteuid() == 0);
}

void ForgetFileSystems() {
  NoXattrDevices().Clear();
}

bool ParseStoredBits(const char* Text, ssize_t Length, std::uint32_t& Bits) {
  std::string Value(Text, static_cast<std::size_t>(Length));
  const std::size_t Nul = Value.find('\0');
  if (Nul != std::string::npos) {
    Value.resize(Nul);
  }
  if (Value.size() < 3 || Value[0] != '0' || (Value[1] != 'x' && Value[1] != 'X')) {
    return false;
  }
  char* End = nullptr;
  const unsigned long Parsed = std::strtoul(Value.c_str() + 2, &End, 16);
  if (End == Value.c_str() + 2) {
    return false;
  }
  Bits = static_cast<std::uint32_t>(Parsed) & StoredBits;
  return true;
}

bool OnReadOnlyMount(int Fd) {
  struct statvfs Vfs {};
  return fstatvfs(Fd, &Vfs) == 0 && (Vfs.f_flag & ST_RDONLY) != 0;
}

int ReadEntry(int DirFd, const std::string& HostDir, const char* Name, TEntryInfo& Info,
              bool ReadOnly) {
  Info = TEntryInfo{};
  struct stat St {};
  if (fstatat(DirFd, Name, &St, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? 0 : errno;
  }
  const bool IsLink = S_ISLNK(St.st_mode);
  if (IsLink) {
    struct stat Target {};
    if (fstatat(DirFd, Name, &Target, 0) != 0) {
      // A dangling link (or a loop of links) is not shown.
      return (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) ? 0 : errno;
    }
    if (S_ISDIR(Target.st_mode)) {
      // Shown as a directory that is never descended into.
      Info.Listed = true;
      Info.Attr = faDirectory | faReparsePoint;
      Info.Time = PackDosTime(St.st_mtim);
      return 0;
    }
    if (!S_ISREG(Target.st_mode)) {
      return 0;
    }
    // A link to a file stands for the file's contents; it keeps no
    // attributes of its own.
    Info.Listed = true;
    Info.Attr = (Target.st_mode & S_IWUSR) != 0 ? 0 : faReadOnly;
    Info.Time = PackDosTime(Target.st_mtim);
    Info.Size = SizeLow32(Target.st_size);
    Info.State = FileStateOf(Target);
    return 0;
  }
  const bool IsDir = S_ISDIR(St.st_mode);
  if (!IsDir && !S_ISREG(St.st_mode)) {
    return 0; // devices, pipes and sockets are not synchronised
  }
  // Nothing can be written to a read-only file system, so nothing there
  // waits to be archived.
  std::uint32_t Bits = IsDir || ReadOnly ? 0 : faArchive;
  if (KeepsXattrs(St.st_dev)) {
    char Buffer[256];
    const ssize_t N = GetStoredTextAt(DirFd, HostDir, Name, Buffer, sizeof Buffer);
    if (N >= 0 && ParseStoredBits(Buffer, N, Bits) && ReadOnly) {
      Bits &= ~faArchive;
    } else if (N < 0 && StoredTextUnsupported(errno)) {
      NoXattrDevices().insert(St.st_dev);
    }
  }
  Info.Listed = true;
  Info.Attr = Bits | (IsDir ? faDirectory : 0) | ((St.st_mode & S_IWUSR) != 0 ? 0 : faReadOnly);
  Info.Time = PackDosTime(St.st_mtim);
  Info.Size = IsDir ? 0 : SizeLow32(St.st_size);
  if (!IsDir) {
    Info.State = FileStateOf(St);
  }
  return 0;
}

namespace {

// Sets the permission bits of the entry owned by Owner; succeeds without
// setting them where the file system keeps none.
int SetMode(const TAttrTarget& Target, uid_t Owner, mode_t Mode) {
  const int Result =
      Target.ByName ? chmod(FdPath(Target.Fd).c_str(), Mode) : fchmod(Target.Fd, Mode);
  if (Result == 0 || ModeNotKept(errno, Owner)) {
    return 0;
  }
  return errno;
}

// Reads the stored bits; false when there are none (or none can be kept).
bool ReadStoredBits(const TAttrTarget& Target, dev_t Device, std::uint32_t& Bits) {
  if (!KeepsXattrs(Device)) {
    return false;
  }
  char Buffer[256];
  const ssize_t N = Target.ByName ? GetStoredText(FdPath(Target.Fd), Buffer, sizeof Buffer, true)
                                  : GetStoredTextOf(Target.Fd, Buffer, sizeof Buffer);
  if (N < 0) {
    if (StoredTextUnsupported(errno)) {
      NoXattrDevices().insert(Device);
    }
    return false;
  }
  return ParseStoredBits(Buffer, N, Bits);
}

// Writes the stored bits; succeeds without writing where the file system
// keeps no stored texts. Returns 0 or an errno value.
int WriteStoredBits(const TAttrTarget& Target, dev_t Device, std::uint32_t Bits) {
  if (!KeepsXattrs(Device)) {
    return 0;
  }
  const std::string Text = StoredText(Bits);
  const int Result = Target.ByName
                         ? SetStoredText(FdPath(Target.Fd), Text.data(), Text.size(), true)
                         : SetStoredTextOf(Target.Fd, Text.data(), Text.size());
  if (Result != 0) {
    if (StoredTextUnsupported(errno)) {
      NoXattrDevices().insert(Device);
      return 0;
    }
    return errno;
  }
  return 0;
}

} // namespace

int OpenAttrTarget(int Dir, const std::string& Name, TFd& Fd, TAttrTarget& Target, bool& Linked,
                   struct stat& St) {
  Linked = false;
  // Reading opens no device or pipe and never waits on one.
  Fd.Reset(openat(Dir, Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  Target = TAttrTarget{};
  if (!Fd.IsOpen() && errno == EACCES) {
    Fd.Reset(openat(Dir, Name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    Target.ByName = true;
  }
  if (!Fd.IsOpen()) {
    if (errno == ELOOP) {
      Linked = true;
      return 0;
    }
    return errno;
  }
  if (fstat(Fd.Get(), &St) != 0) {
    return errno;
  }
  if (S_ISLNK(St.st_mode)) {
    Linked = true;
    Fd.Reset();
    return 0;
  }
  Target.Fd = Fd.Get();
  return 0;
}

namespace {

int WriteAttributesOf(const TAttrTarget& Target, const struct stat& St, mode_t Wanted,
                      std::uint32_t Attr, bool Present, std::uint32_t Stored) {
  const mode_t Mode = St.st_mode & 07777;
  if (Present && Stored == (Attr & StoredBits)) {
    return Wanted != Mode ? SetMode(Target, St.st_uid, Wanted) : 0;
  }
  // Writing the extended attribute needs write permission: make the entry
  // writable first, take the write bit away last.
  if ((Mode & S_IWUSR) == 0) {
    const int Error = SetMode(Target, St.st_uid, Mode | S_IWUSR);
    if (Error != 0) {
      return Error;
    }
  }
  const int Error = WriteStoredBits(Target, St.st_dev, Attr);
  if (Error != 0) {
    if ((Mode & S_IWUSR) == 0) {
      SetMode(Target, St.st_uid, Mode);
    }
    return Error;
  }
  return Wanted != (Mode | S_IWUSR) ? SetMode(Target, St.st_uid, Wanted) : 0;
}

} // namespace

int WriteAttributes(const TAttrTarget& Target, const struct stat& St, std::uint32_t Attr,
                    int Known) {
  const mode_t Mode = St.st_mode & 07777;
  const mode_t Wanted =
      (Attr & faReadOnly) != 0 ? (Mode & ~static_cast<mode_t>(S_IWUSR)) : (Mode | S_IWUSR);
  // Reading is much cheaper than writing: leave what is already right.
  std::uint32_t Stored = 0;
  const bool Present =
      Known == StoredUnknown ? ReadStoredBits(Target, St.st_dev, Stored) : Known != StoredAbsent;
  if (Known >= 0) {
    Stored = static_cast<std::uint32_t>(Known);
  }
  const int Error = WriteAttributesOf(Target, St, Wanted, Attr, Present, Stored);
  // A file system mounted read-only refuses every write; an entry there
  // reads without the archive bit, so it already is as asked when its other
  // stored bits (none, without a stored text) and read-only are.
  const std::uint32_t Shown = Present ? Stored & ~faArchive : 0;
  if (Error == EROFS && Shown == (Attr & StoredBits) && Wanted == Mode) {
    return 0;
  }
  return Error;
}

} // namespace plat::posix
