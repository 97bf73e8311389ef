#include "platform/posix/copy/writeout.h"

#include "platform/remembered.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace plat::posix {

namespace {

// Each writing out begins by moving the marks on: a mark taken before it is
// at most the number it began at.
std::atomic<std::uint64_t> NextMark{1};

struct TWrittenOut {
  dev_t Device = 0;
  std::uint64_t Upto = 0; // every mark up to this one is on the disk
};

struct TDevices {
  std::mutex Lock;
  std::vector<TWrittenOut> Done;
};

TDevices& Devices() {
  static TDevices Held;
  return Held;
}

std::uint64_t& UptoFor(TDevices& D, dev_t Device) {
  for (TWrittenOut& Each : D.Done) {
    if (Each.Device == Device) {
      return Each.Upto;
    }
  }
  D.Done.push_back({Device, 0});
  return D.Done.back().Upto;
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

int WrittenOut(int Fd, dev_t Device, std::uint64_t Mark) {
  TDevices& D = Devices();
  const std::lock_guard<std::mutex> Held(D.Lock);
  std::uint64_t& Upto = UptoFor(D, Device);
  if (Mark <= Upto) {
    return 0;
  }
  const std::uint64_t Began = NextMark.fetch_add(1);
  const int Error = WriteOutFileSystem(Fd);
  if (Error == 0 && Began > Upto) {
    Upto = Began;
  }
  return Error;
}

} // namespace plat::posix
