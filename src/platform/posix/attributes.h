// The Windows view of a host entry: attribute bits, packed last-write time and
// size; and the writing of attribute bits.
//
// Read-only is the owner's write permission bit. Hidden, system and archive
// live in the extended attribute user.DOSATTRIB as hexadecimal text ("0x22");
// without it a file reads as archive and a directory as plain directory.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <sys/stat.h>

namespace plat::posix {

inline constexpr const char* DosAttribName = "user.DOSATTRIB";

// mtime in local time as a packed DOS date-time, clamped to 1980-01-01
// 00:00:00 .. 2107-12-31 23:59:58.
std::uint32_t PackDosTime(const timespec& Time);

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

// The attribute bits kept in user.DOSATTRIB.
inline constexpr std::uint32_t StoredBits = 0x02 | 0x04 | 0x20;
// Reads user.DOSATTRIB of a path; false when it has none (or none can be kept).
bool ReadStoredBits(const std::string& HostPath, dev_t Device, std::uint32_t& Bits);
// Writes user.DOSATTRIB; succeeds without writing where the file system keeps
// no extended attributes. Returns 0 or an errno value.
int WriteStoredBits(const std::string& HostPath, dev_t Device, std::uint32_t Bits);

// What is known of an entry's user.DOSATTRIB without reading it again.
inline constexpr int StoredUnknown = -2;
inline constexpr int StoredAbsent = -1; // otherwise the bits themselves

// Forgets which file systems have shown that they keep no extended
// attributes.
void ForgetFileSystems();

// Parses the text of user.DOSATTRIB; false when it is not one.
bool ParseStoredBits(const char* Text, ssize_t Length, std::uint32_t& Bits);

// Sets the attribute bits of the entry HostPath, whose status is St: the
// owner write bit and user.DOSATTRIB (whose present value Known gives, when
// it is known). A link is left as it is: changing it would change what it
// points to.
int WriteAttributes(const std::string& HostPath, const struct stat& St, std::uint32_t Attr,
                    int Known = StoredUnknown);

} // namespace plat::posix
