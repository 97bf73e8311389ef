// What a listing needs of the open directory itself: its last-write time
// and whether its file system is mounted read-only, in one status read.
#pragma once

#include <ctime>

namespace plat::posix {

struct TDirState {
  int TimeError = 0; // 0, or the errno value of the failed status read
  timespec WriteTime{};
  bool ReadOnly = false;
};

// Reads the state of the directory open on DirFd. Whether a file system is
// mounted read-only is asked once per mount, where the status names the
// mount; safe on any thread.
TDirState ReadDirState(int DirFd);

} // namespace plat::posix
