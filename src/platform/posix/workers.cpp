#include "platform/posix/workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace plat::posix {

namespace {

// Below this many items the hand-over costs more than it saves.
constexpr std::size_t MinParallel = 16;
constexpr unsigned MaxHelpers = 3;

class TPool {
public:
  TPool() {
    const unsigned Cores = std::thread::hardware_concurrency();
    const unsigned Helpers = Cores > 1 ? std::min(Cores - 1, MaxHelpers) : 0;
    for (unsigned I = 0; I < Helpers; ++I) {
      Threads.emplace_back([this] { Serve(); });
    }
  }

  ~TPool() {
    {
      std::lock_guard<std::mutex> Lock(Mutex);
      Stopping = true;
    }
    Wake.notify_all();
    for (auto& T : Threads) {
      T.join();
    }
  }

  TPool(const TPool&) = delete;
  TPool& operator=(const TPool&) = delete;

  bool HasHelpers() const { return !Threads.empty(); }

  void Run(std::size_t Count, const std::function<void(std::size_t)>& Work) {
    {
      std::lock_guard<std::mutex> Lock(Mutex);
      Job = &Work;
      JobCount = Count;
      NextItem.store(0);
      Busy = Threads.size();
      ++Generation;
    }
    Wake.notify_all();
    Drain(Work, Count);
    std::unique_lock<std::mutex> Lock(Mutex);
    Done.wait(Lock, [this] { return Busy == 0; });
    Job = nullptr;
  }

private:
  void Drain(const std::function<void(std::size_t)>& Work, std::size_t Count) {
    for (std::size_t I = NextItem.fetch_add(1); I < Count; I = NextItem.fetch_add(1)) {
      Work(I);
    }
  }

  void Serve() {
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
  std::size_t Busy = 0;
  unsigned long long Generation = 0;
  bool Stopping = false;
};

TPool& Pool() {
  static TPool Instance;
  return Instance;
}

} // namespace

void ParallelFor(std::size_t Count, const std::function<void(std::size_t)>& Work) {
  if (Count < MinParallel || !Pool().HasHelpers()) {
    for (std::size_t I = 0; I < Count; ++I) {
      Work(I);
    }
    return;
  }
  Pool().Run(Count, Work);
}

} // namespace plat::posix
