// A pool of helper threads: threads that run the jobs put on its queue,
// which holds only so many. They start with the pool, more may be added up
// to a bound set with it, and none goes before it shuts down. The backend's
// helpers are one such pool (helpers.h); the work that runs on it (listings
// read ahead, copies prepared) is put there as jobs by those who produce it.
//
// A job runs inside a handler: what it throws does not end the thread (nor
// the process) but is kept, and the first of it is thrown again on the
// thread that asks (RethrowFailure), the program's own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace plat::posix {

class THelperPool {
public:
  using TJob = std::function<void()>;

  // Starts Threads threads, as many as the system gives (a limit on
  // processes, or no room for a stack, may leave fewer, or none), with room
  // for QueueLimit jobs waiting. Grow may start more, up to Most in all.
  THelperPool(unsigned Threads, std::size_t QueueLimit, unsigned Most = 0);
  ~THelperPool();
  THelperPool(const THelperPool&) = delete;
  THelperPool& operator=(const THelperPool&) = delete;

  // The number of threads that run.
  unsigned Size() const { return Running.load(); }
  // The number it started with.
  unsigned Initial() const { return Started; }

  // Starts threads up to Most in all, as far as the system gives them; none
  // once the pool has shut down, or where it started none. From any thread.
  void Grow() noexcept;

  // Queues Job; false, and Job dropped, when the pool has no thread, is
  // shut down or its queue is full. Never waits: a producer whose job is
  // refused does the work itself, or later.
  bool TryEnqueue(TJob Job) noexcept;

  // Ends the threads: each finishes the job it runs, and the jobs still
  // queued are dropped without being run. May be called again, and from the
  // destructor; never from a job.
  void ShutDown() noexcept;

  // Throws again on this thread what a job threw and did not handle, the
  // first of it, once.
  void RethrowFailure();

private:
  void Serve();
  // Adds threads, with the lock held, until Count run.
  void StartThreads(unsigned Count) noexcept;

  std::mutex Lock;
  std::condition_variable JobDue;
  std::deque<TJob> Queue;
  const std::size_t QueueLimit;
  bool ShuttingDown = false;
  std::exception_ptr Failure;
  std::vector<std::thread> Threads;
  unsigned Started = 0; // set once, by the constructor
  const unsigned Most;
  std::atomic<unsigned> Running{0};
};

} // namespace plat::posix
