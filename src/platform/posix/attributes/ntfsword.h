// The attribute word that NTFS keeps for every entry, as its drivers on
// Linux show it (ntfs-3g and the kernel's ntfs3): the extended attribute
// system.ntfs_attrib_be, four bytes, most significant first, holding the
// Windows attribute bits themselves. Each call returns 0 or an errno value.
#pragma once

#include <cstdint>
#include <string>

namespace plat::posix {

// The word of the entry HostPath; a link at its end is followed (for a
// descriptor's name under /proc, which names the file it is open on).
int GetNtfsWord(const std::string& HostPath, std::uint32_t& Word);
int SetNtfsWord(const std::string& HostPath, std::uint32_t Word);
// The word of the file open on Fd.
int GetNtfsWordOf(int Fd, std::uint32_t& Word);
int SetNtfsWordOf(int Fd, std::uint32_t Word);
// The word of the entry Name of the open directory DirFd (whose path is
// HostDir); a link is not followed.
int GetNtfsWordAt(int DirFd, const std::string& HostDir, const char* Name, std::uint32_t& Word);

} // namespace plat::posix
