// The kernel's word that names were added to or removed from a directory:
// what lets a remembered listing of a directory be proven current. Linux
// has inotify (notify_linux.cpp). A port without such a means provides these
// with an OpenNotifier that always fails (the others are then never called);
// every lookup then reads its directory afresh, with the same answers.
#pragma once

#include "platform/posix/base/fd.h"

#include <functional>
#include <string_view>

namespace plat::posix {

enum class TNoticeKind {
  nkAdded,     // Name was made in, or moved into, the watched directory
  nkRemoved,   // Name was removed from, or moved out of, it
  nkDropWatch, // the directory itself is gone or moved: its listing is to go
  nkWatchGone, // the watch has ended; Watch may be handed out again later
  nkOverflow   // notices were lost: nothing the notifier told is enough now
};

struct TNotice {
  TNoticeKind Kind = TNoticeKind::nkOverflow;
  int Watch = -1; // the watch it is about (none for an overflow)
  std::string_view Name;
};

// Opens a notifier that never blocks. Returns 0 or an errno value.
int OpenNotifier(TFd& Notifier);

// Whether the notifier hears of every change to the entries of the
// directory open on DirFd, whoever makes it: false on a file system where
// changes can be made past this kernel (a network or user-space one), whose
// listings are then never remembered.
bool HearsEveryChange(int DirFd);
// Whether HearsEveryChange has already answered false for the file system of
// that directory: a question that costs nothing where it never has.
bool KnownNotHeard(int DirFd);

// Watches the entries of the directory open on DirFd (O_PATH will do). The
// same directory is given the same Watch for as long as it is watched, by
// whatever descriptor it is named. Every change made to its entries after
// this returns is told in a notice that is queued before the call making the
// change returns. Returns 0 or an errno value (ENOSPC: too many watches).
int WatchDirectory(int Notifier, int DirFd, int& Watch);

// Ends the watch (a notice of its end follows).
void EndWatch(int Notifier, int Watch);

// Calls Each with every notice queued now, in the order the changes were
// made, without waiting for any more. Returns 0 or an errno value.
int TakeNotices(int Notifier, const std::function<void(const TNotice&)>& Each);

} // namespace plat::posix
