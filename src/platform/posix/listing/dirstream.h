// Reading the names of a directory: through a directory stream that is closed
// whatever happens, or straight from an open directory.
#pragma once

#include <dirent.h>
#include <functional>
#include <string>
#include <string_view>

namespace plat::posix {

// The one owner of an open directory stream: it closes the stream when it
// goes, and hands it on only by moving.
class TDirStream {
public:
  explicit TDirStream(DIR* Stream) : Dir(Stream) {}
  ~TDirStream();
  TDirStream(TDirStream&& Other) noexcept : Dir(Other.Dir) { Other.Dir = nullptr; }
  TDirStream& operator=(TDirStream&& Other) noexcept;
  TDirStream(const TDirStream&) = delete;
  TDirStream& operator=(const TDirStream&) = delete;

  DIR* Get() const { return Dir; }
  bool IsOpen() const { return Dir != nullptr; }

private:
  DIR* Dir = nullptr;
};

// Calls Each with every name of the directory HostDir, "." and ".." included,
// in the order the directory gives them. Returns 0 when every name was read,
// else the errno value of the failure to open the directory or to read it
// (Each may have seen some of the names by then).
int ListNames(const std::string& HostDir, const std::function<void(std::string_view)>& Each);

// The same for the directory open on DirFd, read from where the descriptor
// stands (the start, for one just opened) in large blocks. Linux reads them
// with getdents64 (dirstream_linux.cpp); a port may read a stream opened on a
// duplicate of the descriptor.
int ListNamesAt(int DirFd, const std::function<void(std::string_view)>& Each);

} // namespace plat::posix
