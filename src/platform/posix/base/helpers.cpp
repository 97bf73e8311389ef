#include "platform/posix/base/helpers.h"

#include "platform/posix/base/cores.h"
#include "platform/posix/base/fdbudget.h"
#include "platform/remembered.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace plat::posix {

namespace {

// Jobs waiting, for each thread: each user keeps no more jobs queued or
// running than the threads it may use, so the queue is never full.
constexpr std::size_t QueuedPerThread = 4;

// The program's thread only: the pool is started, stopped and sized there,
// and producers take the pointer there too.
struct THelpers {
  std::unique_ptr<THelperPool> Pool;
  bool Started = false;
  std::optional<unsigned> Forced;
  std::vector<THelperUser*> Users;
};

// Never destroyed: the users and the threads may outlast the statics of
// this file as the process ends.
THelpers& State() {
  static auto* Held = new THelpers;
  return *Held;
}

} // namespace

unsigned HelperBudget() {
  const THelpers& H = State();
  if (H.Forced) {
    return *H.Forced;
  }
  return std::min({UsableCores() - 1, MaxCoreHelpers, FdBudget().Helpers});
}

unsigned HelperShare(unsigned Total, unsigned Share) {
  return (Total * Share + 3) / 4;
}

unsigned BusyHelperShare(const THelperPool& Pool, unsigned Share) {
  return HelperShare(std::min(Pool.Initial(), MaxBusyHelpers), Share);
}

THelperPool* Helpers() {
  THelpers& H = State();
  if (!H.Started) {
    H.Started = true;
    const unsigned Budget = HelperBudget();
    if (Budget > 0) {
      // A count set for tests is the pool's whole size.
      const unsigned Most =
          H.Forced ? Budget : std::max(Budget, std::min(MaxHelpers, FdBudget().Helpers));
      H.Pool = std::make_unique<THelperPool>(Budget, QueuedPerThread * Most, Most);
    }
  }
  return H.Pool && H.Pool->Size() > 0 ? H.Pool.get() : nullptr;
}

THelperUser::THelperUser(TNotice OnStopping, TNotice OnStopped)
    : Stopping(OnStopping), Stopped(OnStopped) {
  State().Users.push_back(this);
}

THelperUser::~THelperUser() {
  auto& Users = State().Users;
  Users.erase(std::remove(Users.begin(), Users.end(), this), Users.end());
}

void StopHelpers() noexcept {
  THelpers& H = State();
  for (THelperUser* User : H.Users) {
    User->Stopping();
  }
  if (H.Pool) {
    H.Pool->ShutDown();
  }
  for (THelperUser* User : H.Users) {
    User->Stopped();
  }
  H.Pool.reset();
  H.Started = false;
}

namespace {

const TRemembered HelpersRemembered("the helper threads", StopHelpers,
                                    []() noexcept { return State().Pool != nullptr; });

} // namespace

void SetHelperCount(unsigned Count) {
  StopHelpers();
  State().Forced = Count;
}

unsigned RunningHelpers() {
  const THelpers& H = State();
  return H.Pool ? H.Pool->Size() : 0;
}

} // namespace plat::posix
