// The system call getxattrat, which the C library does not wrap yet.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace plat::posix {

// Reads the extended attribute Attribute of the entry Name (a link is not
// followed) of the open directory DirFd into Buffer. Answers as lgetxattr
// does, with Offered true; with Offered false, and nothing read, where the
// system does not offer the call, which is learnt at the first try and not
// tried again until ResetState.
ssize_t GetXattrAt(int DirFd, const char* Name, const char* Attribute, char* Buffer,
                   std::size_t Size, bool& Offered);

} // namespace plat::posix
