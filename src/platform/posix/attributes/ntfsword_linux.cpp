// The NTFS attribute word through the extended attribute calls.

#include "platform/posix/attributes/ntfsword.h"
#include "platform/posix/attributes/xattrat_linux.h"
#include "platform/posix/base/hostpath.h"

#include <cerrno>
#include <sys/xattr.h>

namespace plat::posix {

namespace {

// Reads hand the raw result of an extended attribute call to one decoder, and writes send the four
// bytes of one encoder, so both agree on the byte order whatever the host's own. The calls differ
// only in how they reach the entry.
constexpr const char* WordName = "system.ntfs_attrib_be";

// N is the attribute call's result; Word stays untouched on an error.
int Decoded(ssize_t N, const unsigned char (&Bytes)[4], std::uint32_t& Word) {
  if (N < 0) {
    return errno;
  }
  // Only a shorter value gets here: a longer one already fails in the call with ERANGE.
  if (N != 4) {
    return EINVAL;
  }
  // Bytes 00 00 01 02 give 0x102. Widening first keeps the shift by 24 out of int's sign bit.
  Word = (std::uint32_t{Bytes[0]} << 24) | (std::uint32_t{Bytes[1]} << 16) |
         (std::uint32_t{Bytes[2]} << 8) | std::uint32_t{Bytes[3]};
  return 0;
}

struct TEncoded {
  unsigned char Bytes[4];
};

TEncoded Encoded(std::uint32_t Word) {
  return {{static_cast<unsigned char>(Word >> 24), static_cast<unsigned char>(Word >> 16),
           static_cast<unsigned char>(Word >> 8), static_cast<unsigned char>(Word)}};
}

} // namespace

int GetNtfsWord(const std::string& HostPath, std::uint32_t& Word) {
  unsigned char Bytes[4];
  return Decoded(getxattr(HostPath.c_str(), WordName, Bytes, sizeof Bytes), Bytes, Word);
}

int SetNtfsWord(const std::string& HostPath, std::uint32_t Word) {
  const TEncoded Value = Encoded(Word);
  return setxattr(HostPath.c_str(), WordName, Value.Bytes, sizeof Value.Bytes, 0) == 0 ? 0 : errno;
}

int GetNtfsWordOf(int Fd, std::uint32_t& Word) {
  unsigned char Bytes[4];
  return Decoded(fgetxattr(Fd, WordName, Bytes, sizeof Bytes), Bytes, Word);
}

int SetNtfsWordOf(int Fd, std::uint32_t Word) {
  const TEncoded Value = Encoded(Word);
  return fsetxattr(Fd, WordName, Value.Bytes, sizeof Value.Bytes, 0) == 0 ? 0 : errno;
}

int GetNtfsWordAt(int DirFd, const std::string& HostDir, const char* Name, std::uint32_t& Word) {
  unsigned char Bytes[4];
  bool Offered = false;
  ssize_t N =
      GetXattrAt(DirFd, Name, WordName, reinterpret_cast<char*>(Bytes), sizeof Bytes, Offered);
  // Without Offered, N is replaced by a read through the path; lgetxattr still does not follow a
  // final link.
  if (!Offered) {
    N = lgetxattr(HostJoin(HostDir, Name).c_str(), WordName, Bytes, sizeof Bytes);
  }
  return Decoded(N, Bytes, Word);
}

} // namespace plat::posix
