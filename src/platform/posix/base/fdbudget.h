// The descriptors that what the backend keeps open beside the program's own
// calls may take: the listings read ahead, the directories held across
// changes, the copies prepared ahead, those waiting to be closed on a helper,
// and what each helper opens while it works. A process may have only so many
// open at once (its limit of open files); each of these is sized from what
// that limit leaves free, so that the program's own calls always find the
// descriptors they need, however low the limit. Under the usual limits each
// gets as many as it would want; under a low one fewer, down to none, and
// the work is then done in its turn, as on one core.
#pragma once

#include <cstddef>

namespace plat::posix {

// What the program's own calls may hold at once, beside the standard
// streams: the trees' roots, the notifier, the two files the last copy left,
// a search, and a change with its way beneath a root, its source, its new
// file and the lookups and attribute reads on the way. Never given out.
inline constexpr std::size_t FdReserve = 16;
// What a helper opens while it works, beside what it keeps: a directory's
// stream and an entry of it, the mount table, or a prepared copy that was
// dropped while it was made.
inline constexpr std::size_t FdHand = 4;
// What a prepared copy holds: its source, its new file and its directory.
inline constexpr std::size_t FdPerPrepared = 3;

struct TFdBudget {
  unsigned Helpers = 0;     // helper threads, each with a few of its own while it works
  std::size_t PerWalk = 0;  // listings read ahead and not yet taken, per walk (one per tree)
  std::size_t Held = 0;     // directories held across changes, besides the trees' roots
  std::size_t Prepared = 0; // copies prepared ahead of their turn
  std::size_t Retired = 0;  // descriptors of copies made, waiting to be closed on a helper
};

// The budget, worked out at the first call from the limit and the
// descriptors free then, and remembered. The program's thread only.
const TFdBudget& FdBudget();

// The budget for Free descriptors free below the limit: what FdBudget works
// out, for tests.
TFdBudget FdBudgetFor(std::size_t Free);

} // namespace plat::posix
