// Where the host keeps the stored attribute bits of an entry: the text of
// one extended attribute (attributes.h gives its form). Each call answers as
// the system's own calls do: the length of the text read, or 0 for a write
// that was made; -1 with errno set on failure.
//
// Linux keeps it as user.DOSATTRIB (xattr_linux.cpp); a port provides these
// calls for its own system.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace plat::posix {

// The text of the entry HostPath itself: a link is not followed unless
// Follow is set (for a descriptor's name under /proc, which names the file
// it is open on).
ssize_t GetStoredText(const std::string& HostPath, char* Buffer, std::size_t Size,
                      bool Follow = false);
int SetStoredText(const std::string& HostPath, const char* Text, std::size_t Size,
                  bool Follow = false);
// The text of the file open on Fd.
ssize_t GetStoredTextOf(int Fd, char* Buffer, std::size_t Size);
int SetStoredTextOf(int Fd, const char* Text, std::size_t Size);
// The text of the entry Name (a link is not followed) of the open directory
// DirFd, whose path is HostDir: read relative to the directory where the
// system can, which saves walking the whole path for each entry of a listing.
ssize_t GetStoredTextAt(int DirFd, const std::string& HostDir, const char* Name, char* Buffer,
                        std::size_t Size);

// What the errno value of a failed call says: that the entry has no such
// text, or that its file system keeps none at all.
bool NoStoredText(int Error);
bool StoredTextUnsupported(int Error);

} // namespace plat::posix
