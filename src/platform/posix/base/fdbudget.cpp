// The budget of descriptors: the limit of open files, less those open when
// it is first asked for, less a reserve for the program's own calls; the
// helpers' own, then what is kept ahead, shared out in proportion to what
// each would want.

#include "platform/posix/base/fdbudget.h"

#include "platform/posix/base/helpers.h"
#include "platform/remembered.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>

namespace plat::posix {

namespace {

// What each would want, at most: the listings of two walks, the directories
// held, the copies prepared (their source, their new file and its
// directory) and what waits to be closed.
constexpr std::size_t FullPerWalk = 64;
constexpr std::size_t FullHeld = 64;
constexpr std::size_t FullPrepared = 64;
constexpr std::size_t FullRetired = 64;
constexpr std::size_t Wanted =
    2 * FullPerWalk + FullHeld + FdPerPrepared * FullPrepared + FullRetired;

// Free descriptors past this many change nothing.
constexpr std::size_t Enough = FdReserve + MaxHelpers * FdHand + Wanted;

// How many descriptor numbers below the limit are free now, counted up to
// Enough; Enough when the limit cannot be read.
std::size_t FreeDescriptors() {
  rlimit Limit{};
  if (getrlimit(RLIMIT_NOFILE, &Limit) != 0) {
    return Enough;
  }
  const rlim_t Below = std::min<rlim_t>(Limit.rlim_cur, INT_MAX);
  std::size_t Free = 0;
  for (rlim_t Fd = 0; Fd < Below && Free < Enough; ++Fd) {
    if (fcntl(static_cast<int>(Fd), F_GETFD) == -1 && errno == EBADF) {
      ++Free;
    }
  }
  return Free;
}

// The program's thread only.
std::optional<TFdBudget>& Remembered() {
  static std::optional<TFdBudget> Budget;
  return Budget;
}

const TRemembered BudgetRemembered(
    "the descriptor budget", []() noexcept { Remembered().reset(); },
    []() noexcept { return Remembered().has_value(); });

} // namespace

TFdBudget FdBudgetFor(std::size_t Free) {
  const std::size_t Room = Free > FdReserve ? Free - FdReserve : 0;
  TFdBudget Budget;
  Budget.Helpers = static_cast<unsigned>(std::min<std::size_t>(MaxHelpers, Room / (2 * FdHand)));
  const std::size_t Ahead = Room - Budget.Helpers * FdHand;
  const auto Share = [Ahead](std::size_t Full, std::size_t Each) {
    return Ahead >= Wanted ? Full : Full * Each * Ahead / Wanted / Each;
  };
  Budget.PerWalk = Share(FullPerWalk, 1);
  Budget.Held = Share(FullHeld, 1);
  Budget.Prepared = Share(FullPrepared, FdPerPrepared);
  Budget.Retired = Share(FullRetired, 1);
  return Budget;
}

const TFdBudget& FdBudget() {
  std::optional<TFdBudget>& Budget = Remembered();
  if (!Budget) {
    Budget = FdBudgetFor(FreeDescriptors());
  }
  return *Budget;
}

} // namespace plat::posix
