// The stored attribute text on Linux: the extended attribute user.DOSATTRIB,
// in the user namespace, which every user may write on the files they may
// write.

#include "platform/posix/attributes/xattr.h"
#include "platform/posix/attributes/xattrat_linux.h"
#include "platform/posix/base/hostpath.h"

#include <cerrno>
#include <sys/xattr.h>

namespace plat::posix {

namespace {

constexpr const char* StoredName = "user.DOSATTRIB";

} // namespace

ssize_t GetStoredText(const std::string& HostPath, char* Buffer, std::size_t Size, bool Follow) {
  // The kernel adds no terminating null, so the returned length alone bounds the text; a nonzero
  // Size too small for it fails with ERANGE.
  return Follow ? getxattr(HostPath.c_str(), StoredName, Buffer, Size)
                : lgetxattr(HostPath.c_str(), StoredName, Buffer, Size);
}

int SetStoredText(const std::string& HostPath, const char* Text, std::size_t Size, bool Follow) {
  // Flags of 0 create the attribute or replace its value, so it need not exist beforehand.
  return Follow ? setxattr(HostPath.c_str(), StoredName, Text, Size, 0)
                : lsetxattr(HostPath.c_str(), StoredName, Text, Size, 0);
}

ssize_t GetStoredTextOf(int Fd, char* Buffer, std::size_t Size) {
  return fgetxattr(Fd, StoredName, Buffer, Size);
}

int SetStoredTextOf(int Fd, const char* Text, std::size_t Size) {
  return fsetxattr(Fd, StoredName, Text, Size, 0);
}

ssize_t GetStoredTextAt(int DirFd, const std::string& HostDir, const char* Name, char* Buffer,
                        std::size_t Size) {
  bool Offered = false;
  const ssize_t N = GetXattrAt(DirFd, Name, StoredName, Buffer, Size, Offered);
  // Offered, not N, decides the fallback: -1 with Offered true is a real answer, such as ENODATA,
  // returned with errno untouched. Otherwise the joined path is read, again without following a
  // link.
  return Offered ? N : GetStoredText(HostJoin(HostDir, Name), Buffer, Size);
}

bool NoStoredText(int Error) {
  return Error == ENODATA;
}

bool StoredTextUnsupported(int Error) {
  // Linux gives both names one value; POSIX lets them differ.
  return Error == ENOTSUP || Error == EOPNOTSUPP;
}

} // namespace plat::posix
