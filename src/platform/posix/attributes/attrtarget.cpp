// Each call of an attribute target, made on its descriptor or by its name.

#include "platform/posix/attributes/attrtarget.h"

#include "platform/posix/attributes/ntfsword.h"
#include "platform/posix/attributes/xattr.h"
#include "platform/posix/base/fdpath.h"

#include <cerrno>
#include <fcntl.h>

namespace plat::posix {

// A non-empty Name is what sends the calls below through the path; Fd stays set so that Descriptor
// still answers. The target owns no descriptor, and the name stands for an open one, so PathFd
// must stay open for as long as the target is used.
TAttrTarget TAttrTarget::ByNameOf(int PathFd) {
  TAttrTarget Target(PathFd);
  Target.Name = FdPath(PathFd);
  return Target;
}

int TAttrTarget::ChangeMode(mode_t Mode) const {
  return Name.empty() ? fchmod(Fd, Mode) : chmod(Name.c_str(), Mode);
}

int TAttrTarget::ReadStatus(struct stat& St) const {
  return Name.empty() ? fstat(Fd, &St) : stat(Name.c_str(), &St);
}

ssize_t TAttrTarget::ReadStoredText(char* Buffer, std::size_t Size) const {
  // The name is a link to the entry, which is followed.
  return Name.empty() ? GetStoredTextOf(Fd, Buffer, Size) : GetStoredText(Name, Buffer, Size, true);
}

int TAttrTarget::WriteStoredText(const char* Text, std::size_t Size) const {
  return Name.empty() ? SetStoredTextOf(Fd, Text, Size) : SetStoredText(Name, Text, Size, true);
}

int TAttrTarget::ReadNtfsWord(std::uint32_t& Word) const {
  return Name.empty() ? GetNtfsWordOf(Fd, Word) : GetNtfsWord(Name, Word);
}

int TAttrTarget::WriteNtfsWord(std::uint32_t Word) const {
  return Name.empty() ? SetNtfsWordOf(Fd, Word) : SetNtfsWord(Name, Word);
}

// Opened takes ownership only of a descriptor opened by name; otherwise it is left as it was and
// the result is borrowed from whoever holds Fd.
int TAttrTarget::RequestFd(TFd& Opened) const {
  if (Name.empty()) {
    return Fd;
  }
  Opened.Reset(open(Name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  return Opened.Get();
}

int OpenAttrTarget(int Dir, const std::string& Name, TFd& Fd, TAttrTarget& Target, bool& Linked,
                   struct stat& St) {
  Linked = false;
  // Reading opens no device or pipe and never waits on one.
  Fd.Reset(openat(Dir, Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  Target = TAttrTarget{};
  bool ByName = false;
  // Only a refused read falls back to a descriptor that needs no read permission on the entry;
  // other errors are judged below.
  if (!Fd.IsOpen() && errno == EACCES) {
    Fd.Reset(openat(Dir, Name.c_str(), OpenPathOnly | O_NOFOLLOW | O_CLOEXEC));
    ByName = true;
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
  // Opened path-only with O_NOFOLLOW, a link yields a descriptor on itself rather than ELOOP, so
  // the status must tell it. This too returns 0: callers test Linked before using Target.
  if (S_ISLNK(St.st_mode)) {
    Linked = true;
    Fd.Reset();
    return 0;
  }
  Target = ByName ? TAttrTarget::ByNameOf(Fd.Get()) : TAttrTarget(Fd.Get());
  return 0;
}

} // namespace plat::posix
