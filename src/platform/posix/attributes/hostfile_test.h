// What the POSIX backend's own tests set and read on a host file directly:
// the permission bits and the text of user.DOSATTRIB, the representation
// these tests are about.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace hostfile {

inline void Chmod(const std::string& Path, unsigned Mode) {
  ASSERT_EQ(chmod(Path.c_str(), static_cast<mode_t>(Mode)), 0)
      << Path << ": " << std::strerror(errno);
}

// The text of user.DOSATTRIB; empty when the entry has none.
inline std::string StoredText(const std::string& Path) {
  char Buffer[256];
  const ssize_t N = lgetxattr(Path.c_str(), "user.DOSATTRIB", Buffer, sizeof Buffer);
  return N < 0 ? std::string() : std::string(Buffer, static_cast<std::size_t>(N));
}

inline void SetStoredText(const std::string& Path, const std::string& Text) {
  ASSERT_EQ(lsetxattr(Path.c_str(), "user.DOSATTRIB", Text.data(), Text.size(), 0), 0)
      << Path << ": " << std::strerror(errno);
}

} // namespace hostfile
