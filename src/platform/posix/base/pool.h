// A pool of helper threads: a fixed number of threads that run the jobs put
// on its queue, which holds only so many. The backend's helpers are one such
// pool (helpers.h); the work that runs on it (listings read ahead, copies
// prepared) is put there as jobs by those who produce it.
//
// A job runs inside a handler: what it throws does not end the thread (nor
// the process) but is kept, and the first of it is thrown again on the
// thread that asks (RethrowFailure), the program's own.
#pragma once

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
  // for QueueLimit jobs waiting.
  THelperPool(unsigned Threads, std::size_t QueueLimit);
  ~THelperPool();
  THelperPool(const THelperPool&) = delete;
  THelperPool& operator=(const THelperPool&) = delete;

  // The number of threads that run.
  unsigned Size() const { return Started; }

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

  std::mutex Lock;
  std::condition_variable JobDue;
  std::deque<TJob> Queue;
  const std::size_t QueueLimit;
  bool ShuttingDown = false;
  std::exception_ptr Failure;
  std::vector<std::thread> Threads;
  unsigned Started = 0; // set once, by the constructor
};

} // namespace plat::posix
