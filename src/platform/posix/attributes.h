// The Windows view of a host entry: attribute bits, packed last-write time and
// size; and the writing of attribute bits.
//
// Read-only is the owner's write permission bit. Hidden, system and archive
// are stored as hexadecimal text ("0x22") where the host keeps such texts
// (xattr.h: on Linux the extended attribute user.DOSATTRIB); without it a file
// reads as archive and a directory as plain directory.
#pragma once

#include "platform/platform.h"
#include "platform/posix/localtime.h" // PackDosTime

#include <cstdint>
#include <ctime>
#include <string>
#include <sys/stat.h>

namespace plat::posix {

struct TEntryInfo {
  bool Listed = false; // false: not shown to the program (a special file, a dangling link)
  std::uint32_t Attr = 0;
  std::uint32_t Time = 0;
  std::uint32_t Size = 0;
};

// Reads the entry Name of the open directory DirFd (whose host path is
// HostDir). Returns 0, or an errno value when the entry cannot be read; an
// entry that has vanished meanwhile is reported as not listed.
int ReadEntry(int DirFd, const std::string& HostDir, const char* Name, TEntryInfo& Info);

// The attribute bits kept in the stored text.
inline constexpr std::uint32_t StoredBits = faHidden | faSysFile | faArchive;
// Reads the stored bits of a path; false when it has none (or none can be kept).
bool ReadStoredBits(const std::string& HostPath, dev_t Device, std::uint32_t& Bits);
// Writes the stored bits; succeeds without writing where the file system keeps
// no stored texts. Returns 0 or an errno value.
int WriteStoredBits(const std::string& HostPath, dev_t Device, std::uint32_t Bits);

// What is known of an entry's stored bits without reading them again.
inline constexpr int StoredUnknown = -2;
inline constexpr int StoredAbsent = -1; // otherwise the bits themselves

// Forgets which file systems have shown that they keep no stored texts.
void ForgetFileSystems();

// Parses a stored text; false when it is not one.
bool ParseStoredBits(const char* Text, ssize_t Length, std::uint32_t& Bits);

// Sets the attribute bits of the entry HostPath, whose status is St: the
// owner write bit and the stored bits (whose present value Known gives, when
// they are known). A link is left as it is: changing it would change what it
// points to.
int WriteAttributes(const std::string& HostPath, const struct stat& St, std::uint32_t Attr,
                    int Known = StoredUnknown);

} // namespace plat::posix
