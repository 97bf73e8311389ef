#include "platform/posix/copy/contents.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <vector>

namespace plat::posix {

namespace {

// Copies Length bytes at Offset through a buffer of the process; a source
// that ends sooner ends the copy there. Both files are read and written at
// their own offsets, which it moves.
int CopyRangeByReadWrite(int From, int To, off_t Offset, off_t Length) {
  // One buffer for each thread that copies.
  thread_local std::vector<char> Buffer(1 << 20);
  if (lseek(From, Offset, SEEK_SET) < 0 || lseek(To, Offset, SEEK_SET) < 0) {
    return errno;
  }
  for (off_t Left = Length; Left > 0;) {
    const auto Want =
        static_cast<std::size_t>(std::min<off_t>(Left, static_cast<off_t>(Buffer.size())));
    const ssize_t Got = read(From, Buffer.data(), Want);
    if (Got == 0) {
      return 0;
    }
    if (Got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    std::size_t Done = 0;
    while (Done < static_cast<std::size_t>(Got)) {
      const ssize_t Put = write(To, Buffer.data() + Done, static_cast<std::size_t>(Got) - Done);
      if (Put < 0) {
        if (errno == EINTR) {
          continue;
        }
        return errno;
      }
      Done += static_cast<std::size_t>(Put);
    }
    Left -= Got;
  }
  return 0;
}

int CopyRange(int From, int To, off_t Offset, off_t Length) {
  bool Copied = false;
  const int Error = CopyRangeInKernel(From, To, Offset, Length, Copied);
  if (Error != 0 || Copied) {
    return Error;
  }
  return CopyRangeByReadWrite(From, To, Offset, Length);
}

// The next part of From at or after Offset that holds data, up to Size:
// Start and End, Start == Size when there is none. A file system that cannot
// tell data from holes has one part, all data. Returns 0 or an errno value.
int NextData(int From, off_t Offset, off_t Size, off_t& Start, off_t& End) {
#if defined(SEEK_DATA) && defined(SEEK_HOLE)
  Start = lseek(From, Offset, SEEK_DATA);
  if (Start < 0) {
    if (errno == ENXIO) {
      // Nothing but a hole from here on (or the file has shrunk).
      Start = End = Size;
      return 0;
    }
    if (errno != EINVAL) {
      return errno;
    }
    Start = Offset;
    End = Size;
    return 0;
  }
  End = lseek(From, Start, SEEK_HOLE);
  if (End < 0) {
    return errno;
  }
  Start = std::min(Start, Size);
  End = std::min(End, Size);
  return 0;
#else
  Start = Offset;
  End = Size;
  return 0;
#endif
}

} // namespace

int CopyContents(int From, int To, off_t Size, off_t Allocated) {
  // A clone keeps the holes by itself.
  bool Cloned = false;
  int Error = CloneInKernel(From, To, Cloned);
  if (Error != 0 || Cloned) {
    return Error;
  }
  if (Allocated >= Size) {
    // No room for a hole: the whole file is data. Should it change size
    // meanwhile, the caller's check of its state sees it and copies again.
    ReserveInKernel(To, Size);
    return CopyRange(From, To, 0, Size);
  }
  // Otherwise the parts that hold data, one after the other; what lies
  // between them is never written and stays a hole.
  for (off_t Offset = 0; Offset < Size;) {
    off_t Start = 0;
    off_t End = 0;
    Error = NextData(From, Offset, Size, Start, End);
    if (Error != 0) {
      return Error;
    }
    if (Start >= Size) {
      break;
    }
    Error = CopyRange(From, To, Start, End - Start);
    if (Error != 0) {
      return Error;
    }
    Offset = End;
  }
  // A hole at the end has no data to write: the size says it.
  return ftruncate(To, Size) == 0 ? 0 : errno;
}

} // namespace plat::posix
