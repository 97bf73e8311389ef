// An entry opened to have its attributes written, and the one place that
// chooses how each write reaches it. Mostly the descriptor is open on the
// entry itself, and every call is made on it. Where the entry may not be
// read, the descriptor only stands for it (OpenPathOnly), which the calls on
// a descriptor refuse: they go by the descriptor's name under the system's
// descriptor directory instead (fdpath.h), which reaches the very entry the
// descriptor is open on, whatever has become of the entry's own name.
#pragma once

#include "platform/posix/base/fd.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace plat::posix {

class TAttrTarget {
public:
  TAttrTarget() = default;
  // The calls are made on OpenFd, open on the entry itself.
  explicit TAttrTarget(int OpenFd) : Fd(OpenFd) {}
  // The calls go by the name of PathFd, which only stands for the entry.
  static TAttrTarget ByNameOf(int PathFd);

  // The descriptor, which tells the entry's file system.
  int Descriptor() const { return Fd; }

  // Each answers as the call it stands for: the permission bits and the
  // status as the system's own calls (0, or -1 with errno set), the stored
  // text as xattr.h, the NTFS word as ntfsword.h (0 or an errno value).
  int ChangeMode(mode_t Mode) const;
  int ReadStatus(struct stat& St) const;
  ssize_t ReadStoredText(char* Buffer, std::size_t Size) const;
  int WriteStoredText(const char* Text, std::size_t Size) const;
  int ReadNtfsWord(std::uint32_t& Word) const;
  int WriteNtfsWord(std::uint32_t Word) const;
  // A descriptor open on the entry itself, as the FAT driver's requests
  // take one (fatword.h): Fd, or one opened by name and held in Opened. -1,
  // with errno set, when none can be opened.
  int RequestFd(TFd& Opened) const;

private:
  int Fd = -1;
  std::string Name; // the descriptor's name; empty when the calls are made on Fd
};

// Opens the entry Name of the open directory Dir for its attributes to be
// written, never through a link: Linked is set, and nothing opened, when
// the entry is a link. On success Fd holds what Target writes through, and
// St is the opened entry's status.
int OpenAttrTarget(int Dir, const std::string& Name, TFd& Fd, TAttrTarget& Target, bool& Linked,
                   struct stat& St);

} // namespace plat::posix
