// The one owner of an open file descriptor: it closes the descriptor when it
// goes, and hands it on only by moving, never by copying.
#pragma once

namespace plat::posix {

// The open flag for a descriptor that only stands for an entry, to open or
// look at others relative to it or to name it to the system, without the
// right or the need to read it: O_PATH on Linux (fd_linux.cpp). Every such
// open of the backend uses it.
extern const int OpenPathOnly;

class TFd {
public:
  TFd() = default;
  explicit TFd(int Descriptor) : Fd(Descriptor) {}
  ~TFd() { Reset(); }
  TFd(TFd&& Other) noexcept : Fd(Other.Release()) {}
  TFd& operator=(TFd&& Other) noexcept {
    if (this != &Other) {
      Reset(Other.Release());
    }
    return *this;
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;

  // The descriptor, or -1 when none is held.
  int Get() const { return Fd; }
  bool IsOpen() const { return Fd >= 0; }
  // Closes what is held and holds Descriptor (-1: nothing) in its place.
  // errno stays as it was, so that a failure just before can still be read.
  void Reset(int Descriptor = -1);
  // Gives the descriptor up without closing it.
  int Release() {
    const int Held = Fd;
    Fd = -1;
    return Held;
  }

private:
  int Fd = -1;
};

} // namespace plat::posix
