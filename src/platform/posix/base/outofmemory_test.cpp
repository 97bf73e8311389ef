// The test program's operator new and delete, over malloc and free, with a
// failure that a test arms (outofmemory_test.h). They stand alone here, in
// a file that allocates nothing itself.
#include "platform/posix/base/outofmemory_test.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace {

std::atomic<std::size_t> FailingSize{0};
std::atomic<std::thread::id> ArmedBy{};

} // namespace

namespace fx {

void FailAllocationOnAnotherThread(std::size_t Size) {
  ArmedBy = std::this_thread::get_id();
  FailingSize = Size;
}

bool AllocationFailed() {
  return FailingSize.load() == 0;
}

} // namespace fx

void* operator new(std::size_t Size) {
  std::size_t Armed = Size;
  if (FailingSize.load(std::memory_order_relaxed) == Size &&
      std::this_thread::get_id() != ArmedBy.load() &&
      FailingSize.compare_exchange_strong(Armed, 0)) {
    throw std::bad_alloc();
  }
  if (void* Block = std::malloc(Size > 0 ? Size : 1)) {
    return Block;
  }
  throw std::bad_alloc();
}

void operator delete(void* Block) noexcept {
  std::free(Block);
}

void operator delete(void* Block, std::size_t /*Size*/) noexcept {
  std::free(Block);
}
