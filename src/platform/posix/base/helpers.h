// The backend's helper threads: one pool (pool.h) for all the work done
// ahead of the program's own thread, the listings read ahead and the copies
// prepared. It starts with one budget, from the cores the process may run
// on: the program's thread keeps one, the helpers take the others, up to a
// few (and no more than the descriptors leave room for, fdbudget.h); on one
// core none starts. Work that mostly waits on a share's answers needs no
// core while it waits: for it the pool grows, up to MaxHelpers. The pool
// starts at its first use and stops, as a whole, before the process ends
// and for tests.
//
// Those who put jobs on it (THelperUser) cap their own jobs at a share of
// its threads (three fourths, each, of those that work on cores keep busy),
// so that none of them takes every helper from the other.
#pragma once

#include "platform/posix/base/pool.h"

#include <optional>

namespace plat::posix {

// More helpers than this find too little to do on the cores beside the
// program's thread, which alone puts every change in place: listing a
// local tree, copying between local disks. The pool starts with no more
// than MaxCoreHelpers. Work that mostly waits on a share's answers keeps
// more of them busy, whatever the cores: a share answers many requests at
// once, each after a wait. For it the pool grows to MaxHelpers.
inline constexpr unsigned MaxBusyHelpers = 8;
inline constexpr unsigned MaxCoreHelpers = 16;
inline constexpr unsigned MaxHelpers = 48;

// The pool, started with its budget at the first call; null when the budget
// is no helper (one core, or SetHelperCount(0)). On the program's thread.
THelperPool* Helpers();

// The number of threads of the pool as Helpers() would start it now.
unsigned HelperBudget();

// The share of Total helpers that one producer may use, Share out of four,
// rounded up: at least one while there is one.
unsigned HelperShare(unsigned Total, unsigned Share);
// The share, as HelperShare, of the helpers that work on cores may keep
// busy, among the threads the pool started with (MaxBusyHelpers at most).
unsigned BusyHelperShare(const THelperPool& Pool, unsigned Share);

// One who puts jobs on the helpers, made before main() starts. Before the
// threads stop, each is told to put no more jobs and to have those it runs
// end soon (Stopping); once they have stopped, every job ended or dropped,
// to forget what it counted of its jobs (Stopped).
class THelperUser {
public:
  using TNotice = void (*)() noexcept;
  THelperUser(TNotice OnStopping, TNotice OnStopped);
  ~THelperUser();
  THelperUser(const THelperUser&) = delete;
  THelperUser& operator=(const THelperUser&) = delete;

  TNotice Stopping;
  TNotice Stopped;
};

// Stops the helpers: every user is told, the pool's threads end, and the
// next Helpers() starts it afresh. Before the process ends, and for tests.
void StopHelpers() noexcept;

// For tests: the number of helper threads from now on, whatever the number
// of cores (0 for none). The helpers of before are stopped first.
void SetHelperCount(unsigned Count);
// The number of helper threads that are running (they start at first use).
unsigned RunningHelpers();

} // namespace plat::posix
