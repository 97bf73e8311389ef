// The helper pool: its jobs run on its threads, its queue refuses what does
// not fit, what a job throws reaches the thread that asks, and shutting it
// down, as often as one likes, drops what waits and waits for what runs.
#include "platform/posix/base/pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using plat::posix::THelperPool;

// A gate that jobs wait at until it opens.
class TGate {
public:
  void Open() {
    {
      const std::lock_guard<std::mutex> Held(Lock);
      IsOpen = true;
    }
    Opened.notify_all();
  }
  void Pass() {
    std::unique_lock<std::mutex> Held(Lock);
    ++Waiting;
    Arrived.notify_all();
    Opened.wait(Held, [this] { return IsOpen; });
  }
  // Waits until Count jobs wait at the gate.
  void AwaitWaiting(int Count) {
    std::unique_lock<std::mutex> Held(Lock);
    Arrived.wait(Held, [&] { return Waiting >= Count; });
  }

private:
  std::mutex Lock;
  std::condition_variable Opened;
  std::condition_variable Arrived;
  bool IsOpen = false;
  int Waiting = 0;
};

TEST(HelperPool, RunsItsJobsOnItsOwnThreads) {
  THelperPool Pool(2, 8);
  ASSERT_EQ(Pool.Size(), 2u);
  TGate Gate;
  std::atomic<int> Ran{0};
  std::atomic<bool> OnCaller{false};
  const std::thread::id Caller = std::this_thread::get_id();
  for (int I = 0; I < 2; ++I) {
    ASSERT_TRUE(Pool.TryEnqueue([&] {
      OnCaller = OnCaller || std::this_thread::get_id() == Caller;
      Gate.Pass();
      ++Ran;
    }));
  }
  // Both run at once, each on a thread of its own.
  Gate.AwaitWaiting(2);
  Gate.Open();
  Pool.ShutDown();
  EXPECT_EQ(Ran, 2);
  EXPECT_FALSE(OnCaller);
}

// Grown from a job, as a helper that finds its calls waiting grows it: the
// jobs then run side by side on every thread it may have, and it grows no
// further, nor once it has shut down, nor where it started none.
TEST(HelperPool, GrowsToItsBoundAndNoFurther) {
  THelperPool Pool(1, 8, 3);
  EXPECT_EQ(Pool.Size(), 1u);
  EXPECT_EQ(Pool.Initial(), 1u);
  TGate Gate;
  std::atomic<int> Ran{0};
  ASSERT_TRUE(Pool.TryEnqueue([&] {
    Pool.Grow();
    Gate.Pass();
    ++Ran;
  }));
  Gate.AwaitWaiting(1);
  EXPECT_EQ(Pool.Size(), 3u);
  for (int I = 0; I < 2; ++I) {
    ASSERT_TRUE(Pool.TryEnqueue([&] {
      Gate.Pass();
      ++Ran;
    }));
  }
  // All three wait at once: each has a thread of its own.
  Gate.AwaitWaiting(3);
  Pool.Grow();
  EXPECT_EQ(Pool.Size(), 3u);
  EXPECT_EQ(Pool.Initial(), 1u);
  Gate.Open();
  Pool.ShutDown();
  EXPECT_EQ(Ran, 3);
  Pool.Grow();
  EXPECT_FALSE(Pool.TryEnqueue([] {}));

  THelperPool None(0, 8, 4);
  None.Grow();
  EXPECT_EQ(None.Size(), 0u);
}

TEST(HelperPool, AFullQueueAndAPoolWithoutThreadsRefuseJobs) {
  THelperPool Pool(1, 2);
  TGate Gate;
  std::atomic<int> Ran{0};
  ASSERT_TRUE(Pool.TryEnqueue([&] { Gate.Pass(); }));
  Gate.AwaitWaiting(1);
  EXPECT_TRUE(Pool.TryEnqueue([&] { ++Ran; }));
  EXPECT_TRUE(Pool.TryEnqueue([&] { ++Ran; }));
  EXPECT_FALSE(Pool.TryEnqueue([&] { ++Ran; }));
  Gate.Open();
  // Room again once the queue has moved on.
  while (!Pool.TryEnqueue([&] { ++Ran; })) {
    std::this_thread::yield();
  }
  while (Ran < 3) {
    std::this_thread::yield();
  }

  THelperPool None(0, 8);
  EXPECT_EQ(None.Size(), 0u);
  EXPECT_FALSE(None.TryEnqueue([] {}));
}

TEST(HelperPool, WhatAJobThrowsIsThrownAgainOnTheThreadThatAsks) {
  THelperPool Pool(1, 4);
  std::atomic<int> Ran{0};
  ASSERT_TRUE(Pool.TryEnqueue([] { throw std::runtime_error("first"); }));
  ASSERT_TRUE(Pool.TryEnqueue([] { throw std::bad_alloc(); }));
  ASSERT_TRUE(Pool.TryEnqueue([&] { ++Ran; }));
  while (Ran < 1) {
    std::this_thread::yield();
  }
  // The thread went on after both; the first is kept, once.
  EXPECT_THROW(Pool.RethrowFailure(), std::runtime_error);
  EXPECT_NO_THROW(Pool.RethrowFailure());
}

TEST(HelperPool, ShuttingDownDropsWhatWaitsAndWaitsForWhatRuns) {
  THelperPool Pool(1, 1 << 16);
  TGate Gate;
  std::atomic<bool> Finished{false};
  std::atomic<bool> DroppedRan{false};
  ASSERT_TRUE(Pool.TryEnqueue([&] {
    Gate.Pass();
    Finished = true;
  }));
  ASSERT_TRUE(Pool.TryEnqueue([&] { DroppedRan = true; }));
  Gate.AwaitWaiting(1);
  // The gate opens once the pool refuses jobs: it is shutting down.
  std::thread Opener([&] {
    while (Pool.TryEnqueue([] {})) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Gate.Open();
  });
  Pool.ShutDown();
  Opener.join();
  EXPECT_TRUE(Finished);
  EXPECT_FALSE(DroppedRan);
  EXPECT_FALSE(Pool.TryEnqueue([] {}));
  Pool.ShutDown();
}

} // namespace
