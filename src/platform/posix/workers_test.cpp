// The helper threads of a listing: an exception thrown on any thread reaches
// the caller only once every call has returned, and the helpers serve the
// next work as before.
#include "platform/posix/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

constexpr std::size_t Items = 1000;

// Starts the forced helpers and checks that they run.
void StartHelpers(unsigned Count) {
  plat::posix::SetHelperCount(Count);
  plat::posix::ParallelFor(Items, [](std::size_t) {});
  ASSERT_EQ(plat::posix::RunningHelpers(), Count);
}

struct TCalls {
  std::atomic<int> InFlight{0};
};

// Counts the call while Body runs.
template <typename TBody> void Counted(TCalls& Calls, TBody Body) {
  ++Calls.InFlight;
  try {
    Body();
  } catch (...) {
    --Calls.InFlight;
    throw;
  }
  --Calls.InFlight;
}

TEST(Workers, AnExceptionOnAHelperReachesTheCallerAfterEveryCallHasReturned) {
  StartHelpers(4);
  const std::thread::id Caller = std::this_thread::get_id();
  TCalls Calls;
  std::atomic<bool> HelperThrew{false};
  std::string Caught;
  try {
    plat::posix::ParallelFor(Items, [&](std::size_t) {
      Counted(Calls, [&] {
        if (std::this_thread::get_id() != Caller) {
          HelperThrew = true;
          throw std::runtime_error("thrown on a helper");
        }
        // The caller's items wait for a helper to have thrown, so that the
        // exception surely comes from another thread.
        while (!HelperThrew) {
          std::this_thread::yield();
        }
      });
    });
  } catch (const std::runtime_error& E) {
    Caught = E.what();
  }
  EXPECT_EQ(Caught, "thrown on a helper");
  EXPECT_EQ(Calls.InFlight, 0);
  // The helpers serve the next work as before.
  std::atomic<std::size_t> Done{0};
  plat::posix::ParallelFor(Items, [&](std::size_t) { ++Done; });
  EXPECT_EQ(Done, Items);
}

TEST(Workers, AnExceptionOnTheCallerWaitsForTheHelpers) {
  StartHelpers(4);
  const std::thread::id Caller = std::this_thread::get_id();
  TCalls Calls;
  std::atomic<bool> CallerThrowing{false};
  std::string Caught;
  try {
    plat::posix::ParallelFor(Items, [&](std::size_t) {
      Counted(Calls, [&] {
        if (std::this_thread::get_id() == Caller) {
          CallerThrowing = true;
          throw std::runtime_error("thrown on the caller");
        }
        while (!CallerThrowing) {
          std::this_thread::yield();
        }
      });
    });
  } catch (const std::runtime_error& E) {
    Caught = E.what();
  }
  EXPECT_EQ(Caught, "thrown on the caller");
  EXPECT_EQ(Calls.InFlight, 0);
  std::atomic<std::size_t> Done{0};
  plat::posix::ParallelFor(Items, [&](std::size_t) { ++Done; });
  EXPECT_EQ(Done, Items);
}

} // namespace
