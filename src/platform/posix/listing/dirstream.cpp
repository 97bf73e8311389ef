#include "platform/posix/listing/dirstream.h"

#include <cerrno>

namespace plat::posix {

TDirStream::~TDirStream() {
  if (Dir != nullptr) {
    closedir(Dir);
  }
}

TDirStream& TDirStream::operator=(TDirStream&& Other) noexcept {
  if (this != &Other) {
    if (Dir != nullptr) {
      closedir(Dir);
    }
    Dir = Other.Dir;
    Other.Dir = nullptr;
  }
  return *this;
}

int ListNames(const std::string& HostDir, const std::function<void(std::string_view)>& Each) {
  const TDirStream Stream(opendir(HostDir.c_str()));
  if (!Stream.IsOpen()) {
    return errno;
  }
  // readdir tells the end from a failure only by errno, which Each may
  // change: clear it before every call.
  for (;;) {
    errno = 0;
    const dirent* Entry = readdir(Stream.Get());
    if (Entry == nullptr) {
      return errno;
    }
    Each(Entry->d_name);
  }
}

} // namespace plat::posix
