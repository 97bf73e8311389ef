/*
 * Spreads the calls of one job over a few lasting threads and the caller's own. ParallelFor runs
 * small jobs directly and gives larger ones to a single pool, made when first needed. Run
 * publishes the job under Mutex and raises Generation to wake the helpers; all threads then draw
 * item numbers from NextItem. Run returns only when Busy is back to 0, so no helper still uses the
 * caller's function after that.
 */
#include "platform/posix/workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace plat::posix {

namespace {

// Below this many items the hand-over costs more than it saves.
constexpr std::size_t MinParallel = 16;
constexpr unsigned MaxHelpers = 3;

unsigned DefaultHelpers() {
  // The count may be 0 when it is unknown; the test keeps Cores - 1 from wrapping. Eight cores
  // give 3 helpers, two give 1.
  const unsigned Cores = std::thread::hardware_concurrency();
  return Cores > 1 ? std::min(Cores - 1, MaxHelpers) : 0;
}

class TPool {
public:
  explicit TPool(unsigned Helpers) {
    // A thread the system refuses (a limit on processes, or no room for its
    // stack) leaves the work to the threads there are, the caller's at least.
    try {
      Threads.reserve(Helpers);
      for (unsigned I = 0; I < Helpers; ++I) {
        Threads.emplace_back([this] { Serve(); });
      }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
  }

  ~TPool() {
    {
      std::lock_guard<std::mutex> Lock(Mutex);
      // Set under the lock, or a helper between testing its condition and going to sleep could
      // miss the wake-up and never be joined.
      Stopping = true;
    }
    Wake.notify_all();
    for (auto& T : Threads) {
      T.join();
    }
  }

  TPool(const TPool&) = delete;
  TPool& operator=(const TPool&) = delete;

  unsigned Helpers() const { return static_cast<unsigned>(Threads.size()); }

  void Run(std::size_t Count, const std::function<void(std::size_t)>& Work) {
    {
      std::lock_guard<std::mutex> Lock(Mutex);
      Job = &Work;
      JobCount = Count;
      NextItem.store(0);
      Failure = nullptr;
      // Counts every helper, even one that wakes too late to get an item: each must check in
      // before the next job may replace these fields.
      Busy = Threads.size();
      ++Generation;
    }
    Wake.notify_all();
    Drain(Work, Count);
    std::exception_ptr Thrown;
    {
      std::unique_lock<std::mutex> Lock(Mutex);
      Done.wait(Lock, [this] { return Busy == 0; });
      Job = nullptr;
      Thrown = Failure;
      Failure = nullptr;
    }
    if (Thrown) {
      std::rethrow_exception(Thrown);
    }
  }

private:
  void Drain(const std::function<void(std::size_t)>& Work, std::size_t Count) {
    // Each number is drawn once. The counter runs past Count, by one for each thread that finds
    // nothing left.
    for (std::size_t I = NextItem.fetch_add(1); I < Count; I = NextItem.fetch_add(1)) {
      try {
        Work(I);
      } catch (...) {
        // An exception leaving a helper would end the process, and one leaving the caller early
        // would skip the wait for the helpers.
        Fail(std::current_exception(), Count);
      }
    }
  }

  // Keeps the first exception and leaves out the items not yet begun.
  void Fail(std::exception_ptr Thrown, std::size_t Count) {
    std::lock_guard<std::mutex> Lock(Mutex);
    if (!Failure) {
      Failure = std::move(Thrown);
    }
    NextItem.store(Count);
  }

  void Serve() {
    // Generation also starts at 0 and the first job makes it 1, so a helper that starts late still
    // sees that job.
    unsigned long long Seen = 0;
    for (;;) {
      const std::function<void(std::size_t)>* Work = nullptr;
      std::size_t Count = 0;
      {
        std::unique_lock<std::mutex> Lock(Mutex);
        Wake.wait(Lock, [&] { return Stopping || Generation != Seen; });
        if (Stopping) {
          return;
        }
        Seen = Generation;
        Work = Job;
        Count = JobCount;
      }
      Drain(*Work, Count);
      {
        std::lock_guard<std::mutex> Lock(Mutex);
        --Busy;
      }
      Done.notify_one();
    }
  }

  std::vector<std::thread> Threads;
  std::mutex Mutex;
  std::condition_variable Wake;
  std::condition_variable Done;
  const std::function<void(std::size_t)>* Job = nullptr;
  std::size_t JobCount = 0;
  std::atomic<std::size_t> NextItem{0};
  std::exception_ptr Failure;
  std::size_t Busy = 0;
  unsigned long long Generation = 0;
  bool Stopping = false;
};

// The pool is used from the program's one thread only; helpers start at the
// first work that needs them.
struct TPoolSlot {
  std::optional<unsigned> Forced;
  std::unique_ptr<TPool> Pool;
};

TPoolSlot& Slot() {
  static TPoolSlot Instance;
  return Instance;
}

TPool& Pool() {
  TPoolSlot& S = Slot();
  if (!S.Pool) {
    S.Pool = std::make_unique<TPool>(S.Forced ? *S.Forced : DefaultHelpers());
  }
  return *S.Pool;
}

} // namespace

void ParallelFor(std::size_t Count, const std::function<void(std::size_t)>& Work) {
  // Count is tested first, so small jobs never start the pool.
  if (Count < MinParallel || Pool().Helpers() == 0) {
    for (std::size_t I = 0; I < Count; ++I) {
      Work(I);
    }
    return;
  }
  Pool().Run(Count, Work);
}

void SetHelperCount(unsigned Count) {
  TPoolSlot& S = Slot();
  // Ends and joins the old helpers; the next large job builds a pool with the new count.
  S.Pool.reset();
  S.Forced = Count;
}

std::optional<unsigned> ForcedHelperCount() {
  return Slot().Forced;
}

unsigned RunningHelpers() {
  const TPoolSlot& S = Slot();
  return S.Pool ? S.Pool->Helpers() : 0;
}

} // namespace plat::posix
