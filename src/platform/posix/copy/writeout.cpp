#include "platform/posix/copy/writeout.h"

#include "platform/remembered.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace plat::posix {

namespace {

// Each writing out begins by moving the marks on: a mark taken before it is
// at most the number it began at.
std::atomic<std::uint64_t> NextMark{1};

struct TWrittenOut {
  dev_t Device = 0;
  std::uint64_t Upto = 0; // every mark up to this one is on the disk
  bool Busy = false;      // a writing out of the device is under way
  bool Wanted = false;    // marks were taken since it began: one more follows
};

struct TDevices {
  std::mutex Lock;
  std::condition_variable Ended; // a writing out has ended
  std::deque<TWrittenOut> Done;  // a deque: an entry stays where it is
};

// Never destroyed: helpers may be writing out as the process ends.
TDevices& Devices() {
  static auto* Held = new TDevices;
  return *Held;
}

TWrittenOut& For(TDevices& D, dev_t Device) {
  for (TWrittenOut& Each : D.Done) {
    if (Each.Device == Device) {
      return Each;
    }
  }
  D.Done.push_back({Device});
  return D.Done.back();
}

// Writes the device out once through Fd, with the lock let go meanwhile;
// the caller has found no writing out of it under way.
int WriteOutOnce(TDevices& D, std::unique_lock<std::mutex>& Held, TWrittenOut& W, int Fd) {
  W.Busy = true;
  W.Wanted = false;
  const std::uint64_t Began = NextMark.fetch_add(1);
  Held.unlock();
  const int Error = WriteOutFileSystem(Fd);
  Held.lock();
  if (Error == 0 && Began > W.Upto) {
    W.Upto = Began;
  }
  W.Busy = false;
  D.Ended.notify_all();
  return Error;
}

const TRemembered WrittenOutRemembered(
    "files written out together",
    []() noexcept {
      TDevices& D = Devices();
      const std::lock_guard<std::mutex> Held(D.Lock);
      D.Done.clear();
    },
    []() noexcept {
      TDevices& D = Devices();
      const std::lock_guard<std::mutex> Held(D.Lock);
      return !D.Done.empty();
    });

} // namespace

std::uint64_t MarkFilled() {
  return NextMark.load();
}

void WriteOutAhead(int Fd, dev_t Device) {
  TDevices& D = Devices();
  std::unique_lock<std::mutex> Held(D.Lock);
  TWrittenOut& W = For(D, Device);
  if (W.Busy) {
    W.Wanted = true;
    return;
  }
  while (WriteOutOnce(D, Held, W, Fd) == 0 && W.Wanted) {
  }
}

int WrittenOut(int Fd, dev_t Device, std::uint64_t Mark) {
  TDevices& D = Devices();
  std::unique_lock<std::mutex> Held(D.Lock);
  TWrittenOut& W = For(D, Device);
  D.Ended.wait(Held, [&] { return Mark <= W.Upto || !W.Busy; });
  if (Mark <= W.Upto) {
    return 0;
  }
  return WriteOutOnce(D, Held, W, Fd);
}

} // namespace plat::posix
