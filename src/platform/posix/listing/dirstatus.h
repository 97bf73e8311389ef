// What a listing needs of the open directory itself: its last-write time,
// the mount it lies on and whether that is mounted read-only, in one status
// read.
#pragma once

#include "platform/posix/change/mounts.h"

#include <ctime>

namespace plat::posix {

struct TDirState {
  int TimeError = 0; // 0, or the errno value of the failed status read
  timespec WriteTime{};
  bool ReadOnly = false;
  // The mount it lies on, where the status read told it (MountKnown).
  bool MountKnown = false;
  TMount Mount;
};

// Reads the state of the directory open on DirFd. Whether a file system is
// mounted read-only is asked once per mount, where the status names the
// mount; safe on any thread.
TDirState ReadDirState(int DirFd);

} // namespace plat::posix
