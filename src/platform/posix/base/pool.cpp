/*
 * Runs queued jobs on a set of threads that share one lock, which guards the queue, the thread
 * list, the shutdown flag and the kept failure. TryEnqueue adds a job and wakes one thread; Serve
 * takes the oldest and runs it with the lock released. ShutDown sets the flag, then joins.
 */
#include "platform/posix/base/pool.h"

#include <algorithm>
#include <csignal>
#include <new>
#include <pthread.h>
#include <system_error>
#include <utility>

namespace plat::posix {

THelperPool::THelperPool(unsigned Count, std::size_t Limit, unsigned MostThreads)
    : QueueLimit(Limit), Most(std::max(Count, MostThreads)) {
  const std::lock_guard<std::mutex> Held(Lock);
  StartThreads(Count);
  Started = static_cast<unsigned>(Threads.size());
}

void THelperPool::StartThreads(unsigned Count) noexcept {
  // The ends told from outside go to the program's thread alone, whose
  // handler may wait for what a helper is doing (placedahead.h): the
  // helpers start with those signals blocked.
  sigset_t Ends;
  sigset_t Before;
  sigemptyset(&Ends);
  for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaddset(&Ends, Signal);
  }
  // A new thread inherits its creator's signal mask, so the block must come before the threads are
  // made and be undone after.
  pthread_sigmask(SIG_BLOCK, &Ends, &Before);
  try {
    Threads.reserve(Count);
    // Count is a total, not an addition: with 1 running and Count 3, two are made. A failure ends
    // the loop and keeps those already made.
    while (Threads.size() < Count) {
      Threads.emplace_back([this] { Serve(); });
    }
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  pthread_sigmask(SIG_SETMASK, &Before, nullptr);
  Running.store(static_cast<unsigned>(Threads.size()));
}

void THelperPool::Grow() noexcept {
  const std::lock_guard<std::mutex> Held(Lock);
  if (!ShuttingDown && !Threads.empty() && Threads.size() < Most) {
    StartThreads(Most);
  }
}

THelperPool::~THelperPool() {
  ShutDown();
}

bool THelperPool::TryEnqueue(TJob Job) noexcept {
  {
    const std::lock_guard<std::mutex> Held(Lock);
    if (Threads.empty() || ShuttingDown || Queue.size() >= QueueLimit) {
      return false;
    }
    try {
      Queue.push_back(std::move(Job));
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  JobDue.notify_one();
  return true;
}

void THelperPool::ShutDown() noexcept {
  std::vector<std::thread> Ending;
  std::deque<TJob> Dropped;
  {
    const std::lock_guard<std::mutex> Held(Lock);
    ShuttingDown = true;
    // Taken out under the lock but joined without it, since a thread needs the lock to see the
    // flag. A later call finds both lists empty.
    Ending.swap(Threads);
    Dropped.swap(Queue);
  }
  JobDue.notify_all();
  for (auto& Thread : Ending) {
    Thread.join();
  }
}

void THelperPool::RethrowFailure() {
  std::exception_ptr Thrown;
  {
    const std::lock_guard<std::mutex> Held(Lock);
    Thrown = std::exchange(Failure, nullptr);
  }
  if (Thrown) {
    std::rethrow_exception(Thrown);
  }
}

void THelperPool::Serve() {
  for (;;) {
    TJob Job;
    {
      std::unique_lock<std::mutex> Held(Lock);
      JobDue.wait(Held, [this] { return ShuttingDown || !Queue.empty(); });
      // Tested before the queue, so that waiting jobs are left unrun at shutdown.
      if (ShuttingDown) {
        return;
      }
      Job = std::move(Queue.front());
      Queue.pop_front();
    }
    try {
      Job();
    } catch (...) {
      const std::lock_guard<std::mutex> Held(Lock);
      // Later failures are discarded until RethrowFailure has taken this one.
      if (!Failure) {
        Failure = std::current_exception();
      }
    }
  }
}

} // namespace plat::posix
